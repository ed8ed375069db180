#pragma once
// A page's message-bar host as the logic's message sink: shown, and showing
// messages, for as long as the host lives.

#include <QtCore/QPointer>

#include "messagebarhost.h"
#include "messagesink.h"

namespace velmora {

class PageMessageSink final : public MessageSink {
public:
  explicit PageMessageSink(MessageBarHost* host) : m_host(host) {}
  bool isShown() const override { return !m_host.isNull(); }
  void showMessage(const QString& text) override {
    if (m_host) m_host->showMessage(text);
  }

private:
  QPointer<MessageBarHost> m_host;
};

}  // namespace velmora
