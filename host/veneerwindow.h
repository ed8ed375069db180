#pragma once
// The console's one top-level window: runs the engine's view as its only
// child, registers the native plugins, and shows itself on the first frame.

#include <memory>
#include <span>

#include "hostplugins.h"
#include "veneer/client/veneerviewcontroller.h"
#include "win32window.h"

namespace velmora {

class VeneerWindow : public Win32Window {
public:
  // `plugins`: the plugins to register (the host's own table unless a test
  // gives another).
  explicit VeneerWindow(const EngineProject& project, std::span<const HostPlugin> plugins = hostPlugins());
  ~VeneerWindow() override;

  veneer::VeneerViewController* viewController() const { return m_controller.get(); }

protected:
  LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept override;
  bool onWindowCreated() override;
  void onWindowDestroyed() override;

private:
  void revealWindowOnFirstFrame();

  EngineProject m_project;
  std::unique_ptr<veneer::VeneerViewController> m_controller;
  std::span<const HostPlugin> m_plugins;
};

}  // namespace velmora
