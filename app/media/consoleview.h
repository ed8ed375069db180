#pragma once

#include <memory>

#include <QtCore/QString>

#include "messagesink.h"

namespace velmora {

// The console's screen as the media logic sees it: whether it is still shown,
// and the message-bar host of its page. Screens implement it over their
// widgets; tests implement it over plain values.
class ConsoleView {
public:
  virtual ~ConsoleView() = default;
  // False once the console's screen (the home screen, not a section page) is
  // gone. A save that ends on a closed section page still clears its flag.
  virtual bool isShown() const = 0;
  // The message-bar host of the page shown now; null when there is none.
  virtual std::shared_ptr<MessageSink> messageHost() = 0;

  // A 4-second bar on the current page's host, when it is shown.
  void showMessage(const QString& text);
};

}  // namespace velmora
