// The cloud plugins' registration entry points: each publishes its service on
// its registrar, where the application finds it by the registrar's name. The
// services belong to the cloud kit and outlive the engine, so releasing them
// does nothing.

#include "cloud/plugins.h"

#include "cloud/kit.h"

namespace {

void keepService(void*) {}

// The application casts the published pointer back to the interface type the
// registrar's name stands for, so publish exactly that interface's address.
template <typename Service>
void publish(VeneerDesktopPluginRegistrarRef registrar, Service& service) {
  VeneerDesktopPluginRegistrarPublishService(registrar, static_cast<void*>(&service), &keepService);
}

}  // namespace

extern "C" {

void FirebaseCorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar) {
  publish<cloud::CoreService>(registrar, cloud::coreService());
}

void FirebaseAuthPluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar) {
  publish<cloud::AuthService>(registrar, cloud::authService());
}

void CloudFirestorePluginCApiRegisterWithRegistrar(VeneerDesktopPluginRegistrarRef registrar) {
  publish<cloud::FirestoreService>(registrar, cloud::firestoreService());
}

}  // extern "C"
