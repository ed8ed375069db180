#include "adspanelview.h"

#include "messagebarhost.h"
#include "studioconsolestate.h"

namespace velmora {

namespace {

class BarHostSink final : public MessageSink {
public:
  explicit BarHostSink(MessageBarHost* host) : m_host(host) {}
  bool isShown() const override { return !m_host.isNull(); }
  void showMessage(const QString& text) override {
    if (m_host) m_host->showMessage(text);
  }

private:
  QPointer<MessageBarHost> m_host;
};

}  // namespace

AdsPanelView::AdsPanelView(StudioConsoleState* state, const QWidget* context, RefreshAction refresh)
    : m_state(state), m_refresh(std::move(refresh)) {
  if (MessageBarHost* host = context ? MessageBarHost::of(context) : nullptr) {
    m_host = std::make_shared<BarHostSink>(host);
  }
}

bool AdsPanelView::isShown() const { return m_state && m_state->mounted(); }

std::shared_ptr<MessageSink> AdsPanelView::messageHost() { return m_host; }

void AdsPanelView::refreshOpenSection() {
  if (m_refresh) m_refresh({});
}

}  // namespace velmora
