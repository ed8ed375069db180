/*
 * Shows a message on the current page's host, only while that host is shown.
 */
#include "consoleview.h"

namespace velmora {

void ConsoleView::showMessage(const QString& text) {
  if (const auto host = messageHost(); host && host->isShown()) {
    host->showMessage(text);
  }
}

}  // namespace velmora
