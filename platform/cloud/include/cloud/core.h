#pragma once
// Cloud core: the default cloud app and its options, and the services the
// host's plugins publish on the engine's registrars.

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"

namespace cloud {

class IdentityClient;
class DocumentDatabase;

inline constexpr const char* kDefaultAppName = "[DEFAULT]";

// Registrar names of the cloud plugins.
inline constexpr const char* kCorePluginName = "FirebaseCorePluginCApi";
inline constexpr const char* kAuthPluginName = "FirebaseAuthPluginCApi";
inline constexpr const char* kFirestorePluginName = "CloudFirestorePluginCApi";

struct AppOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString authDomain;
  QString storageBucket;
};

// Where the clients send their requests. Empty emulator hosts mean the public
// services; the environment variables FIREBASE_AUTH_EMULATOR_HOST and
// FIRESTORE_EMULATOR_HOST win over the values given here.
struct Endpoints {
  QString authEmulatorHost;       // "127.0.0.1:9099"
  QString firestoreEmulatorHost;  // "127.0.0.1:8080"
  // Transport of the database's snapshot streams: "listen" (the Listen
  // channel only), "poll" (REST polling only), else the Listen channel with
  // polling when it cannot be opened at all.
  QString firestoreStreams;
};

class CloudApp {
public:
  virtual ~CloudApp() = default;
  virtual QString name() const = 0;
  virtual const AppOptions& options() const = 0;
};

// Published by "FirebaseCorePluginCApi".
class CoreService {
public:
  virtual ~CoreService() = default;
  // Creates the named app, or answers the existing one when its apiKey and
  // storageBucket equal the options given. Fails with CloudError
  // (plugin "firebase_core"): "duplicate-app" for an existing app with other
  // options; "invalid-argument" for options without apiKey, appId or projectId.
  virtual QCoro::Task<CloudApp*> initializeApp(const QString& name, const AppOptions& options) = 0;
  virtual CloudApp* app(const QString& name) const = 0;  // null when not initialised
};

// Published by "FirebaseAuthPluginCApi": the identity client of an app.
class AuthService {
public:
  virtual ~AuthService() = default;
  virtual IdentityClient* identityFor(CloudApp* app) = 0;
};

// Published by "CloudFirestorePluginCApi": the document database of an app.
// The database sends the app's signed-in user's ID token with every request.
class FirestoreService {
public:
  virtual ~FirestoreService() = default;
  virtual DocumentDatabase* databaseFor(CloudApp* app) = 0;
};

}  // namespace cloud
