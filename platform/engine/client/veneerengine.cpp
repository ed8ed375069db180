/*
 * Wraps an engine handle. The constructor fills a creation record from the project and creates the
 * engine, fetching its messenger only on success. The destructor ends the engine only while the
 * wrapper still owns it. relinquish hands ownership to a view controller and reclaim takes it
 * back. A next-frame callback is kept in the object and run once through a static trampoline that
 * receives this as user data.
 */
#include "veneer/client/veneerengine.h"

#include <cstdio>

namespace veneer {

VeneerDesktopEngineProperties makeLaunchProperties(const EngineProject& project,
                                                   std::vector<const char*>& argumentPointers) {
  // The vector is cleared so pointers from an earlier call do not end up in the argument list;
  // each entry points into a project string, which must stay unchanged while the record is used.
  argumentPointers.clear();
  for (const std::string& argument : project.entryArguments) argumentPointers.push_back(argument.c_str());
  VeneerDesktopEngineProperties properties{};
  properties.struct_size = sizeof(properties);
  properties.assets_path = project.assetFolder.c_str();
  properties.icu_data_path = project.icuDataFile.c_str();
  properties.aot_library_path = project.aotLibraryFile.c_str();
  properties.entry_point = project.entryPointName.c_str();
  properties.entry_argc = int(argumentPointers.size());
  // With no arguments, argv is null rather than a pointer into an empty vector.
  properties.entry_argv = argumentPointers.empty() ? nullptr : argumentPointers.data();
  properties.engine_option_a = project.engineOptionA;
  properties.engine_option_b = project.engineOptionB;
  return properties;
}

VeneerEngine::VeneerEngine(const EngineProject& project) {
  std::vector<const char*> arguments;  // lives through the creation call only
  const VeneerDesktopEngineProperties properties = makeLaunchProperties(project, arguments);
  m_engine = VeneerDesktopEngineCreate(&properties);
  if (m_engine) m_messenger = VeneerDesktopEngineGetMessenger(m_engine);
}

VeneerEngine::~VeneerEngine() {
  // After relinquish, the view controller ends the engine, so destroying it here as well would end
  // it twice.
  if (m_engine && m_owned) VeneerDesktopEngineDestroy(m_engine);
}

VeneerDesktopPluginRegistrarRef VeneerEngine::registrarForPlugin(const std::string& pluginName) {
  if (!m_engine) {
    std::fprintf(stderr, "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
    return nullptr;
  }
  return VeneerDesktopEngineGetPluginRegistrar(m_engine, pluginName.c_str());
}

void VeneerEngine::reloadSystemFonts() {
  if (m_engine) VeneerDesktopEngineReloadSystemFonts(m_engine);
}

void VeneerEngine::setNextFrameCallback(std::function<void()> callback) {
  m_nextFrame = std::move(callback);
  // Without an engine, the callback is stored but never runs.
  if (m_engine) VeneerDesktopEngineSetNextFrameCallback(m_engine, &VeneerEngine::onNextFrame, this);
}

void VeneerEngine::onNextFrame(void* self) {
  auto* engine = static_cast<VeneerEngine*>(self);
  // Moving the callback out and clearing the member before calling lets the callback install a new
  // next-frame callback without it being wiped afterwards.
  std::function<void()> callback = std::move(engine->m_nextFrame);
  engine->m_nextFrame = nullptr;
  if (callback) callback();
}

VeneerDesktopEngineRef VeneerEngine::relinquish() {
  // The handle is kept, so handle() still answers. If no controller takes the engine over, reclaim
  // must follow or the engine is never destroyed.
  m_owned = false;
  return m_engine;
}

}  // namespace veneer
