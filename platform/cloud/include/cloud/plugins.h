#pragma once
// Registration entry points of the cloud plugins (called by the host).

#include "veneer/veneer_desktop.h"

#ifdef __cplusplus
extern "C" {
#endif

void CloudFirestorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar);
void FirebaseAuthPluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar);
void FirebaseCorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
