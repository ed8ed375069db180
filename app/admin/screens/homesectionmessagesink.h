#pragma once
// The message sink of a panel: shown while the panel exists; its texts go to
// the message-bar host of the panel's page.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "messagesink.h"

namespace velmora {

class HomeSectionMessageSink final : public MessageSink {
public:
  explicit HomeSectionMessageSink(QWidget* panel) : m_panel(panel) {}
  bool isShown() const override { return !m_panel.isNull(); }
  void showMessage(const QString& text) override;

private:
  QPointer<QWidget> m_panel;
};

}  // namespace velmora
