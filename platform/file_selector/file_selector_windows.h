#pragma once
// Registration entry point of the file-selector plugin library (beside the
// program). It publishes a file_selector::FileSelectorService (file_selector.h)
// on the registrar: the system's open-file dialog on Windows (Qt's widget
// dialog where there is no system one), modal to the engine view's window.
//
// Test seam: when the environment variable VELMORA_FILE_SELECTOR_PICK is set,
// openFile shows no dialog and answers its value as the chosen path; set but
// empty, it answers "cancelled". Never set it outside tests.

#include "veneer/veneer_desktop.h"

#ifdef __cplusplus
extern "C" {
#endif

VENEER_EXPORT void FileSelectorWindowsRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
