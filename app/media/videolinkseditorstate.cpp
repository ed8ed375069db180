/*
 * Keeps a list of owned TextFields mirrored on a parent TextField's multi-line text. A link
 * field's textChanged runs writeLinksToParent, which joins all the fields into the parent. The
 * parent's textChanged runs onParentTextChanged, which rebuilds the fields unless
 * m_writingToParent shows the change came from that write. Each rebuild, addition and removal
 * emits linkFieldsChanged so that views can sync their rows.
 */
#include "videolinkseditorstate.h"

#include <algorithm>

#include "core/textfield.h"
#include "videolinklines.h"

namespace velmora {

VideoLinksEditorState::VideoLinksEditorState(TextField* parent, QObject* owner) : QObject(owner), m_parent(parent) {
  rebuildLinkFields();
  // Listening starts after the first build, so that build does not react to itself.
  if (m_parent) connect(m_parent, &TextField::textChanged, this, &VideoLinksEditorState::onParentTextChanged);
}

VideoLinksEditorState::~VideoLinksEditorState() = default;

QList<TextField*> VideoLinksEditorState::linkFields() const {
  QList<TextField*> fields;
  for (const auto& field : m_fields) fields.append(field.get());
  return fields;
}

void VideoLinksEditorState::setParentField(TextField* parent) {
  if (parent == m_parent) return;
  // Drops every connection from the old parent, so later changes there no longer rebuild this
  // list.
  if (m_parent) disconnect(m_parent, nullptr, this, nullptr);
  m_parent = parent;
  rebuildLinkFields();
  if (m_parent) connect(m_parent, &TextField::textChanged, this, &VideoLinksEditorState::onParentTextChanged);
}

TextField* VideoLinksEditorState::appendField(const QString& text) {
  m_fields.push_back(std::make_unique<TextField>(text));
  TextField* field = m_fields.back().get();
  connect(field, &TextField::textChanged, this, &VideoLinksEditorState::writeLinksToParent);
  return field;
}

void VideoLinksEditorState::rebuildLinkFields() {
  // Clearing destroys the old fields, so views must hold them through guarded pointers, as the
  // editor's rows do.
  m_fields.clear();
  for (const QString& line : readVideoLinkLines(m_parent ? m_parent->text() : QString())) appendField(line);
  if (m_fields.empty()) appendField(QString());
  Q_EMIT linkFieldsChanged();
}

void VideoLinksEditorState::addLinkField() {
  appendField(QString());
  Q_EMIT linkFieldsChanged();
}

void VideoLinksEditorState::removeLinkField(TextField* field) {
  const auto it = std::find_if(m_fields.begin(), m_fields.end(), [field](const auto& f) { return f.get() == field; });
  if (it == m_fields.end()) return;
  // Detached first: the field is gone before anybody hears of it.
  std::unique_ptr<TextField> removed = std::move(*it);
  m_fields.erase(it);
  // One empty field is kept, so linkFields never returns an empty list.
  if (m_fields.empty()) appendField(QString());
  Q_EMIT linkFieldsChanged();
  // Destroyed only after the signal, then the remaining texts are written to the parent.
  removed.reset();
  writeLinksToParent();
}

void VideoLinksEditorState::writeLinksToParent() {
  if (!m_parent) return;
  QStringList texts;
  for (const auto& field : m_fields) texts.append(field->text());
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_writingToParent};
  // Without the flag, setText would fire textChanged and rebuild every field, destroying the field
  // that is being typed in. The Reset guard clears the flag on every exit from this function.
  m_writingToParent = true;
  m_parent->setText(writeVideoLinkLines(texts));
}

void VideoLinksEditorState::onParentTextChanged() {
  if (m_writingToParent) return;
  rebuildLinkFields();
}

}  // namespace velmora
