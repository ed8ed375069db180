/*
 * Adapts the editor's page to the MediaSaveView the media logic expects. Every member is held by a
 * QPointer, so each method gives false, null or nothing once the state, the page widget or the
 * form is gone.
 */
#include "mediaeditorview.h"

#include "mediaeditorform.h"
#include "messagebarhost.h"
#include "pagemessagesink.h"
#include "studioconsolestate.h"

namespace velmora {

MediaEditorView::MediaEditorView(StudioConsoleState* state, QWidget* context, MediaEditorForm* form,
                                 RefreshAction refresh)
    : m_state(state), m_context(context), m_form(form), m_refresh(std::move(refresh)) {}

bool MediaEditorView::isShown() const { return m_state && m_state->mounted(); }

// Each call wraps the page's message bar host in a new sink, or returns null when the page has no
// host.
std::shared_ptr<MessageSink> MediaEditorView::messageHost() {
  MessageBarHost* host = m_context ? MessageBarHost::of(m_context) : nullptr;
  if (!host) return nullptr;
  return std::make_shared<PageMessageSink>(host);
}

bool MediaEditorView::validateForm() { return m_form && m_form->validate(); }

void MediaEditorView::clearFocus() {
  if (!m_form) return;
  if (QWidget* focused = m_form->focusWidget()) focused->clearFocus();
}

void MediaEditorView::refreshOpenSection() {
  if (m_refresh) m_refresh({});
}

}  // namespace velmora
