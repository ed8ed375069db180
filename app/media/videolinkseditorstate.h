#pragma once
// The state of one video links editor: a text field per link over one
// multi-line field of the media form (a console-state field that holds the
// links one per line). Typing in a link field writes the parent text; a
// change of the parent text made elsewhere (opening an item, a reset, a type
// switch) builds the link fields anew.

#include <memory>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace velmora {

}  // namespace velmora
#include "core/textfield.h"
namespace velmora {

class VideoLinksEditorState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(VideoLinksEditorState)

public:
  // Builds the link fields from `parent` and starts listening to it.
  explicit VideoLinksEditorState(TextField* parent, QObject* owner = nullptr);
  ~VideoLinksEditorState() override;

  // The link fields, in order; never empty.
  QList<TextField*> linkFields() const;
  TextField* parentField() const { return m_parent; }
  // True only while this editor writes the parent text.
  bool writingToParent() const { return m_writingToParent; }

  // Points the editor at another parent field: nothing when it is the same
  // one, else the fields are built from the new one.
  void setParentField(TextField* parent);

  // Appends an empty link field; the parent text stays as it is.
  void addLinkField();
  // Takes `field` out (one empty field is left when it was the last), then
  // writes the parent text.
  void removeLinkField(TextField* field);

  // Builds the link fields from the parent text (one empty field for none).
  void rebuildLinkFields();
  // Writes the link fields into the parent text.
  void writeLinksToParent();

Q_SIGNALS:
  // The list of link fields changed (built anew, one added or removed).
  void linkFieldsChanged();

private:
  TextField* appendField(const QString& text);
  void onParentTextChanged();

  QPointer<TextField> m_parent;
  std::vector<std::unique_ptr<TextField>> m_fields;
  bool m_writingToParent = false;
};

}  // namespace velmora
