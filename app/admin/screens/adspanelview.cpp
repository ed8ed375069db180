/*
 * Presents the console to the ad and notification actions: shown while the state is mounted,
 * messages through the page's bar host, refresh through the stored action.
 */
#include "adspanelview.h"

#include "messagebarhost.h"
#include "pagemessagesink.h"
#include "studioconsolestate.h"

namespace velmora {

AdsPanelView::AdsPanelView(StudioConsoleState* state, const QWidget* context, RefreshAction refresh)
    : m_state(state), m_refresh(std::move(refresh)) {
  // Without a context or bar host, m_host stays null and messageHost answers null.
  if (MessageBarHost* host = context ? MessageBarHost::of(context) : nullptr) {
    m_host = std::make_shared<PageMessageSink>(host);
  }
}

bool AdsPanelView::isShown() const { return m_state && m_state->mounted(); }

std::shared_ptr<MessageSink> AdsPanelView::messageHost() { return m_host; }

void AdsPanelView::refreshOpenSection() {
  if (m_refresh) m_refresh({});
}

}  // namespace velmora
