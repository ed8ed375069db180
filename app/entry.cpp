// The application library's entry routine, run by the engine on its event
// loop (veneer_desktop.h: VENEER_DEFAULT_ENTRY_SYMBOL).

#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>

#include "appstartup.h"
#include "veneer/veneer_desktop.h"

extern "C" VENEER_EXPORT void veneer_app_main() {
  // The start-up goes on on the event loop after this returns; the
  // application object keeps its continuation alive.
  QCoro::connect(velmora::main(), QCoreApplication::instance(), [] {});
}
