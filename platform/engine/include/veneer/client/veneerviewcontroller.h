#pragma once
// Client wrapper of a view controller: creates the engine from a project and
// the view at a size, and owns both from then on.

#include <memory>
#include <optional>

#include "veneer/client/engineproject.h"
#include "veneer/client/veneerengine.h"
#include "veneer/client/veneerview.h"

namespace veneer {

class VeneerViewController {
public:
  // Width and height in physical pixels. When the controller cannot be made
  // (the engine included), "Failed to create view controller." goes to
  // standard error and view() is null; engine() always exists.
  VeneerViewController(int width, int height, const EngineProject& project);
  ~VeneerViewController();
  VeneerViewController(const VeneerViewController&) = delete;
  VeneerViewController& operator=(const VeneerViewController&) = delete;

  VeneerEngine* engine() const { return m_engine.get(); }
  VeneerView* view() const { return m_view.get(); }

  void forceRedraw();
  // The engine's answer when it handled the message.
  std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
  std::unique_ptr<VeneerEngine> m_engine;
  VeneerDesktopViewControllerRef m_controller = nullptr;
  std::unique_ptr<VeneerView> m_view;
};

}  // namespace veneer
