/*
 * Keeps the host's native plugins in a fixed table and registers each one, in table order, with
 * the engine by its registrar name.
 */
#include "hostplugins.h"

#include "cloud/plugins.h"
#include "file_selector_windows.h"

namespace velmora {

std::span<const HostPlugin> hostPlugins() {
  static constexpr HostPlugin plugins[] = {
      {"CloudFirestorePluginCApi", CloudFirestorePluginCApiRegisterWithRegistrar},
      {"FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar},
      {"FirebaseAuthPluginCApi", FirebaseAuthPluginCApiRegisterWithRegistrar},
      {"FirebaseCorePluginCApi", FirebaseCorePluginCApiRegisterWithRegistrar},
  };
  // The array is static, so the returned span stays valid after the call.
  return plugins;
}

void registerHostPlugins(veneer::VeneerEngine& engine, std::span<const HostPlugin> plugins) {
  for (const HostPlugin& plugin : plugins) plugin.registerWithRegistrar(engine.registrarForPlugin(plugin.registrarName));
}

}  // namespace velmora
