/* Stands for dwmapi.dll in the Wine test run (Wine's DwmSetWindowAttribute
   does nothing): writes each attribute the host sets to the test engine's log,
   so the test sees whether the dark title bar was asked for. */

#include <stdio.h>

#include <windows.h>

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  wchar_t path[1024];
  DWORD length = GetEnvironmentVariableW(L"VELMORA_TEST_ENGINE_LOG", path, 1024);
  if (length == 0 || length >= 1024) lstrcpyW(path, L"test-engine.log");
  FILE* file = _wfopen(path, L"ab");
  if (file) {
    long data = (value && size >= sizeof(BOOL)) ? (long)*(const BOOL*)value : -1;
    fprintf(file, "dwm-attribute id=%lu value=%ld window-set=%d\n", (unsigned long)attribute, data, window != NULL);
    fclose(file);
  }
  return S_OK;
}
