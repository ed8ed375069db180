// Window classes, windows, the message queue and monitors, over Qt widgets.

#include <algorithm>
#include <deque>
#include <vector>

#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "framewidget.h"
#include "win32_qt.h"
#include "windowstate.h"
#include "veneer/startuptrace.h"

namespace velmora::win32 {
namespace {

constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorClassHasWindows = 1412;

struct WindowClass {
  WNDCLASSW info{};
  std::u16string name;
  int registrations = 0;
  bool registered = false;
};

struct State {
  std::map<std::u16string, WindowClass> classes;
  ATOM nextAtom = 0xC000;
  std::map<uintptr_t, std::unique_ptr<WindowRecord>> windows;
  uintptr_t nextId = 0x10010;
  QHash<const QWidget*, WindowRecord*> byWidget;
  std::deque<MSG> posted;
  std::vector<QEventLoop*> waitingLoops;
};

State& state() {
  static State* s = new State;  // lives to the end of the process
  return *s;
}

WindowRecord* addRecord(std::unique_ptr<WindowRecord> record) {
  WindowRecord* raw = record.get();
  raw->id = state().nextId;
  state().nextId += 4;
  state().byWidget.insert(raw->widget.data(), raw);
  state().windows.emplace(raw->id, std::move(record));
  return raw;
}

void removeRecord(WindowRecord* record) {
  State& s = state();
  for (auto it = s.byWidget.begin(); it != s.byWidget.end();) {
    it = it.value() == record ? s.byWidget.erase(it) : std::next(it);
  }
  s.windows.erase(record->id);
}

// Physical top-left of a screen: Qt keeps a screen's origin unscaled and
// divides only the extent by the screen's ratio.
QRect physicalGeometry(const QScreen* screen) {
  const QRect g = screen->geometry();
  const qreal r = screen->devicePixelRatio();
  return QRect(g.topLeft(), QSize(qRound(g.width() * r), qRound(g.height() * r)));
}

QPoint logicalPointOnScreen(const QScreen* screen, QPoint physical) {
  const QPoint origin = screen->geometry().topLeft();
  const qreal r = screen->devicePixelRatio();
  return origin + QPoint(qRound((physical.x() - origin.x()) / r), qRound((physical.y() - origin.y()) / r));
}

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  s.posted.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
  if (!s.waitingLoops.empty()) s.waitingLoops.back()->quit();
}

// Moves and sizes a window from physical values; `move`/`size` say which
// apply. x, y, width and height are the window rectangle: for a framed
// top-level window that is the outer one, and the widget gets what is left
// inside the frame.
void placeWindow(WindowRecord* record, int x, int y, int width, int height, bool move, bool size) {
  QWidget* widget = record->widget;
  const qreal r = ratioOf(widget);
  const FrameMargins frame = frameMarginsOf(record, r);
  QRect geometry = widget->geometry();
  if (move) {
    if (widget->isWindow()) {
      // The position is on the monitor it falls on; the size stays in the
      // window's current density until the window system reports the move
      // (WM_DPICHANGED), as on Windows.
      QScreen* target = screenFromMonitor(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
      geometry.moveTopLeft(
          logicalPointOnScreen(target ? target : widget->screen(), QPoint(x + frame.left, y + frame.top)));
    } else {
      geometry.moveTopLeft(QPoint(qRound(x / r), qRound(y / r)));
    }
  }
  if (size) {
    const int clientWidth = std::max(0, width - frame.left - frame.right);
    const int clientHeight = std::max(0, height - frame.top - frame.bottom);
    geometry.setSize(QSize(qRound(clientWidth / r), qRound(clientHeight / r)));
  }
  widget->setGeometry(geometry);
}

}  // namespace

WindowRecord* recordOf(HWND window) {
  auto it = state().windows.find(reinterpret_cast<uintptr_t>(window));
  return it == state().windows.end() ? nullptr : it->second.get();
}

WindowRecord* recordOfWidget(const QWidget* widget) {
  return widget ? state().byWidget.value(widget, nullptr) : nullptr;
}

HWND handleOf(WindowRecord* record) { return record ? reinterpret_cast<HWND>(record->id) : nullptr; }

LRESULT sendToWindow(WindowRecord* record, UINT message, WPARAM wParam, LPARAM lParam) {
  if (record->procedure) return record->procedure(handleOf(record), message, wParam, lParam);
  return DefWindowProcW(handleOf(record), message, wParam, lParam);
}

// The host sizes its main window as on Windows: CreateWindowExW, SetWindowPos
// and MoveWindow take the outer rectangle, frame and caption included, and
// the client area is what remains. Qt's geometry of a window is its client
// area and the real frame depends on the window manager, so a framed
// top-level window gets Windows 10's fixed non-client margins instead (8 px
// left, right and bottom, 31 px top at 96 dpi, scaled by the density), which
// keeps the client sizes a program computes for Windows the same here.
FrameMargins frameMarginsOf(const WindowRecord* record, qreal ratio) {
  if (!record || (record->style & WS_CHILD) || !(record->style & (WS_CAPTION | WS_THICKFRAME))) return {};
  if (!record->widget || !record->widget->isWindow()) return {};
  return FrameMargins{qRound(8 * ratio), qRound(31 * ratio), qRound(8 * ratio), qRound(8 * ratio)};
}

qreal ratioOf(const QWidget* widget) {
  const QWidget* window = widget->window();
  return window->screen() ? window->screen()->devicePixelRatio() : window->devicePixelRatioF();
}

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char programName[] = "velmora_admin";
  static char* argv[] = {programName, nullptr};
  auto* application = new QApplication(argc, argv);  // lives to the end of the process
  veneer::traceStartupPhase("application");
  // Windows end their program through the window procedure, not through Qt.
  application->setQuitOnLastWindowClosed(false);
}

