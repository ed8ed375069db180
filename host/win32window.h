#pragma once
// The host's window base: a DPI-scaled top-level window with the system's
// title-bar theme, one embedded child view and virtual message hooks.

#include <windows.h>

#include "engineproject.h"

namespace velmora {

class Win32Window {
public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size in logical units, scaled by the DPI of the origin's
  // monitor. The window starts hidden.
  bool createHostWindow(const WideString& title, const Point& origin, const Size& size);
  // Shows the window in its normal state; answers whether it was visible.
  bool showHostWindow();
  void tearDownWindow();
  void setPostQuitOnDestroy(bool quitOnDestroy);

  HWND windowHandle() const { return m_window; }
  HWND childViewHandle() const { return m_childView; }
  RECT queryClientRect() const;

  // Number of Win32Window objects alive in the process.
  static int liveWindowCount();

protected:
  virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  virtual bool onWindowCreated();
  virtual void onWindowDestroyed();

  void embedChildView(HWND child);

private:
  friend LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  bool m_quitOnDestroy = false;
  HWND m_window = nullptr;
  HWND m_childView = nullptr;
};

// The window procedure of the host's window class.
LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Dark title bar when the personalisation value "AppsUseLightTheme" is 0,
// light when it is anything else; unchanged when it cannot be read.
void applySystemTitleBarTheme(HWND window);

// A logical value at `factor` (dpi / 96), truncated toward zero.
int scaleByMonitorDpi(int value, double factor);

}  // namespace velmora
