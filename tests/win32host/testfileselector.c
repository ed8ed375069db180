/* The file-selector plugin library of the Windows test build: publishes a
   service object on its registrar, so the test engine records the plugin's
   registration. Written in C, which also keeps the engine's C interface usable
   from C. */

#include <stdlib.h>

#include "file_selector_windows.h"

static void releaseService(void* service) { free(service); }

void FileSelectorWindowsRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar) {
  VeneerDesktopPluginRegistrarPublishService(registrar, malloc(1), releaseService);
}
