#pragma once
// Client wrapper of an engine handle (veneer_desktop.h).

#include <functional>
#include <string>
#include <vector>

#include "veneer/client/engineproject.h"
#include "veneer/veneer_desktop.h"

namespace veneer {

// The engine-creation record filled from a project. The record points into
// `argumentPointers` and into the project, which must outlive its use.
VeneerDesktopEngineProperties makeLaunchProperties(const EngineProject& project,
                                                   std::vector<const char*>& argumentPointers);

class VeneerEngine {
public:
  // Creates the engine; a failure leaves the object without a handle.
  explicit VeneerEngine(const EngineProject& project);
  ~VeneerEngine();
  VeneerEngine(const VeneerEngine&) = delete;
  VeneerEngine& operator=(const VeneerEngine&) = delete;

  VeneerDesktopEngineRef handle() const { return m_engine; }
  VeneerDesktopMessengerRef messenger() const { return m_messenger; }

  // Null, with a line on standard error, when the engine does not run.
  VeneerDesktopPluginRegistrarRef registrarForPlugin(const std::string& pluginName);
  void reloadSystemFonts();
  // Kept until the engine's next frame, then run once and dropped.
  void setNextFrameCallback(std::function<void()> callback);

  // Hands the engine to a view controller, which ends it from then on.
  VeneerDesktopEngineRef relinquish();
  // Takes the engine back when no view controller took it over.
  void reclaim() { m_owned = true; }

private:
  static void onNextFrame(void* self);

  VeneerDesktopEngineRef m_engine = nullptr;
  VeneerDesktopMessengerRef m_messenger = nullptr;
  bool m_owned = true;
  std::function<void()> m_nextFrame;
};

}  // namespace veneer
