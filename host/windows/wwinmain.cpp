// The Unicode GUI entry on Windows; its parameters are not used.

#include <windows.h>

#include "hostprocess.h"

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
  return velmora::runHostProcess();
}
