/*
 * Creates the engine, then hands it to a new view controller. If the controller cannot be made,
 * the engine is taken back so its own wrapper ends it, and no view wrapper is made. Every method
 * does nothing while the controller is missing.
 */
#include "veneer/client/veneerviewcontroller.h"

#include <cstdio>

namespace veneer {

VeneerViewController::VeneerViewController(int width, int height, const EngineProject& project)
    : m_engine(std::make_unique<VeneerEngine>(project)) {
  m_controller = VeneerDesktopViewControllerCreate(width, height, m_engine->relinquish());
  if (!m_controller) {
    // The controller is null when the engine is null or the view cannot be made; reclaiming lets
    // ~VeneerEngine destroy a created engine.
    m_engine->reclaim();
    std::fprintf(stderr, "Failed to create view controller.\n");
    return;
  }
  m_view = std::make_unique<VeneerView>(VeneerDesktopViewControllerGetView(m_controller));
}

VeneerViewController::~VeneerViewController() {
  // The controller ends the view and the engine; the wrappers go after it.
  if (m_controller) VeneerDesktopViewControllerDestroy(m_controller);
}

void VeneerViewController::forceRedraw() {
  if (m_controller) VeneerDesktopViewControllerForceRedraw(m_controller);
}

std::optional<LRESULT> VeneerViewController::handleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam,
                                                                      LPARAM lParam) {
  // Without a controller the message counts as unhandled, so the host processes it itself.
  if (!m_controller) return std::nullopt;
  LRESULT result = 0;
  // result is used only when the call answers true.
  if (VeneerDesktopViewControllerHandleTopLevelWindowProc(m_controller, window, message, wParam, lParam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace veneer