HWND wrapWidget(QWidget* widget) {
  if (!widget) return nullptr;
  if (WindowRecord* existing = recordOfWidget(widget)) return handleOf(existing);
  ensureApplication();
  auto record = std::make_unique<WindowRecord>();
  record->widget = widget;
  record->showOnParent = true;
  WindowRecord* raw = addRecord(std::move(record));
  const uintptr_t id = raw->id;
  QObject::connect(widget, &QObject::destroyed, qApp, [id] {
    if (WindowRecord* gone = recordOf(reinterpret_cast<HWND>(id))) removeRecord(gone);
  });
  return handleOf(raw);
}

QWidget* widgetFromWindow(HWND window) {
  WindowRecord* record = recordOf(window);
  return record ? record->widget.data() : nullptr;
}

HWND windowFromWidget(const QWidget* widget) {
  WindowRecord* record = recordOfWidget(widget);
  return record ? handleOf(record) : nullptr;
}

QScreen* screenFromMonitor(HMONITOR monitor) {
  auto* screen = reinterpret_cast<QScreen*>(monitor);
  return screen && QGuiApplication::screens().contains(screen) ? screen : nullptr;
}

HMONITOR monitorFromScreen(QScreen* screen) { return reinterpret_cast<HMONITOR>(screen); }

bool dwmAttribute(HWND window, DWORD attribute, DWORD* value) {
  WindowRecord* record = recordOf(window);
  if (!record) return false;
  auto it = record->dwmAttributes.find(attribute);
  if (it == record->dwmAttributes.end()) return false;
  if (value) *value = it->second;
  return true;
}

bool isClassRegistered(const std::u16string& className) {
  auto it = state().classes.find(className);
  return it != state().classes.end() && it->second.registered;
}

int classRegistrationCount(const std::u16string& className) {
  auto it = state().classes.find(className);
  return it == state().classes.end() ? 0 : it->second.registrations;
}

}  // namespace velmora::win32

