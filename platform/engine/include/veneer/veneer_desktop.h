#pragma once
// The UI engine's plain function interface for desktop embedders.
//
// The host program creates an engine from a project (asset folder, ICU data
// file, application library), wraps it in a view controller whose view is a
// child window, registers its native plugins on registrars obtained by name,
// and offers every top-level window message to the view controller first.
//
// Application library: the engine loads the file given as the AOT library and
// runs its entry routine. A shared library cannot export a C++ `main`, so the
// default entry routine is the exported C symbol named by
// VENEER_DEFAULT_ENTRY_SYMBOL below ("veneer_app_main", signature
// `void veneer_app_main(void)`). A non-empty entry-point name in the launch
// properties selects another exported symbol of the same signature.

#include <stddef.h>
#include <stdint.h>

#include <windows.h>

#if defined(_WIN32)
#define VENEER_EXPORT __declspec(dllexport)
#else
#define VENEER_EXPORT __attribute__((visibility("default")))
#endif

#define VENEER_DEFAULT_ENTRY_SYMBOL "veneer_app_main"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VeneerDesktopEngineState* VeneerDesktopEngineRef;
typedef struct VeneerDesktopViewControllerState* VeneerDesktopViewControllerRef;
typedef struct VeneerDesktopViewState* VeneerDesktopViewRef;
typedef struct VeneerDesktopMessengerState* VeneerDesktopMessengerRef;
typedef struct VeneerDesktopPluginRegistrarState* VeneerDesktopPluginRegistrarRef;

// Engine-creation record, filled by the host from its engine project.
typedef struct {
  size_t struct_size;
  const wchar_t* assets_path;      // UTF-16 on Windows; wchar_t text elsewhere
  const wchar_t* icu_data_path;
  const wchar_t* aot_library_path;
  const char* dart_entrypoint;     // UTF-8; null or empty: the default entry routine
  int dart_entrypoint_argc;
  const char** dart_entrypoint_argv;  // null when argc is 0
  int32_t gpu_preference;
  int32_t ui_thread_policy;
} VeneerDesktopEngineProperties;

typedef void (*VoidCallback)(void* user_data);

// Engine ------------------------------------------------------------------
// Checks that the three files exist, hands the ICU data to ICU and loads the
// application library. Returns null on any failure.
VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopEngineCreate(const VeneerDesktopEngineProperties* engine_properties);
// Destroys an engine that no view controller took over.
VENEER_EXPORT bool VeneerDesktopEngineDestroy(VeneerDesktopEngineRef engine);
VENEER_EXPORT VeneerDesktopMessengerRef VeneerDesktopEngineGetMessenger(VeneerDesktopEngineRef engine);
VENEER_EXPORT VeneerDesktopPluginRegistrarRef VeneerDesktopEngineGetPluginRegistrar(VeneerDesktopEngineRef engine,
                                                                                    const char* plugin_name);
VENEER_EXPORT void VeneerDesktopEngineReloadSystemFonts(VeneerDesktopEngineRef engine);
// The callback runs once, after the next frame the engine has rendered.
VENEER_EXPORT void VeneerDesktopEngineSetNextFrameCallback(VeneerDesktopEngineRef engine, VoidCallback callback,
                                                          void* user_data);

// View controller -----------------------------------------------------------
// Takes the engine over (it ends with the view controller) and starts the
// application's entry routine. Null when the engine is null or the view cannot
// be made.
VENEER_EXPORT VeneerDesktopViewControllerRef VeneerDesktopViewControllerCreate(int width, int height,
                                                                              VeneerDesktopEngineRef engine);
VENEER_EXPORT void VeneerDesktopViewControllerDestroy(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopViewControllerGetEngine(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT VeneerDesktopViewRef VeneerDesktopViewControllerGetView(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT void VeneerDesktopViewControllerForceRedraw(VeneerDesktopViewControllerRef controller);
// Offers a top-level window message to the engine. Returns true when the engine
// handled it; *result then holds the answer.
VENEER_EXPORT bool VeneerDesktopViewControllerHandleTopLevelWindowProc(VeneerDesktopViewControllerRef controller,
                                                                      HWND hwnd, UINT message, WPARAM wparam,
                                                                      LPARAM lparam, LRESULT* result);

// View ------------------------------------------------------------------------
VENEER_EXPORT HWND VeneerDesktopViewGetHWND(VeneerDesktopViewRef view);

// Process-wide ----------------------------------------------------------------
VENEER_EXPORT UINT VeneerDesktopGetDpiForMonitor(HMONITOR monitor);
VENEER_EXPORT void VeneerDesktopResyncOutputStreams(void);

// Plugin registrars -------------------------------------------------------------
// A plugin publishes the one service it offers on its registrar. The service is
// an object of the plugin's own interface type; the application finds it through
// the engine binding by the registrar's name (veneer/binding.h).
VENEER_EXPORT void VeneerDesktopPluginRegistrarPublishService(VeneerDesktopPluginRegistrarRef registrar, void* service,
                                                             void (*release)(void* service));
VENEER_EXPORT const char* VeneerDesktopPluginRegistrarGetName(VeneerDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif
