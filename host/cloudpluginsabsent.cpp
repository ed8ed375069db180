// Stand-ins for the cloud plugin kit's entry points while it is not built.

#include "cloud/plugins.h"

extern "C" {
void CloudFirestorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef) {}
void FirebaseAuthPluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef) {}
void FirebaseCorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef) {}
}
