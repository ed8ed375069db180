// The engine on Windows: the application library through LoadLibraryW, the
// view in a native child window of its own, monitors from the system.

#include <cstring>
#include <string>

#include <windows.h>
#include <shellscalingapi.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include "engineplatform.h"
#include "engineview.h"

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

namespace veneer {
namespace {

constexpr wchar_t kViewClassName[] = L"VeneerDesktopView";

// What the view's native window keeps: the Qt view inside it and Qt's handle
// on the native window itself.
struct ViewWindowData {
  QPointer<EngineView> view;
  QWindow* container = nullptr;
};

ViewWindowData* dataOf(HWND window) { return reinterpret_cast<ViewWindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

HWND innerWindow(HWND window) {
  const ViewWindowData* data = dataOf(window);
  return data && data->view ? reinterpret_cast<HWND>(data->view->winId()) : nullptr;
}

// The Qt view fills the native window: its client size in physical pixels,
// in the view's device-independent units.
void fitView(HWND window) {
  const ViewWindowData* data = dataOf(window);
  if (!data || !data->view) return;
  RECT client{};
  GetClientRect(window, &client);
  const qreal ratio = data->view->devicePixelRatioF();
  data->view->setGeometry(0, 0, qRound((client.right - client.left) / ratio), qRound((client.bottom - client.top) / ratio));
}

// The host moves and sizes the view's window (WM_SIZE), gives it the focus
// when it is activated (WM_SETFOCUS) and passes DPI changes on to it
// (WM_DPICHANGED_AFTERPARENT, after it took its new size).
LRESULT CALLBACK viewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
    case WM_DPICHANGED_AFTERPARENT:
      fitView(window);
      return 0;
    case WM_SETFOCUS:
      if (HWND inner = innerWindow(window)) SetFocus(inner);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the view paints every pixel
    case WM_NCDESTROY:
      delete dataOf(window);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE engineModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&viewWindowProc), &module);
  return module;
}

}  // namespace

EntryRoutine loadEntryRoutine(const QString& library, const char* entryName) {
  const std::wstring path = QDir::toNativeSeparators(QFileInfo(library).absoluteFilePath()).toStdWString();
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    report(QStringLiteral("Cannot load the application library %1: %2").arg(library, qt_error_string(-1)));
    return nullptr;
  }
  const FARPROC address = GetProcAddress(module, entryName);
  if (!address) {
    report(QStringLiteral("The application library %1 has no entry routine %2.").arg(library, QLatin1String(entryName)));
    return nullptr;  // the library stays loaded: its static objects may already be registered with Qt
  }
  return reinterpret_cast<EntryRoutine>(reinterpret_cast<void*>(address));
}

// Nothing in this process reads ICU data: Qt for Windows works on the
// system's own text services. The file is still checked to be ICU common
// data (its header says so and its table of contents lies inside it), so a
// wrong file fails here as it fails where ICU reads it.
bool handIcuCommonData(const uchar* data, qint64 size, const QString& path) {
  uint16_t headerSize = 0;
  uint32_t count = 0;
  uint32_t lastOffset = 0;
  bool valid = size >= 24;
  if (valid) {
    std::memcpy(&headerSize, data, 2);
    valid = data[2] == 0xda && data[3] == 0x27 && std::memcmp(data + 12, "CmnD", 4) == 0 && headerSize + 4 <= size;
  }
  if (valid) {
    std::memcpy(&count, data + headerSize, 4);
    valid = count > 0 && headerSize + 4 + qint64(count) * 8 <= size;
  }
  if (valid) {
    std::memcpy(&lastOffset, data + headerSize + 4 + (count - 1) * 8 + 4, 4);
    valid = headerSize + qint64(lastOffset) < size;
  }
  if (!valid) report(QStringLiteral("%1 is not ICU data.").arg(path));
  return valid;
}

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // QApplication keeps these for its whole life; on Windows it reads the
  // real command line itself.
  static int argc = 1;
  static char name[] = "velmora_admin";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // to the end of the process, as the host's message loop drives it
}

HWND createViewWindow(EngineView* view, int width, int height) {
  static const ATOM viewClass = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = viewWindowProc;
    windowClass.hInstance = engineModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewClassName;
    return RegisterClassExW(&windowClass);
  }();
  if (!viewClass) return nullptr;
  // A child window from the start; the message-only window holds it until
  // the host adopts it (SetParent).
  HWND window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                                HWND_MESSAGE, nullptr, engineModule(), nullptr);
  if (!window) return nullptr;
  auto* data = new ViewWindowData{view, QWindow::fromWinId(reinterpret_cast<WId>(window))};
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  // Qt creates the view's own window as a child of this one from the start.
  // A window that Qt made top-level and that is re-parented afterwards keeps
  // the frame margins Qt measured for its caption and borders (re-parenting
  // does not measure them again), and every place Qt maps, paints or moves it
  // to is off by that frame.
  view->setProperty("_q_embedded_native_parent_handle", QVariant::fromValue(reinterpret_cast<WId>(window)));
  view->setAttribute(Qt::WA_NativeWindow);
  view->winId();
  view->windowHandle()->setParent(data->container);
  view->show();
  fitView(window);
  return window;
}

void destroyViewWindow(EngineView* view, HWND window) {
  ViewWindowData* data = IsWindow(window) ? dataOf(window) : nullptr;
  delete view;  // its native window goes first, while the one holding it is still there
  if (data) {
    delete data->container;  // Qt's handle only: the native window stays
    data->container = nullptr;
  }
  if (IsWindow(window)) DestroyWindow(window);
}

UINT dpiForMonitor(HMONITOR monitor) {
  UINT x = 96;
  UINT y = 96;
  if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return x;
  // An unknown monitor: the primary one's.
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (primary && SUCCEEDED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &x, &y))) return x;
  return 96;
}

}  // namespace veneer
