#pragma once

#include <QtCore/QString>

namespace velmora {

// The message-bar host of the page that started an action, as the logic sees
// it: shows one plain text for 4 seconds, and tells whether it is still shown.
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual bool isShown() const = 0;
  virtual void showMessage(const QString& text) = 0;
};

}  // namespace velmora
