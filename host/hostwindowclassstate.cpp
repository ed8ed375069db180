/*
 * Holds process-wide state so that the host window class is registered only once. instance() hands
 * out a single shared object. ensureRegistered registers the class on its first call and returns
 * the class name for window creation. unregisterClass removes it and clears the flag, so a later
 * ensureRegistered registers it again.
 */
#include "hostwindowclassstate.h"

#include "win32window.h"

namespace velmora {

namespace {
constexpr int kIconResource = 101;
}

HostWindowClassState& HostWindowClassState::instance() {
  // The object is never freed, so it stays usable during static destruction.
  static auto* state = new HostWindowClassState;
  return *state;
}

const WCHAR* HostWindowClassState::className() { return TEXT("VENEER_RUNNER_WIN32_WINDOW"); }

const WCHAR* HostWindowClassState::ensureRegistered() {
  if (!m_registered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = hostWindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // Loads the icon from this executable's own resources.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // With no background brush, the window's own painting must fill its background.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className();
    RegisterClassW(&windowClass);
    m_registered = true;
  }
  return className();
}

void HostWindowClassState::unregisterClass() {
  UnregisterClassW(className(), GetModuleHandleW(nullptr));
  m_registered = false;
}

}  // namespace velmora
