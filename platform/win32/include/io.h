#pragma once
// The C runtime's low-level I/O names that the host's console code uses
// (the Windows C runtime declares them in io.h and stdio.h), over POSIX.
// "CONOUT$", the console's output device, is the controlling terminal here.

#include <stdio.h>

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

VELMORA_WIN32_API int _fileno(FILE* stream);
VELMORA_WIN32_API int _dup2(int fromDescriptor, int toDescriptor);
VELMORA_WIN32_API FILE* _wfreopen(const WCHAR* path, const WCHAR* mode, FILE* stream);

#ifdef __cplusplus
}
#endif
