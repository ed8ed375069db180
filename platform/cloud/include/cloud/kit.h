#pragma once
// The cloud kit used directly (by the plugins that publish it, and by tests
// that run the application logic without an engine).

#include "cloud/core.h"

namespace cloud {

// Endpoints in force: FIREBASE_AUTH_EMULATOR_HOST / FIRESTORE_EMULATOR_HOST
// when set (even empty), else the [cloud] keys authEmulatorHost /
// firestoreEmulatorHost of the settings file (VELMORA_SETTINGS_FILE, else
// "velmora.ini" beside the program), else the compiled-in defaults. An empty
// value, from either, means the public service.
// The streams' transport likewise: VELMORA_FIRESTORE_STREAMS, else the key
// firestoreStreams ("listen", "poll"; anything else: automatic).
Endpoints currentEndpoints();

// Process-wide services, made on first use.
CoreService& coreService();
AuthService& authService();
FirestoreService& firestoreService();

}  // namespace cloud
