#pragma once
// The media editor's screen as the media logic sees it (save road, image
// picking, opening an item): the console is shown while its state is
// mounted; the message bars go to the host of the page that holds the editor;
// validation and focus are the form's.

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "mediasaveview.h"
#include "sectionpagerecord.h"

namespace velmora {

class MediaEditorForm;
class StudioConsoleState;

class MediaEditorView final : public MediaSaveView {
public:
  // `context` is a widget of the section page (the editor or the body);
  // `form` may be null (an open started outside the editor).
  MediaEditorView(StudioConsoleState* state, QWidget* context, MediaEditorForm* form, RefreshAction refresh);

  bool isShown() const override;
  std::shared_ptr<MessageSink> messageHost() override;
  bool validateForm() override;
  void clearFocus() override;
  void refreshOpenSection() override;

private:
  QPointer<StudioConsoleState> m_state;
  QPointer<QWidget> m_context;
  QPointer<MediaEditorForm> m_form;
  RefreshAction m_refresh;
};

}  // namespace velmora
