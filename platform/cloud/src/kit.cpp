// The cloud kit: the endpoints in force and the process-wide services.

#include "cloud/kit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include "coreregistry.h"
#include "databaseservice.h"
#include "identityservice.h"

#ifndef VELMORA_DEFAULT_AUTH_EMULATOR_HOST
#define VELMORA_DEFAULT_AUTH_EMULATOR_HOST ""
#endif
#ifndef VELMORA_DEFAULT_FIRESTORE_EMULATOR_HOST
#define VELMORA_DEFAULT_FIRESTORE_EMULATOR_HOST ""
#endif

namespace cloud {
namespace {

QString settingsFilePath() {
  const QString configured = qEnvironmentVariable("VELMORA_SETTINGS_FILE");
  if (!configured.isEmpty()) return configured;
  if (!QCoreApplication::instance()) return {};
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmora.ini"));
}

// The environment variable when it is set, even empty (an empty value selects
// the public service, as the official SDKs read it); else the settings file's
// key when the file has it (empty likewise); else the compiled-in default.
QString endpoint(const char* environmentName, const QString& settingsKey, const char* compiledDefault) {
  if (qEnvironmentVariableIsSet(environmentName)) return qEnvironmentVariable(environmentName).trimmed();
  const QString path = settingsFilePath();
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    const QSettings file(path, QSettings::IniFormat);
    const QString key = QStringLiteral("cloud/") + settingsKey;
    if (file.contains(key)) return file.value(key).toString().trimmed();
  }
  return QString::fromUtf8(compiledDefault);
}

// The services live until the process ends: the engine and the application
// hold plain pointers to them, and their network objects must not be torn
// down after the event loop's application object is gone.
struct Kit {
  CoreRegistry core;
  IdentityService auth;
  DatabaseService firestore{auth};
};

Kit& kit() {
  static Kit* instance = new Kit;
  return *instance;
}

}  // namespace

Endpoints currentEndpoints() {
  Endpoints endpoints;
  endpoints.authEmulatorHost =
      endpoint("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("authEmulatorHost"), VELMORA_DEFAULT_AUTH_EMULATOR_HOST);
  endpoints.firestoreEmulatorHost = endpoint("FIRESTORE_EMULATOR_HOST", QStringLiteral("firestoreEmulatorHost"),
                                             VELMORA_DEFAULT_FIRESTORE_EMULATOR_HOST);
  endpoints.firestoreStreams =
      endpoint("VELMORA_FIRESTORE_STREAMS", QStringLiteral("firestoreStreams"), "").toLower();
  return endpoints;
}

CoreService& coreService() { return kit().core; }
AuthService& authService() { return kit().auth; }
FirestoreService& firestoreService() { return kit().firestore; }

}  // namespace cloud
