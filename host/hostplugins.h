#pragma once
// The native plugins the host registers with the engine, in their order.

#include <span>

#include "veneer/client/veneerengine.h"

namespace velmora {

struct HostPlugin {
  const char* registrarName;
  void (*registerWithRegistrar)(VeneerDesktopPluginRegistrarRef registrar);
};

// "CloudFirestorePluginCApi", "FileSelectorWindows", "FirebaseAuthPluginCApi",
// "FirebaseCorePluginCApi".
std::span<const HostPlugin> hostPlugins();

// For each plugin in order: the registrar of its name, then its registration
// entry point. No result is examined.
void registerHostPlugins(veneer::VeneerEngine& engine, std::span<const HostPlugin> plugins = hostPlugins());

}  // namespace velmora
