#pragma once
// Velmora's Win32 stand-in: the part of the Windows API that the host program
// calls, declared here in our own words and implemented over Qt (libvelmora_win32,
// which stands in for user32, kernel32, advapi32, shell32, ole32 and dwmapi).
//
// Text: Windows' UTF-16 text type is WCHAR. wchar_t is 32 bits wide on Linux,
// so here WCHAR is char16_t and TEXT("...") makes a u"..." literal; code that
// writes TEXT() and WCHAR builds unchanged against the real SDK, where both are
// wchar_t based.
//
// Coordinates are physical pixels, as on Windows: a window's Qt geometry is the
// Win32 value divided by the device pixel ratio of its screen. A window's size
// here is its client area; the frame belongs to the window manager.

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#error "platform/win32 is the stand-in for non-Windows builds; use the SDK's windows.h on Windows"
#endif

#define WINAPI
#define CALLBACK
#define VELMORA_WIN32_API __attribute__((visibility("default")))

#define TEXT(quote) u##quote

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int INT;
typedef unsigned int UINT;
typedef uint16_t ATOM;
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef BOOL* LPBOOL;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int32_t HRESULT;
typedef LONG LSTATUS;
typedef void* HANDLE;
typedef HANDLE HLOCAL;

typedef struct HWND__* HWND;
typedef struct HMONITOR__* HMONITOR;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef struct HKEY__* HKEY;

// Generic procedure address (returns void here so that casting it to the
// real signature is the generic function-pointer cast compilers accept).
typedef void (*FARPROC)(void);
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define TRUE 1
#define FALSE 0

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;

// Messages.
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_FONTCHANGE 0x001D
#define WM_NCCREATE 0x0081
#define WM_DPICHANGED 0x02E0
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320

#define SIZE_RESTORED 0
#define WA_INACTIVE 0
#define WA_ACTIVE 1

// Window classes and styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPED 0x00000000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_THICKFRAME 0x00040000L
#define WS_SYSMENU 0x00080000L
#define WS_CAPTION 0x00C00000L
#define WS_VISIBLE 0x10000000L
#define WS_CHILD 0x40000000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define GWLP_USERDATA (-21)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)

#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTONEAREST 0x00000002

// Text conversion.
#define CP_UTF8 65001
#define WC_ERR_INVALID_CHARS 0x00000080

// Consoles, COM, registry, DWM.
#define ATTACH_PARENT_PROCESS ((DWORD)-1)
#define COINIT_APARTMENTTHREADED 0x2
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_HANDLE ((HRESULT)0x80070006L)

#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_DWORD 0x00000010
#define REG_SZ 1
#define REG_DWORD 4

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define ERROR_UNSUPPORTED_TYPE 1630L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

#ifdef __cplusplus
extern "C" {
#endif

// kernel32 ----------------------------------------------------------------------
VELMORA_WIN32_API HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
// Only "User32.dll" is known; it exports nothing here (Qt and the window
// manager already scale the frame), so GetProcAddress answers null for it.
VELMORA_WIN32_API HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
VELMORA_WIN32_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
VELMORA_WIN32_API BOOL WINAPI FreeLibrary(HMODULE module);
VELMORA_WIN32_API DWORD WINAPI GetLastError(void);

// The process's real arguments (/proc/self/cmdline), quoted as Windows quotes
// them. Bytes that are not UTF-8 become lone low surrogates U+DC80..U+DCFF.
VELMORA_WIN32_API LPWSTR WINAPI GetCommandLineW(void);
VELMORA_WIN32_API HLOCAL WINAPI LocalFree(HLOCAL memory);
VELMORA_WIN32_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount,
                                                 LPSTR multiByteText, int multiByteCount, LPCSTR defaultChar,
                                                 LPBOOL usedDefaultChar);

// A parent console is a standard output or error that is a terminal or is
// redirected to a file or pipe (not the null device). AllocConsole opens the
// controlling terminal; "CONOUT$" names it (/dev/tty). A debugger is a tracer
// of the process (TracerPid in /proc/self/status).
VELMORA_WIN32_API BOOL WINAPI AttachConsole(DWORD processId);
VELMORA_WIN32_API BOOL WINAPI AllocConsole(void);
VELMORA_WIN32_API BOOL WINAPI IsDebuggerPresent(void);

// shell32 -----------------------------------------------------------------------
VELMORA_WIN32_API LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount);

// ole32: there is no COM here; both are no-ops that succeed.
VELMORA_WIN32_API HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
VELMORA_WIN32_API void WINAPI CoUninitialize(void);

// advapi32: values come from a .reg-style text file named by the environment
// variable VELMORA_REGISTRY_FILE:
//   [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize]
//   "AppsUseLightTheme"=dword:00000000
// No variable, no file or no value: ERROR_FILE_NOT_FOUND. The file is read on
// every call, so a running program sees changes.
VELMORA_WIN32_API LSTATUS WINAPI RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                                              LPVOID data, LPDWORD dataSize);

// dwmapi: every attribute is recorded per window (win32_qt.h reads it back);
// attribute 20 (immersive dark mode) is also set as the X11 title-bar hint
// _GTK_THEME_VARIANT ("dark" or "light") when the window system is X11.
VELMORA_WIN32_API HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value,
                                                       DWORD valueSize);

// user32 ------------------------------------------------------------------------
VELMORA_WIN32_API ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass);
VELMORA_WIN32_API BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
VELMORA_WIN32_API HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR iconName);
VELMORA_WIN32_API HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR cursorName);

// The stand-in creates the QApplication on first need (before the first window).
VELMORA_WIN32_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                                              int y, int width, int height, HWND parent, HMENU menu,
                                              HINSTANCE instance, LPVOID param);
VELMORA_WIN32_API BOOL WINAPI DestroyWindow(HWND window);
VELMORA_WIN32_API LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VELMORA_WIN32_API BOOL WINAPI ShowWindow(HWND window, int showCommand);
VELMORA_WIN32_API BOOL WINAPI IsWindowVisible(HWND window);
VELMORA_WIN32_API BOOL WINAPI GetClientRect(HWND window, RECT* rect);
VELMORA_WIN32_API BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                                           UINT flags);
VELMORA_WIN32_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
VELMORA_WIN32_API HWND WINAPI SetParent(HWND child, HWND newParent);
VELMORA_WIN32_API HWND WINAPI SetFocus(HWND window);
VELMORA_WIN32_API LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
VELMORA_WIN32_API LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);

// Runs the Qt event loop until a posted message is available; answers 0 for WM_QUIT.
VELMORA_WIN32_API BOOL WINAPI GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
VELMORA_WIN32_API BOOL WINAPI TranslateMessage(const MSG* message);
VELMORA_WIN32_API LRESULT WINAPI DispatchMessageW(const MSG* message);
VELMORA_WIN32_API BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VELMORA_WIN32_API void WINAPI PostQuitMessage(int exitCode);

VELMORA_WIN32_API HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags);

#ifdef __cplusplus
}  // extern "C"
#endif
