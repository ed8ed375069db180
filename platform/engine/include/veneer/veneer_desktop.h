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

#include <stdbool.h>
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
  // UTF-16 paths (WCHAR: wchar_t on Windows, char16_t elsewhere), absolute
  // or relative to the folder of the running program (not the current
  // directory, which a shortcut's "Start in" folder may set anywhere);
  // "\\" separates folders on every platform ("/" as well outside Windows).
  LPCWSTR assets_path;
  LPCWSTR icu_data_path;
  LPCWSTR aot_library_path;
  const char* entry_point;     // UTF-8; null or empty: the default entry routine
  int entry_argc;
  const char** entry_argv;  // null when argc is 0
  int32_t engine_option_a;
  int32_t engine_option_b;
} VeneerDesktopEngineProperties;

typedef void (*VoidCallback)(void* user_data);

// Engine ------------------------------------------------------------------
// Checks that the asset folder, the ICU data file and the application library
// exist, hands the ICU data to ICU (it must be ICU common data of the ICU the
// engine runs on; it stays in memory to the end of the process), loads the
// application library and resolves its entry routine. Returns null on any
// failure, with the reason on standard error. The application library stays
// loaded to the end of the process.
VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopEngineCreate(const VeneerDesktopEngineProperties* engine_properties);
// Destroys an engine that no view controller took over.
VENEER_EXPORT bool VeneerDesktopEngineDestroy(VeneerDesktopEngineRef engine);
VENEER_EXPORT VeneerDesktopMessengerRef VeneerDesktopEngineGetMessenger(VeneerDesktopEngineRef engine);
VENEER_EXPORT VeneerDesktopPluginRegistrarRef VeneerDesktopEngineGetPluginRegistrar(VeneerDesktopEngineRef engine,
                                                                                    const char* plugin_name);
VENEER_EXPORT void VeneerDesktopEngineReloadSystemFonts(VeneerDesktopEngineRef engine);
// The callback runs once, on the UI thread, after the next frame the engine
// has rendered. A frame needs the application's root screen (runApp); the
// engine renders it into an offscreen image as soon as the root is in place,
// so a window that is still hidden (and gets no paint events) still sees its
// first frame. Later frames come from the view's real paints.
VENEER_EXPORT void VeneerDesktopEngineSetNextFrameCallback(VeneerDesktopEngineRef engine, VoidCallback callback,
                                                          void* user_data);

// View controller -----------------------------------------------------------
// Takes the engine over (it ends with the view controller), makes the view
// (width and height in physical pixels) and queues the application's entry
// routine on the UI thread's event loop. Null when the engine is null or the
// view cannot be made. Destroying the controller deletes the application's
// screens, then releases the plugins' services, then the engine.
VENEER_EXPORT VeneerDesktopViewControllerRef VeneerDesktopViewControllerCreate(int width, int height,
                                                                              VeneerDesktopEngineRef engine);
VENEER_EXPORT void VeneerDesktopViewControllerDestroy(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopViewControllerGetEngine(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT VeneerDesktopViewRef VeneerDesktopViewControllerGetView(VeneerDesktopViewControllerRef controller);
VENEER_EXPORT void VeneerDesktopViewControllerForceRedraw(VeneerDesktopViewControllerRef controller);
// Offers a top-level window message to the engine, which hands it to the
// window-procedure delegates that plugins registered, in their order. Returns
// true when one of them handled it; *result then holds the answer.
VENEER_EXPORT bool VeneerDesktopViewControllerHandleTopLevelWindowProc(VeneerDesktopViewControllerRef controller,
                                                                      HWND hwnd, UINT message, WPARAM wparam,
                                                                      LPARAM lparam, LRESULT* result);

// View ------------------------------------------------------------------------
VENEER_EXPORT HWND VeneerDesktopViewGetHWND(VeneerDesktopViewRef view);

// Process-wide ----------------------------------------------------------------
// The monitor's effective DPI (96 at 100 %): on Windows the system's, elsewhere
// 96 times the screen's device pixel ratio, rounded (QT_SCALE_FACTOR=1.25
// gives 120); the primary monitor's for an unknown monitor.
VENEER_EXPORT UINT VeneerDesktopGetDpiForMonitor(HMONITOR monitor);
// Re-attaches the engine's output to the standard streams after the host
// reopened them: clears the C++ streams' error states, re-synchronises them
// with C stdio and makes standard error unbuffered again.
VENEER_EXPORT void VeneerDesktopResyncOutputStreams(void);

// Plugin registrars -------------------------------------------------------------
// A plugin publishes the one service it offers on its registrar. The service is
// an object of the plugin's own interface type; the application finds it through
// the engine binding by the registrar's name (veneer/binding.h).
VENEER_EXPORT void VeneerDesktopPluginRegistrarPublishService(VeneerDesktopPluginRegistrarRef registrar, void* service,
                                                             void (*release)(void* service));
VENEER_EXPORT const char* VeneerDesktopPluginRegistrarGetName(VeneerDesktopPluginRegistrarRef registrar);

// A plugin's first look at the top-level window's messages: answer true (and
// set *result) to handle a message, which then never reaches the host.
typedef bool (*VeneerDesktopWindowProcDelegate)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                                void* user_data, LRESULT* result);
VENEER_EXPORT void VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    VeneerDesktopPluginRegistrarRef registrar, VeneerDesktopWindowProcDelegate delegate, void* user_data);
VENEER_EXPORT void VeneerDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    VeneerDesktopPluginRegistrarRef registrar, VeneerDesktopWindowProcDelegate delegate);

#ifdef __cplusplus
}  // extern "C"
#endif
