#pragma once
// What the Win32 stand-in offers beyond the Windows API: the bridge between
// window handles and Qt widgets (for the engine's view) and read-backs of
// state that a real system keeps to itself (for tests).

#include <string>

#include "windows.h"

class QWidget;
class QScreen;

namespace velmora::win32 {

// Creates the process's QApplication when none exists yet.
VELMORA_WIN32_API void ensureApplication();

// Wraps an existing widget as a child window handle (no window procedure).
// The widget stays owned by its creator; the handle dies with the widget.
// When such a window gets a parent (SetParent), it is shown, as a child
// window created visible would be.
VELMORA_WIN32_API HWND wrapWidget(QWidget* widget);
// The widget behind a window handle; null for an unknown or destroyed one.
VELMORA_WIN32_API QWidget* widgetFromWindow(HWND window);
// The window handle of a widget made by CreateWindowExW or wrapWidget; null otherwise.
VELMORA_WIN32_API HWND windowFromWidget(const QWidget* widget);

VELMORA_WIN32_API QScreen* screenFromMonitor(HMONITOR monitor);
VELMORA_WIN32_API HMONITOR monitorFromScreen(QScreen* screen);

// The value last set with DwmSetWindowAttribute; false when never set.
VELMORA_WIN32_API bool dwmAttribute(HWND window, DWORD attribute, DWORD* value);

// Whether a window class of that name is registered, and how many times
// RegisterClassW succeeded for it in this process.
VELMORA_WIN32_API bool isClassRegistered(const std::u16string& className);
VELMORA_WIN32_API int classRegistrationCount(const std::u16string& className);

}  // namespace velmora::win32
