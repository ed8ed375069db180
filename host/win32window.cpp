/*
 * Top-level host windows. createHostWindow registers the shared class, scales the logical origin
 * and size by the DPI of the origin's monitor, and passes the object as the creation parameter.
 * hostWindowProcedure stores that object on WM_NCCREATE and routes every later message to its
 * virtual handleWindowMessage. A process-wide count of live objects decides when the class is
 * unregistered. The base handler keeps the child view sized and focused, follows DPI changes and
 * reapplies the title-bar theme.
 */
#include "win32window.h"

#include <dwmapi.h>

#include "hostwindowclassstate.h"
#include "veneer/veneer_desktop.h"

namespace velmora {
namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr const WCHAR* kPersonalizeKey = TEXT("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
constexpr const WCHAR* kAppsUseLightThemeValue = TEXT("AppsUseLightTheme");

// Counts objects, not native windows. The destructor lowers it before tearDownWindow runs, so the
// last object's teardown sees 0 and unregisters the class.
int liveWindows = 0;

// Scales the caption and frame with the monitor's DPI where the system has
// the function (Windows 10 1607 on); skipped silently elsewhere.
void enableCaptionDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(TEXT("User32.dll"));
  if (!user32) return;
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  // GetProcAddress answers a generic function pointer; the detour through
  // void(*)() is the documented way to convert it without a warning.
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  FreeLibrary(user32);
}

}  // namespace

// The factor comes from createHostWindow. At 144 DPI the factor is 1.5, so 100 becomes 150; at
// 1.25, 101 gives 126.25, which becomes 126.
int scaleByMonitorDpi(int value, double factor) { return static_cast<int>(value * factor); }

void applySystemTitleBarTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD size = sizeof(lightTheme);
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD,
                                      nullptr, &lightTheme, &size);
  if (status != ERROR_SUCCESS) return;
  // Only the value 0 selects dark; any other value selects light.
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    enableCaptionDpiScaling(window);
    // Sets the handle during CreateWindowExW, so handlers that run before that call returns
    // already see it.
    if (auto* that = static_cast<Win32Window*>(create->lpCreateParams)) that->m_window = window;
  } else if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return that->handleWindowMessage(window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window() {
  --liveWindows;
  tearDownWindow();
}

int Win32Window::liveWindowCount() { return liveWindows; }

bool Win32Window::createHostWindow(const WideString& title, const Point& origin, const Size& size) {
  // Calling this again destroys the previous window first.
  tearDownWindow();
  const WCHAR* className = HostWindowClassState::instance().ensureRegistered();

  const POINT target{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is the unscaled size, so 144 DPI gives a factor of 1.5.
  const double factor = VeneerDesktopGetDpiForMonitor(monitor) / 96.0;

  HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, scaleByMonitorDpi(origin.x, factor),
                                scaleByMonitorDpi(origin.y, factor), scaleByMonitorDpi(size.width, factor),
                                scaleByMonitorDpi(size.height, factor), nullptr, nullptr, GetModuleHandleW(nullptr),
                                this);
  // On failure onWindowCreated is not called.
  if (!window) return false;
  applySystemTitleBarTheme(window);
  return onWindowCreated();
}

bool Win32Window::showHostWindow() { return ShowWindow(m_window, SW_SHOWNORMAL) != FALSE; }

void Win32Window::tearDownWindow() {
  // This runs before DestroyWindow, and DestroyWindow sends WM_DESTROY, which calls the hook
  // again, so overrides must allow being called twice.
  onWindowDestroyed();
  if (m_window) {
    DestroyWindow(m_window);
    m_window = nullptr;
  }
  // From the destructor the count is already lowered, so the last object removes the class.
  if (liveWindows == 0) HostWindowClassState::instance().unregisterClass();
}

void Win32Window::setPostQuitOnDestroy(bool quitOnDestroy) { m_quitOnDestroy = quitOnDestroy; }

RECT Win32Window::queryClientRect() const {
  RECT frame{};
  GetClientRect(m_window, &frame);
  return frame;
}

// The child fills the whole client area and takes the focus; WM_SIZE and WM_ACTIVATE keep it that
// way later.
void Win32Window::embedChildView(HWND child) {
  m_childView = child;
  SetParent(child, m_window);
  const RECT frame = queryClientRect();
  MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(child);
}

bool Win32Window::onWindowCreated() { return true; }

void Win32Window::onWindowDestroyed() {}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_DESTROY:
      m_window = nullptr;
      onWindowDestroyed();
      // Same rule as in tearDownWindow: the class goes only when no object is alive.
      if (liveWindows == 0) HostWindowClassState::instance().unregisterClass();
      // Only a window asked to do so through setPostQuitOnDestroy ends the message loop.
      if (m_quitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      const RECT frame = queryClientRect();
      if (m_childView) {
        MoveWindow(m_childView, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (m_childView) SetFocus(m_childView);
      return 0;
    case WM_DPICHANGED: {
      // Adopts the rectangle that the system suggests for the new DPI, so the window keeps its
      // scaled size.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // A colorization change re-reads the personalisation value, so the title bar follows a theme
    // switch while the program runs.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applySystemTitleBarTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace velmora
