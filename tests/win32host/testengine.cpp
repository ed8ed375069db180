// A test engine for the Windows host, in plain Win32, built from the engine's
// own header. It stands where the UI engine's library stands (beside the
// program, same name and exports), makes a child window that paints, fires the
// next-frame callback once, and writes what the host asked of it, one line per
// event, to the file named by VELMORA_TEST_ENGINE_LOG (default
// "test-engine.log" in the working folder). Lines are "<event> key=value ...".
//
// VELMORA_TEST_ENGINE_SCRIPT=close: after the first frame it posts
// WM_FONTCHANGE to the top-level window, then the system's close command
// (WM_SYSCOMMAND / SC_CLOSE), as the title bar's close button does.

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "veneer/veneer_desktop.h"

struct VeneerDesktopPluginRegistrarState {
  std::string name;
  void* service = nullptr;
  void (*release)(void*) = nullptr;
  std::vector<std::pair<VeneerDesktopWindowProcDelegate, void*>> delegates;
};

struct VeneerDesktopMessengerState {};

struct VeneerDesktopEngineState {
  std::vector<VeneerDesktopPluginRegistrarState*> registrars;
  VeneerDesktopMessengerState messenger;
  VoidCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  bool framed = false;
};

struct VeneerDesktopViewState {
  HWND window = nullptr;
};

struct VeneerDesktopViewControllerState {
  VeneerDesktopEngineState* engine = nullptr;
  VeneerDesktopViewState view;
};

