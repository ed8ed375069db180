// Modules, the last error, COM start-up.

#include <string>

#include "windows.h"
#include "windowstate.h"

namespace velmora::win32 {
namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
char programModule;
char user32Module;

bool equalsIgnoringCase(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    const char16_t x = *a >= u'A' && *a <= u'Z' ? char16_t(*a + 32) : *a;
    const char16_t y = *b >= u'A' && *b <= u'Z' ? char16_t(*b + 32) : *b;
    if (x != y) return false;
  }
  return !*a && !*b;
}
}  // namespace

void setLastError(DWORD error) { lastError = error; }

}  // namespace velmora::win32

using namespace velmora::win32;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return reinterpret_cast<HMODULE>(&programModule);
  if (equalsIgnoringCase(moduleName, u"User32.dll") || equalsIgnoringCase(moduleName, u"User32")) {
    return reinterpret_cast<HMODULE>(&user32Module);
  }
  setLastError(126);  // the module is not loaded
  return nullptr;
}

// "User32.dll" is the one system library a program looks into at run time
// here; it answers, but exports nothing: non-client DPI scaling is the window
// manager's and Qt's business on this platform.
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
  if (fileName && (equalsIgnoringCase(fileName, u"User32.dll") || equalsIgnoringCase(fileName, u"User32"))) {
    return reinterpret_cast<HMODULE>(&user32Module);
  }
  setLastError(126);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR) {
  setLastError(module ? 127 : ERROR_INVALID_HANDLE);  // the procedure was not found
  return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module) { return module == reinterpret_cast<HMODULE>(&user32Module) ? TRUE : FALSE; }

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return S_OK; }

void WINAPI CoUninitialize(void) {}

}  // extern "C"
