#pragma once
// The console as the ads and notifications actions see it: shown while the
// console state is mounted; messages go to the message-bar host of the page
// that started the action (looked up when the view is made); the refresh is
// the page's refreshOpenSection.

#include <QtCore/QPointer>

#include "admin/adform.h"
#include "sectionpagerecord.h"

namespace velmora {

class MessageBarHost;
class StudioConsoleState;

class AdsPanelView final : public AdFormView {
public:
  // `context` is a widget of the page that starts the action.
  AdsPanelView(StudioConsoleState* state, const QWidget* context, RefreshAction refresh);

  bool isShown() const override;
  std::shared_ptr<MessageSink> messageHost() override;
  void refreshOpenSection() override;

private:
  QPointer<StudioConsoleState> m_state;
  std::shared_ptr<MessageSink> m_host;
  RefreshAction m_refresh;
};

}  // namespace velmora
