// The engine over the Win32 stand-in: the application library through the
// dynamic loader, ICU through the system's library, the view's window handle
// from the stand-in's widget bridge.

#include <dlfcn.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <unicode/udata.h>

#include "engineplatform.h"
#include "engineview.h"
#include "win32_qt.h"

namespace veneer {

EntryRoutine loadEntryRoutine(const QString& library, const char* entryName) {
  void* handle = dlopen(QFile::encodeName(QFileInfo(library).absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    report(QStringLiteral("Cannot load the application library %1: %2").arg(library, QString::fromLocal8Bit(dlerror())));
    return nullptr;
  }
  auto entry = reinterpret_cast<EntryRoutine>(dlsym(handle, entryName));
  if (!entry) {
    report(QStringLiteral("The application library %1 has no entry routine %2.").arg(library, QLatin1String(entryName)));
  }
  // The library stays loaded even then: its static objects may already be registered with Qt.
  return entry;
}

bool handIcuCommonData(const uchar* data, qint64, const QString& path) {
  UErrorCode status = U_ZERO_ERROR;
  udata_setCommonData(data, &status);
  if (U_FAILURE(status)) {
    report(QStringLiteral("%1 is not ICU data (%2).").arg(path, QString::fromLatin1(u_errorName(status))));
    return false;
  }
  return true;
}

void ensureApplication() { velmora::win32::ensureApplication(); }

HWND createViewWindow(EngineView* view, int width, int height) {
  const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  view->resize(qRound(width / ratio), qRound(height / ratio));
  return velmora::win32::wrapWidget(view);
}

// The handle dies with the widget.
void destroyViewWindow(EngineView* view, HWND) { delete view; }

UINT dpiForMonitor(HMONITOR monitor) {
  velmora::win32::ensureApplication();
  QScreen* screen = velmora::win32::screenFromMonitor(monitor);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? UINT(qRound(96.0 * screen->devicePixelRatio())) : 96;
}

}  // namespace veneer
