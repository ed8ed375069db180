/*
 * Registration creates one DialogFileSelectorService and publishes it on the registrar under its
 * base type, together with a deleter that frees it.
 */
#include "file_selector_windows.h"

#include "dialogfileselectorservice.h"

extern "C" void FileSelectorWindowsRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar) {
  auto* service = new file_selector::DialogFileSelectorService;
  // The pointer becomes the base type before it turns into void*, because the deleter casts back
  // to that same base type.
  VeneerDesktopPluginRegistrarPublishService(registrar, static_cast<file_selector::FileSelectorService*>(service),
                                             [](void* published) {
                                               delete static_cast<file_selector::FileSelectorService*>(published);
                                             });
}
