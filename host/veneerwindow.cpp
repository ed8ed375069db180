/*
 * A top-level window that hosts the engine's view. Once the base window exists, it builds a view
 * controller sized to the client area, registers the plugins on its engine and embeds the view as
 * the only child. The window is shown when the engine draws its next frame. Messages go to the
 * controller first; any message it does not answer reaches the base handler.
 */
#include "veneerwindow.h"

namespace velmora {

VeneerWindow::VeneerWindow(const EngineProject& project, std::span<const HostPlugin> plugins)
    : m_project(project), m_plugins(plugins) {}

VeneerWindow::~VeneerWindow() { m_controller.reset(); }

bool VeneerWindow::onWindowCreated() {
  if (!Win32Window::onWindowCreated()) return false;
  const RECT frame = queryClientRect();
  m_controller =
      std::make_unique<veneer::VeneerViewController>(frame.right - frame.left, frame.bottom - frame.top, m_project);
  // Without an engine or a view the creation fails, so createHostWindow answers false.
  if (!m_controller->engine() || !m_controller->view()) return false;
  registerHostPlugins(*m_controller->engine(), m_plugins);
  embedChildView(m_controller->view()->nativeWindow());
  // Hidden until the engine has something to show; then in the normal state,
  // whatever show mode the process was started with.
  m_controller->engine()->setNextFrameCallback([this] { revealWindowOnFirstFrame(); });
  m_controller->forceRedraw();
  return true;
}

void VeneerWindow::revealWindowOnFirstFrame() { showHostWindow(); }

void VeneerWindow::onWindowDestroyed() { m_controller.reset(); }

LRESULT VeneerWindow::handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (m_controller) {
    // An answer from the controller ends the handling, and the base handler never sees that
    // message.
    if (const auto result = m_controller->handleTopLevelWindowProc(window, message, wParam, lParam)) return *result;
  }
  if (message == WM_FONTCHANGE && m_controller) m_controller->engine()->reloadSystemFonts();
  return Win32Window::handleWindowMessage(window, message, wParam, lParam);
}

}  // namespace velmora