namespace {

// Posted by VeneerDesktopViewControllerForceRedraw and handled in viewProcedure, where it runs the
// next-frame callback; being above WM_APP keeps it clear of the system's own message numbers.
constexpr UINT kFrameMessage = WM_APP + 1;
constexpr UINT_PTR kScriptTimer = 1;
const wchar_t* const kViewClass = L"VELMORA_TEST_ENGINE_VIEW";

// Converts in two passes: the first call, with length -1, measures the UTF-8 size including the
// terminating null; the second writes into a string one shorter. A size of 0 (failure) or 1 (empty
// text) gives "".
std::string utf8(const wchar_t* text) {
  if (!text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(size_t(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Gives "" when the variable is unset, empty or needs 1024 or more characters, since
// GetEnvironmentVariableW then returns the size it would need instead of a copied length.
std::wstring environment(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(name, buffer, DWORD(std::size(buffer)));
  if (length == 0 || length >= std::size(buffer)) return {};
  return std::wstring(buffer, length);
}

// Opens and closes the log for every line, in append mode, so lines already written stay in the
// file if the process dies later; if the file cannot be opened the line is dropped without notice.
void record(const std::string& line) {
  std::wstring path = environment(L"VELMORA_TEST_ENGINE_LOG");
  if (path.empty()) path = L"test-engine.log";
  if (FILE* file = _wfopen(path.c_str(), L"ab")) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

// Two lowercase hex digits per byte, so any text fits in a space-separated key=value line; e.g.
// "Ab" gives "4162" and a null pointer gives "".
std::string hex(const char* text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

// A relative path counts from the program's folder, as Windows programs find
// their own files whatever the working folder.
std::wstring resolve(const wchar_t* path) {
  if (!path) return {};
  std::wstring text(path);
  // Only a drive form such as "C:..." or a UNC form starting with two backslashes counts as
  // absolute; anything else, including a single leading backslash, gets the program's folder put
  // in front.
  const bool absolute = text.size() > 1 && (text[1] == L':' || (text[0] == L'\\' && text[1] == L'\\'));
  if (absolute) return text;
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring folder(program, length);
  // Keeps the trailing backslash, e.g. "C:\app\host.exe" becomes "C:\app\", so "data\icudtl.dat"
  // resolves to "C:\app\data\icudtl.dat"; with no backslash, npos + 1 wraps to 0 and the folder is
  // empty.
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder + text;
}

// True only when the path exists and its directory flag matches the kind asked for, so a file
// where a folder is wanted counts as missing.
bool exists(const std::wstring& path, bool folder) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

std::string sizeText(const RECT& r) { return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top); }

// Logs whether the host reparented the view under its top-level window with the child style, plus
// the root's client size, the view's size and the outer size, so the log shows whether the view
// fills the client area.
void reportEmbedding(HWND view) {
  HWND root = GetAncestor(view, GA_ROOT);
  RECT client{}, viewRect{}, outer{};
  GetClientRect(root, &client);
  GetClientRect(view, &viewRect);
  GetWindowRect(root, &outer);
  wchar_t title[256] = {};
  GetWindowTextW(root, title, 256);
  wchar_t className[256] = {};
  GetClassNameW(root, className, 256);
  record("embedded parent-is-root=" + std::to_string(GetParent(view) == root) + " child-style=" +
         std::to_string((GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD) != 0) + " client=" + sizeText(client) +
         " view=" + sizeText(viewRect) + " outer=" + sizeText(outer) + " class=" + utf8(className));
  record("title text=" + hex(utf8(title).c_str()));
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE stores the controller, and again after
  // VeneerDesktopViewControllerDestroy clears it, which is why the frame handler checks it before
  // use.
  auto* controller = reinterpret_cast<VeneerDesktopViewControllerState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // lpCreateParams is the controller passed as the last argument of CreateWindowExW in
      // VeneerDesktopViewControllerCreate.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // The brush is created and deleted on every paint, so each WM_PAINT leaves no GDI object
      // behind.
      HBRUSH brush = CreateSolidBrush(RGB(8, 11, 18));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case kFrameMessage:
      // The engine's first frame is drawn offscreen, so it comes while the
      // host's window is still hidden.
      if (controller && controller->engine && !controller->engine->framed && controller->engine->nextFrame) {
        VeneerDesktopEngineState* engine = controller->engine;
        engine->framed = true;
        HWND root = GetAncestor(window, GA_ROOT);
        // Visibility is sampled on both sides of the callback, so the log shows whether the host
        // made its window visible from inside the first-frame callback.
        const bool before = IsWindowVisible(root) != FALSE;
        engine->nextFrame(engine->nextFrameData);
        const bool after = IsWindowVisible(root) != FALSE;
        record("first-frame visible-before=" + std::to_string(before) + " visible-after=" + std::to_string(after));
        reportEmbedding(window);
        // The timer starts at most once per engine, because framed is already set; the script runs
        // only when the variable is exactly "close".
        if (environment(L"VELMORA_TEST_ENGINE_SCRIPT") == L"close") SetTimer(window, kScriptTimer, 300, nullptr);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kScriptTimer) {
        // A function-level static, shared by every view in the process: the first tick posts the
        // font change, the second kills the timer and posts the close, 300 ms apart.
        static int step = 0;
        HWND root = GetAncestor(window, GA_ROOT);
        if (step++ == 0) {
          record("script font-change");
          PostMessageW(root, WM_FONTCHANGE, 0, 0);
        } else {
          KillTimer(window, kScriptTimer);
          record("script close");
          PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
      }
      break;
    case WM_DESTROY:
      // Logged so the test sees the view torn down; returning 0 skips DefWindowProcW for this
      // message.
      record("view-destroyed");
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

extern "C" {

VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopEngineCreate(const VeneerDesktopEngineProperties* properties) {
  // A missing properties block, or one smaller than this library's struct, fails creation with
  // null before anything is logged.
  if (!properties || properties->struct_size < sizeof(VeneerDesktopEngineProperties)) return nullptr;
  record("engine-create assets=" + utf8(properties->assets_path) + " icu=" + utf8(properties->icu_data_path) +
         " aot=" + utf8(properties->aot_library_path) + " entry=" +
         std::string(properties->entry_point ? properties->entry_point : "") +
         " argc=" + std::to_string(properties->entry_argc));
  // Relies on entry_argv holding entry_argc pointers; each argument is logged as hex so its exact
  // UTF-8 bytes can be compared.
  for (int i = 0; i < properties->entry_argc; ++i) {
    record("argument index=" + std::to_string(i) + " utf8=" + hex(properties->entry_argv[i]));
  }
  const struct {
    const wchar_t* path;
    bool folder;
    const char* what;
  } needed[] = {{properties->assets_path, true, "asset folder"},
                {properties->icu_data_path, false, "ICU data file"},
                {properties->aot_library_path, false, "application library"}};
  // Checked in the order assets, ICU data, application library; the first missing one stops
  // creation, and stderr shows the path as given while the check uses the resolved one. A null
  // path resolves to "" and counts as missing.
  for (const auto& file : needed) {
    if (!exists(resolve(file.path), file.folder)) {
      std::fprintf(stderr, "The %s %s does not exist.\n", file.what, utf8(file.path).c_str());
      record(std::string("engine-create-failed missing=") + file.what);
      return nullptr;
    }
  }
  // The caller owns the engine until VeneerDesktopEngineDestroy, or until
  // VeneerDesktopViewControllerDestroy on a controller made with it.
  return new VeneerDesktopEngineState;
}

VENEER_EXPORT bool VeneerDesktopEngineDestroy(VeneerDesktopEngineRef engine) {
  if (!engine) return false;
  record("engine-destroy");
  // Each registrar's published service is handed to its release function before the registrar is
  // freed; a registrar that never published has no release function and is just deleted.
  for (auto* registrar : engine->registrars) {
    if (registrar->release) registrar->release(registrar->service);
    delete registrar;
  }
  delete engine;
  return true;
}

VENEER_EXPORT VeneerDesktopMessengerRef VeneerDesktopEngineGetMessenger(VeneerDesktopEngineRef engine) {
  // Points into the engine, so it is valid only as long as the engine is.
  return engine ? &engine->messenger : nullptr;
}

VENEER_EXPORT VeneerDesktopPluginRegistrarRef VeneerDesktopEngineGetPluginRegistrar(VeneerDesktopEngineRef engine,
                                                                                    const char* name) {
  if (!engine || !name) return nullptr;
  record(std::string("registrar name=") + name);
  // Every call makes a new registrar, even for a name already asked for; each one is logged and
  // owned by the engine.
  auto* registrar = new VeneerDesktopPluginRegistrarState;
  registrar->name = name;
  engine->registrars.push_back(registrar);
  return registrar;
}

VENEER_EXPORT void VeneerDesktopEngineReloadSystemFonts(VeneerDesktopEngineRef engine) {
  if (engine) record("reload-fonts");
}

VENEER_EXPORT void VeneerDesktopEngineSetNextFrameCallback(VeneerDesktopEngineRef engine, VoidCallback callback,
                                                          void* userData) {
  if (!engine) return;
  // A later call replaces the earlier callback; a null callback means the frame message does
  // nothing, because the view procedure checks nextFrame.
  engine->nextFrame = callback;
  engine->nextFrameData = userData;
}

VENEER_EXPORT VeneerDesktopViewControllerRef VeneerDesktopViewControllerCreate(int width, int height,
                                                                              VeneerDesktopEngineRef engine) {
  if (!engine) return nullptr;
  record("view-controller-create width=" + std::to_string(width) + " height=" + std::to_string(height));
  // Registration happens once per process; if RegisterClassW fails the flag stays false, so the
  // next call tries again and CreateWindowExW fails here with null.
  static bool registered = false;
  HINSTANCE module = nullptr;
  // Finds this library's own module from the address of viewProcedure, so the window class belongs
  // to the engine library and not the program; the flag leaves the module's reference count
  // unchanged.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&viewProcedure), &module);
  if (!registered) {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = module;
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    registered = RegisterClassW(&viewClass) != 0;
  }
  auto* controller = new VeneerDesktopViewControllerState;
  controller->engine = engine;
  // A child of the message-only window until the host embeds it.
  controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                            HWND_MESSAGE, nullptr, module, controller);
  if (!controller->view.window) {
    // Only the controller is freed on failure; the engine stays with the caller.
    delete controller;
    return nullptr;
  }
  return controller;
}

VENEER_EXPORT void VeneerDesktopViewControllerDestroy(VeneerDesktopViewControllerRef controller) {
  if (!controller) return;
  record("view-controller-destroy");
  // The user data is cleared first, so messages sent while the window is destroyed find no
  // controller and never run the frame callback.
  SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, 0);
  DestroyWindow(controller->view.window);
  // The controller owns its engine: destroying the controller also destroys the engine, so the
  // caller must not destroy that engine again.
  VeneerDesktopEngineDestroy(controller->engine);
  delete controller;
}

VENEER_EXPORT VeneerDesktopEngineRef VeneerDesktopViewControllerGetEngine(VeneerDesktopViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

VENEER_EXPORT VeneerDesktopViewRef VeneerDesktopViewControllerGetView(VeneerDesktopViewControllerRef controller) {
  return controller ? &controller->view : nullptr;
}

VENEER_EXPORT void VeneerDesktopViewControllerForceRedraw(VeneerDesktopViewControllerRef controller) {
  if (!controller) return;
  InvalidateRect(controller->view.window, nullptr, FALSE);
  // The frame message is posted, not sent, so the next-frame callback runs later from the message
  // loop and not inside the host's redraw call.
  PostMessageW(controller->view.window, kFrameMessage, 0, 0);
}

VENEER_EXPORT bool VeneerDesktopViewControllerHandleTopLevelWindowProc(VeneerDesktopViewControllerRef controller,
                                                                      HWND hwnd, UINT message, WPARAM wparam,
                                                                      LPARAM lparam, LRESULT* result) {
  if (!controller) return false;
  char line[64];
  // At least four hex digits, e.g. WM_FONTCHANGE logs as "top-level message=0x001d".
  std::snprintf(line, sizeof line, "top-level message=0x%04x", message);
  record(line);
  // Delegates are asked registrar by registrar, in registration order; the first that returns true
  // ends the walk with its result, and false tells the host to handle the message itself.
  for (auto* registrar : controller->engine->registrars) {
    for (const auto& [delegate, data] : registrar->delegates) {
      if (delegate(hwnd, message, wparam, lparam, data, result)) return true;
    }
  }
  return false;
}

VENEER_EXPORT HWND VeneerDesktopViewGetHWND(VeneerDesktopViewRef view) { return view ? view->window : nullptr; }

namespace {

std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  // Copies exactly SizeofResource bytes, so the text need not end in a null; an absent or
  // unloadable resource gives "".
  return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

// What the program carries: the manifest's settings, icon group 101 and the
// version block's product name and version.
void recordProgramResources() {
  HMODULE program = GetModuleHandleW(nullptr);
  const std::string manifest = resourceText(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  // Gives "1" or "0" from a plain substring search of the manifest text, with no XML parsing.
  auto holds = [&manifest](const char* text) { return std::to_string(manifest.find(text) != std::string::npos); };
  record("manifest per-monitor-v2=" + holds(">PerMonitorV2<") + " as-invoker=" + holds("level=\"asInvoker\"") +
         " windows10=" + holds("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));
  record("icon-group-101=" + std::to_string(FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)) != nullptr));
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  // GetFileVersionInfoSizeW returns 0 when the program has no version resource; the vector is then
  // empty and the log says "version missing".
  std::vector<char> block(GetFileVersionInfoSizeW(path, &ignored));
  wchar_t* product = nullptr;
  UINT length = 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  if (!block.empty() && GetFileVersionInfoW(path, 0, DWORD(block.size()), block.data()) &&
      VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\ProductName", reinterpret_cast<void**>(&product),
                     &length) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    record("version product=" + utf8(product) + " file=" + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) +
           "." + std::to_string(LOWORD(fixed->dwFileVersionLS)));
  } else {
    record("version missing");
  }
}

// The process's DPI awareness as the system took it from the manifest: 2 for
// per-monitor, with v2 told apart; looked up at run time (Windows 10 1607 on).
void recordDpiAwareness() {
  // Runs once per process, on the first DPI query, so the resource and awareness lines appear only
  // once in the log.
  static bool done = false;
  if (done) return;
  done = true;
  recordProgramResources();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using Equal = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  auto lookUp = [user32](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(user32, name)); };
  auto context = reinterpret_cast<GetContext>(lookUp("GetThreadDpiAwarenessContext"));
  auto awareness = reinterpret_cast<GetAwareness>(lookUp("GetAwarenessFromDpiAwarenessContext"));
  auto equal = reinterpret_cast<Equal>(lookUp("AreDpiAwarenessContextsEqual"));
  // If any of the three functions is missing, the log says "unknown" instead of calling through a
  // null pointer.
  if (!context || !awareness || !equal) {
    record("dpi-awareness unknown");
    return;
  }
  const DPI_AWARENESS_CONTEXT current = context();
  // The value is the number of the DPI_AWARENESS enum; v2 is tested on the context itself, which
  // the enum alone does not distinguish.
  record("dpi-awareness value=" + std::to_string(int(awareness(current))) +
         " v2=" + std::to_string(equal(current, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE));
}

}  // namespace

VENEER_EXPORT UINT VeneerDesktopGetDpiForMonitor(HMONITOR monitor) {
  recordDpiAwareness();
  // shcore's GetDpiForMonitor (Windows 8.1 on), looked up at run time.
  UINT dpi = 0;
  // The library is loaded for each call and freed after the function pointer has been used, so no
  // pointer into it outlives the call.
  if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT y = 0;
    // A failing call resets dpi to 0; a missing function leaves it at 0; both cases fall through
    // to the screen's device context below.
    if (get && get(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpi, &y) != S_OK) dpi = 0;
    FreeLibrary(shcore);
  }
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    // The screen-wide horizontal DPI, e.g. 96 at 100% scaling or 144 at 150%, used when the
    // per-monitor value is unavailable.
    dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  record("dpi value=" + std::to_string(dpi));
  return dpi;
}

VENEER_EXPORT void VeneerDesktopResyncOutputStreams(void) { record("resync-output-streams"); }

VENEER_EXPORT void VeneerDesktopPluginRegistrarPublishService(VeneerDesktopPluginRegistrarRef registrar, void* service,
                                                             void (*release)(void* service)) {
  if (!registrar) return;
  record("publish name=" + registrar->name);
  registrar->service = service;
  registrar->release = release;
}

VENEER_EXPORT const char* VeneerDesktopPluginRegistrarGetName(VeneerDesktopPluginRegistrarRef registrar) {
  // Gives "" for a null registrar; the returned pointer stays valid only while the registrar
  // lives.
  return registrar ? registrar->name.c_str() : "";
}

VENEER_EXPORT void VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    VeneerDesktopPluginRegistrarRef registrar, VeneerDesktopWindowProcDelegate delegate, void* userData) {
  // Adding the same delegate twice makes two entries, and each is asked in turn by
  // VeneerDesktopViewControllerHandleTopLevelWindowProc.
  if (registrar && delegate) registrar->delegates.emplace_back(delegate, userData);
}

VENEER_EXPORT void VeneerDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    VeneerDesktopPluginRegistrarRef registrar, VeneerDesktopWindowProcDelegate delegate) {
  if (!registrar) return;
  // Removes every entry for that delegate, whatever user data it was registered with.
  std::erase_if(registrar->delegates, [delegate](const auto& entry) { return entry.first == delegate; });
}

}  // extern "C"
