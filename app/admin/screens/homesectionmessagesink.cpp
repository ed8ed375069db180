/*
 * Drops the text once the panel is gone or when it has no message-bar host.
 */
#include "homesectionmessagesink.h"

#include "messagebarhost.h"

namespace velmora {

void HomeSectionMessageSink::showMessage(const QString& text) {
  if (!m_panel) return;
  if (MessageBarHost* host = MessageBarHost::of(m_panel)) host->showMessage(text);
}

}  // namespace velmora
