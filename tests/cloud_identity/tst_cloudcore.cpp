// Cloud core start-up and the kit's endpoint choice.

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "cloud/kit.h"
#include "coreregistry.h"
#include "firestoreclient.h"
#include "identityrestclient.h"
#include "taskoutcome.h"

using cloud::AppOptions;
using cloud::CloudError;

namespace {

// Every field is set, so a test that clears one knows that field alone is missing.
AppOptions validOptions() {
  AppOptions options;
  options.apiKey = QStringLiteral("key-1");
  options.appId = QStringLiteral("1:000:web:abc");
  options.messagingSenderId = QStringLiteral("000");
  options.projectId = QStringLiteral("demo-velmora");
  options.authDomain = QStringLiteral("demo-velmora.firebaseapp.com");
  options.storageBucket = QStringLiteral("demo-velmora.appspot.com");
  return options;
}

// Sets or clears an environment variable for one test and restores it after.
class ScopedEnvironment {
public:
  // Records whether the variable existed, not just its value, so restoring can tell unset from
  // set-but-empty.
  ScopedEnvironment(const char* name, const QByteArray& value, bool set) : m_name(name) {
    m_wasSet = qEnvironmentVariableIsSet(name);
    m_old = qgetenv(name);
    if (set) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }
  // Puts back the old value or unsets it, so no data row leaves its environment to the next.
  ~ScopedEnvironment() {
    if (m_wasSet) {
      qputenv(m_name, m_old);
    } else {
      qunsetenv(m_name);
    }
  }

private:
  const char* m_name;
  QByteArray m_old;
  bool m_wasSet = false;
};

}  // namespace

class CloudCoreTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initializeApp_data() {
    QTest::addColumn<QString>("change");  // which option the second call changes
    QTest::addColumn<QString>("code");    // empty: the first app is answered
    QTest::addRow("same options") << QString() << QString();
    // Only a different app id is accepted; a different key or bucket is refused as a duplicate.
    QTest::addRow("other app id, same key and bucket") << QStringLiteral("appId") << QString();
    QTest::addRow("other api key") << QStringLiteral("apiKey") << QStringLiteral("duplicate-app");
    QTest::addRow("other storage bucket") << QStringLiteral("storageBucket") << QStringLiteral("duplicate-app");
  }

  void initializeApp() {
    QFETCH(QString, change);
    QFETCH(QString, code);
    cloud::CoreRegistry core;
    QVERIFY(!core.app(QString::fromLatin1(cloud::kDefaultAppName)));
    // The first start-up must succeed; valueOf ends the program if it fails.
    cloud::CloudApp* first = testing::valueOf(core.initializeApp(QString::fromLatin1(cloud::kDefaultAppName), validOptions()));
    QVERIFY(first);
    QCOMPARE(first->name(), QStringLiteral("[DEFAULT]"));
    QCOMPARE(core.app(QStringLiteral("[DEFAULT]")), first);

    AppOptions other = validOptions();
    if (change == QLatin1String("appId")) other.appId = QStringLiteral("1:000:web:other");
    if (change == QLatin1String("apiKey")) other.apiKey = QStringLiteral("key-2");
    if (change == QLatin1String("storageBucket")) other.storageBucket = QStringLiteral("other.appspot.com");
    // A second start-up under the same name, with one option changed according to the row.
    const auto error = testing::failureOf(core.initializeApp(QStringLiteral("[DEFAULT]"), other));
    if (code.isEmpty()) {
      QVERIFY2(!error, "the second start-up should have been answered with the first app");
      // Repeats the call with the same options to get the app itself, since failureOf reports only
      // the error.
      cloud::CloudApp* second = testing::valueOf(core.initializeApp(QStringLiteral("[DEFAULT]"), other));
      QCOMPARE(second, first);
      QCOMPARE(second->options().appId, validOptions().appId);  // the first options stay in force
    } else {
      QVERIFY2(error, "the second start-up should have been refused");
      QCOMPARE(error->plugin(), QStringLiteral("firebase_core"));
      QCOMPARE(error->code(), code);
      // A refused start-up leaves the registered app in place.
      QCOMPARE(core.app(QStringLiteral("[DEFAULT]")), first);
    }
  }

  void incompleteOptionsAreRefused_data() {
    QTest::addColumn<QString>("missing");
    QTest::addRow("api key") << QStringLiteral("apiKey");
    QTest::addRow("app id") << QStringLiteral("appId");
    QTest::addRow("project id") << QStringLiteral("projectId");
    QTest::addRow("blank project id") << QStringLiteral("projectId-blank");
  }

  // Each row breaks exactly one required field; a project id of spaces is refused like an empty
  // one.
  void incompleteOptionsAreRefused() {
    QFETCH(QString, missing);
    AppOptions options = validOptions();
    if (missing == QLatin1String("apiKey")) options.apiKey.clear();
    if (missing == QLatin1String("appId")) options.appId.clear();
    if (missing == QLatin1String("projectId")) options.projectId.clear();
    if (missing == QLatin1String("projectId-blank")) options.projectId = QStringLiteral("  ");
    cloud::CoreRegistry core;
    QCOMPARE(testing::failureCode(core.initializeApp(QStringLiteral("[DEFAULT]"), options)),
             QStringLiteral("invalid-argument"));
    // A refusal also registers nothing under the name.
    QVERIFY(!core.app(QStringLiteral("[DEFAULT]")));
  }

  void endpoints_data() {
    QTest::addColumn<bool>("environmentSet");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("fileContent");  // empty: no settings file
    QTest::addColumn<QString>("expected");     // "{default}": the compiled-in default
    QTest::addRow("environment wins over the file")
        << true << QByteArray("127.0.0.1:9199") << QStringLiteral("[cloud]\nauthEmulatorHost=127.0.0.1:9299\n")
        << QStringLiteral("127.0.0.1:9199");
    // A variable that is set decides, even empty: never the file's host or
    // the compiled-in loopback default, which would get the password in
    // plain HTTP.
    QTest::addRow("empty environment wins over the file")
        << true << QByteArray("") << QStringLiteral("[cloud]\nauthEmulatorHost=127.0.0.1:9299\n") << QString();
    // With the variable set but empty, missing settings are not enough to fall back to the
    // loopback default.
    QTest::addRow("empty environment without a file selects the public service")
        << true << QByteArray("") << QString() << QString();
    QTest::addRow("blank environment selects the public service")
        << true << QByteArray("  ") << QString() << QString();
    // An empty value in the file also selects the public service, just as an empty variable does.
    QTest::addRow("empty file value selects the public service")
        << false << QByteArray() << QStringLiteral("[cloud]\nauthEmulatorHost=\n") << QString();
    // Only authEmulatorHost under [cloud] counts; keys in other sections leave the default in
    // force.
    QTest::addRow("file without the key gives the default")
        << false << QByteArray() << QStringLiteral("[studio]\napiBaseUrl=http://x/api/studio\n")
        << QStringLiteral("{default}");
    QTest::addRow("no file gives the default") << false << QByteArray() << QString() << QStringLiteral("{default}");
  }

  void endpoints() {
    QFETCH(bool, environmentSet);
    QFETCH(QByteArray, environment);
    QFETCH(QString, fileContent);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    // With empty content no file is written, so the path names a file that does not exist.
    if (!fileContent.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(fileContent.toUtf8());
    }
    // Set for every row, so the run never reads a settings file from outside this test.
    ScopedEnvironment settingsFile("VELMORA_SETTINGS_FILE", path.toLocal8Bit(), true);
    ScopedEnvironment auth("FIREBASE_AUTH_EMULATOR_HOST", environment, environmentSet);
    // Held fixed in every row, to show the auth choice leaves the Firestore host alone.
    ScopedEnvironment firestore("FIRESTORE_EMULATOR_HOST", QByteArray("127.0.0.1:8181"), true);
    // The compiled-in default comes from a build definition, so the test follows whatever the
    // build sets.
    if (expected == QLatin1String("{default}")) expected = QStringLiteral(VELMORA_TEST_DEFAULT_AUTH_EMULATOR_HOST);
    const cloud::Endpoints endpoints = cloud::currentEndpoints();
    QCOMPARE(endpoints.authEmulatorHost, expected);
    QCOMPARE(endpoints.firestoreEmulatorHost, QStringLiteral("127.0.0.1:8181"));
  }

  void streamTransportSetting_data() {
    QTest::addColumn<bool>("environmentSet");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("fileContent");  // empty: no settings file
    QTest::addColumn<QString>("expected");
    // The value "Listen" comes back as "listen", so the setting is compared in lower case.
    QTest::addRow("environment") << true << QByteArray("Listen") << QString() << QStringLiteral("listen");
    QTest::addRow("environment wins over the file")
        << true << QByteArray("poll") << QStringLiteral("[cloud]\nfirestoreStreams=listen\n") << QStringLiteral("poll");
    QTest::addRow("file") << false << QByteArray() << QStringLiteral("[cloud]\nfirestoreStreams=poll\n")
                          << QStringLiteral("poll");
    // An empty result means the kit picks the transport itself.
    QTest::addRow("neither: automatic") << false << QByteArray() << QString() << QString();
  }

  void streamTransportSetting() {
    QFETCH(bool, environmentSet);
    QFETCH(QByteArray, environment);
    QFETCH(QString, fileContent);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    if (!fileContent.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(fileContent.toUtf8());
    }
    ScopedEnvironment settingsFile("VELMORA_SETTINGS_FILE", path.toLocal8Bit(), true);
    ScopedEnvironment streams("VELMORA_FIRESTORE_STREAMS", environment, environmentSet);
    // The same order as for endpoints: the variable first, then the settings file.
    QCOMPARE(cloud::currentEndpoints().firestoreStreams, expected);
  }

  // Both variables set empty and no settings file: the kit's clients go to the
  // public services over HTTPS, never to the compiled-in loopback emulators.
  void emptyVariablesSelectThePublicServices() {
    QTemporaryDir dir;
    // The path names a file that is never created, so only the variables decide.
    ScopedEnvironment settingsFile("VELMORA_SETTINGS_FILE", dir.filePath(QStringLiteral("none.ini")).toLocal8Bit(),
                                   true);
    // Set, but to empty values: the case that must select the public services.
    ScopedEnvironment auth("FIREBASE_AUTH_EMULATOR_HOST", QByteArray(), true);
    ScopedEnvironment firestore("FIRESTORE_EMULATOR_HOST", QByteArray(), true);
    cloud::CloudApp* app =
        testing::valueOf(cloud::coreService().initializeApp(QStringLiteral("public-test"), validOptions()));
    // The cast checks the concrete client type; a null result fails the next check.
    auto* rest = dynamic_cast<cloud::IdentityRestClient*>(cloud::authService().identityFor(app));
    QVERIFY(rest);
    QCOMPARE(rest->identityToolkitBase(), QStringLiteral("https://identitytoolkit.googleapis.com/v1/"));
    QCOMPARE(rest->secureTokenUrl(), QStringLiteral("https://securetoken.googleapis.com/v1/token"));
    auto* database = dynamic_cast<cloud::FirestoreClient*>(cloud::firestoreService().databaseFor(app));
    QVERIFY(database);
    QCOMPARE(database->baseUrl(), QStringLiteral("https://firestore.googleapis.com"));
    // An empty emulator host means the database client talks to the HTTPS base above.
    QVERIFY(database->emulatorHost().isEmpty());
  }

  void kitGivesOneClientPerApp() {
    ScopedEnvironment auth("FIREBASE_AUTH_EMULATOR_HOST", QByteArray("127.0.0.1:9555"), true);
    cloud::CloudApp* app = testing::valueOf(cloud::coreService().initializeApp(QStringLiteral("kit-test"), validOptions()));
    QCOMPARE(cloud::coreService().app(QStringLiteral("kit-test")), app);

    cloud::IdentityClient* identity = cloud::authService().identityFor(app);
    QVERIFY(identity);
    // Asking twice gives the same pointer: one client per app, not one per request.
    QCOMPARE(cloud::authService().identityFor(app), identity);
    // A null app gives no client rather than a default one.
    QVERIFY(!cloud::authService().identityFor(nullptr));
    auto* rest = dynamic_cast<cloud::IdentityRestClient*>(identity);
    QVERIFY(rest);
    // An emulator host gives a plain HTTP base, with the public host name kept as the first part
    // of the path.
    QCOMPARE(rest->identityToolkitBase(), QStringLiteral("http://127.0.0.1:9555/identitytoolkit.googleapis.com/v1/"));

    cloud::DocumentDatabase* database = cloud::firestoreService().databaseFor(app);
    QVERIFY(database);
    QCOMPARE(cloud::firestoreService().databaseFor(app), database);
    // The database service follows the same rules: one client per app, none for null.
    QVERIFY(!cloud::firestoreService().databaseFor(nullptr));
  }
};

QTEST_GUILESS_MAIN(CloudCoreTest)
#include "tst_cloudcore.moc"