using namespace velmora::win32;

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass& entry = state().classes[std::u16string(windowClass->lpszClassName)];
  if (entry.registered) {
    setLastError(kErrorClassAlreadyExists);
    return 0;
  }
  entry.name = windowClass->lpszClassName;
  entry.info = *windowClass;
  entry.info.lpszClassName = entry.name.c_str();
  entry.info.lpszMenuName = nullptr;
  entry.registered = true;
  ++entry.registrations;
  return state().nextAtom++;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto it = state().classes.find(std::u16string(className));
  if (it == state().classes.end() || !it->second.registered) {
    setLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  for (const auto& [id, record] : state().windows) {
    if (record->className == it->second.name) {
      setLastError(kErrorClassHasWindows);
      return FALSE;
    }
  }
  it->second.registered = false;
  return TRUE;
}

HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR) {
  return nullptr;  // programs carry no icon resources here
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR cursorName) {
  // The system cursors exist (Qt's own); a program's cursor resources do not.
  if (instance) return nullptr;
  return reinterpret_cast<HCURSOR>(const_cast<WCHAR*>(cursorName));
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) return nullptr;
  auto classIt = state().classes.find(std::u16string(className));
  if (classIt == state().classes.end() || !classIt->second.registered) {
    setLastError(kErrorCannotFindClass);
    return nullptr;
  }
  WindowRecord* parentRecord = nullptr;
  if (parent) {
    parentRecord = recordOf(parent);
    if (!parentRecord || !parentRecord->widget) {
      setLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  ensureApplication();

  auto* widget = new FrameWidget(parentRecord ? parentRecord->widget.data() : nullptr);
  if (windowName) widget->setWindowTitle(QString::fromUtf16(windowName));
  if (!parentRecord) {
    if (QScreen* screen = screenFromMonitor(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST))) {
      widget->setScreen(screen);
    }
  }

  auto record = std::make_unique<WindowRecord>();
  record->widget = widget;
  record->className = classIt->second.name;
  record->procedure = classIt->second.info.lpfnWndProc;
  record->owned = true;
  record->style = style;
  WindowRecord* raw = addRecord(std::move(record));
  placeWindow(raw, x, y, width, height, true, true);

  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  if (!sendToWindow(raw, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    removeRecord(raw);
    delete widget;
    return nullptr;
  }
  if (style & WS_VISIBLE) widget->show();
  return handleOf(raw);
}

BOOL WINAPI DestroyWindow(HWND window) {
  WindowRecord* record = recordOf(window);
  if (!record) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (record->destroying) return TRUE;
  record->destroying = true;
  // The window first, then its child windows, as Windows sends WM_DESTROY.
  sendToWindow(record, WM_DESTROY, 0, 0);
  std::vector<WindowRecord*> children;
  for (const auto& [id, child] : state().windows) {
    if (child.get() != record && child->widget && record->widget && record->widget->isAncestorOf(child->widget)) {
      children.push_back(child.get());
    }
  }
  std::vector<uintptr_t> childIds;
  for (WindowRecord* child : children) childIds.push_back(child->id);
  for (uintptr_t id : childIds) {
    WindowRecord* child = recordOf(reinterpret_cast<HWND>(id));
    if (!child) continue;
    child->destroying = true;
    sendToWindow(child, WM_DESTROY, 0, 0);
    if ((child = recordOf(reinterpret_cast<HWND>(id)))) removeRecord(child);
  }
  QPointer<QWidget> widget = record->widget;
  const bool owned = record->owned;
  removeRecord(record);
  if (widget) {
    widget->hide();
    if (owned) {
      // A widget (or one of its child windows) whose event is being
      // delivered right now is deleted once that delivery has returned.
      bool delivering = false;
      if (auto* frame = qobject_cast<FrameWidget*>(widget.data())) delivering = frame->isDeliveringEvent();
      for (const FrameWidget* child : widget->findChildren<FrameWidget*>()) delivering = delivering || child->isDeliveringEvent();
      if (delivering) {
        widget->deleteLater();
      } else {
        delete widget.data();
      }
    }
  }
  return TRUE;
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
  QWidget* widget = widgetFromWindow(window);
  if (!widget) return FALSE;
  const bool wasVisible = widget->isVisible();
  if (showCommand == SW_HIDE) {
    widget->hide();
  } else if (widget->isWindow()) {
    widget->showNormal();
  } else {
    widget->show();
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  QWidget* widget = widgetFromWindow(window);
  return widget && widget->isVisible() ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
  QWidget* widget = widgetFromWindow(window);
  if (!widget || !rect) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const qreal r = ratioOf(widget);
  *rect = RECT{0, 0, LONG(qRound(widget->width() * r)), LONG(qRound(widget->height() * r))};
  return TRUE;
}

// Z-order and activation do not change here in any case: Qt moves a window
// without raising or activating it.
BOOL WINAPI SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  WindowRecord* record = recordOf(window);
  if (!record || !record->widget) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  placeWindow(record, x, y, width, height, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  WindowRecord* record = recordOf(window);
  if (!record || !record->widget) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  QWidget* widget = record->widget;
  placeWindow(record, x, y, width, height, true, true);
  if (repaint) widget->update();
  return TRUE;
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
  WindowRecord* record = recordOf(child);
  if (!record || !record->widget) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  QWidget* parentWidget = nullptr;
  if (newParent) {
    parentWidget = widgetFromWindow(newParent);
    if (!parentWidget) {
      setLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  QWidget* widget = record->widget;
  HWND previous = windowFromWidget(widget->parentWidget());
  widget->setParent(parentWidget);
  if (parentWidget && record->showOnParent) widget->show();
  return previous;
}

// A window whose own widgets already hold its top-level's focus keeps it
// there: the focus belongs to the window as a whole, as a Windows child
// window's inner focus stays when the window gets the focus again.
HWND WINAPI SetFocus(HWND window) {
  HWND previous = windowFromWidget(QApplication::focusWidget());
  if (QWidget* widget = widgetFromWindow(window)) {
    QWidget* current = widget->window()->focusWidget();
    if (!current || (current != widget && !widget->isAncestorOf(current))) widget->setFocus(Qt::OtherFocusReason);
  }
  return previous;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  WindowRecord* record = recordOf(window);
  if (!record || index != GWLP_USERDATA) {
    setLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  const LONG_PTR previous = record->userData;
  record->userData = value;
  return previous;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
  WindowRecord* record = recordOf(window);
  if (!record || index != GWLP_USERDATA) {
    setLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  return record->userData;
}

// The message filter is not supported: every posted message is retrieved.
BOOL WINAPI GetMessageW(MSG* message, HWND, UINT, UINT) {
  if (!message) return -1;
  ensureApplication();
  State& s = state();
  while (s.posted.empty()) {
    QEventLoop loop;
    s.waitingLoops.push_back(&loop);
    loop.exec();
    s.waitingLoops.pop_back();
  }
  *message = s.posted.front();
  s.posted.pop_front();
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) {
  return FALSE;  // keyboard input reaches the widgets through Qt
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  WindowRecord* record = recordOf(message->hwnd);
  return record ? sendToWindow(record, message->message, message->wParam, message->lParam) : 0;
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !recordOf(window)) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  postMessage(window, message, wParam, lParam);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) { postMessage(nullptr, WM_QUIT, WPARAM(exitCode), 0); }

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags) {
  ensureApplication();
  const QPoint p(point.x, point.y);
  QScreen* nearest = nullptr;
  qint64 best = -1;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = physicalGeometry(screen);
    if (g.contains(p)) return monitorFromScreen(screen);
    const qint64 dx = p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
    const qint64 dy = p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
    const qint64 distance = dx * dx + dy * dy;
    if (best < 0 || distance < best) {
      best = distance;
      nearest = screen;
    }
  }
  return flags == MONITOR_DEFAULTTONEAREST ? monitorFromScreen(nearest) : nullptr;
}

}  // extern "C"
