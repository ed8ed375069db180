// The settings as the Windows deliverable compiles them in (settings.cpp built
// here with the public recipe of the top CMakeLists.txt): no project, no
// studio back-end, nothing on loopback. Without velmora.ini the cloud core
// refuses the options (the console's "Config needed"); the example shipped
// beside the program, filled in, names every setting it lists.

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "awaittask.h"
#include "cloud/errors.h"
#include "cloud/kit.h"
#include "settings.h"
#include "settingsvariables.h"

using namespace velmora;

namespace {

// Every setting of Settings as text, by its key in the settings file.
QMap<QString, QString> byFileKey(const Settings& s) {
  return {{QStringLiteral("studio/apiBaseUrl"), s.studioApiBaseUrl},
          {QStringLiteral("studio/ownerAccountEmail"), s.ownerAccountEmail},
          {QStringLiteral("cloud/apiKey"), s.cloudAppOptions.apiKey},
          {QStringLiteral("cloud/appId"), s.cloudAppOptions.appId},
          {QStringLiteral("cloud/messagingSenderId"), s.cloudAppOptions.messagingSenderId},
          {QStringLiteral("cloud/projectId"), s.cloudAppOptions.projectId},
          {QStringLiteral("cloud/authDomain"), s.cloudAppOptions.authDomain},
          {QStringLiteral("cloud/storageBucket"), s.cloudAppOptions.storageBucket}};
}

// The cloud core's answer to these options: empty when it took them, else its error code.
QString coreRefusal(const cloud::AppOptions& options) {
  auto outcome = velmora::testing::awaitTask(cloud::coreService().initializeApp(QString(), options));
  if (outcome.ok()) return {};
  const auto error = outcome.errorAs<cloud::CloudError>();
  return error ? error->code() : outcome.describe();
}

}  // namespace

class WindowsDefaultsTest final : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_file;

private Q_SLOTS:
  void init() {
    for (const char* name : velmora::testing::kSettingsVariables) qunsetenv(name);
    m_file = m_dir.filePath(QStringLiteral("velmora.ini"));
    QFile::remove(m_file);
    qputenv("VELMORA_SETTINGS_FILE", m_file.toUtf8());
  }

  void withoutSettingsFileNothingIsConfigured() {
    const Settings s = loadSettings();
    const QMap<QString, QString> values = byFileKey(s);
    for (auto it = values.cbegin(); it != values.cend(); ++it) QVERIFY2(it->isEmpty(), qPrintable(it.key()));
    // Telegram's own hosts are no deployment of ours: they keep their values.
    QCOMPARE(s.telegramPostLinkHosts, (QStringList{"t.me", "telegram.me", "telegram.dog"}));
    QCOMPARE(coreRefusal(s.cloudAppOptions), QStringLiteral("invalid-argument"));
  }

  // Copied unchanged, the example configures nothing either.
  void exampleAsShippedConfiguresNothing() {
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_SETTINGS_EXAMPLE), m_file));
    const Settings s = loadSettings();
    QVERIFY(s.studioApiBaseUrl.isEmpty());
    QCOMPARE(coreRefusal(s.cloudAppOptions), QStringLiteral("invalid-argument"));
  }

  // Each key the example lists is one the console reads, and filling them all
  // in configures every setting of the project.
  void exampleFilledInNamesEverySetting() {
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_SETTINGS_EXAMPLE), m_file));
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
    const QMap<QString, QString> known = byFileKey(loadSettings());
    {
      QSettings file(m_file, QSettings::IniFormat);
      const QStringList listed = file.allKeys();
      for (const QString& key : listed) QVERIFY2(known.contains(key), qPrintable(key + " is read by nothing"));
      for (const QString& key : known.keys()) QVERIFY2(listed.contains(key), qPrintable(key + " is not in the example"));
      file.setValue(QStringLiteral("studio/apiBaseUrl"), QStringLiteral("https://studio.example.com/api/studio/"));
      file.setValue(QStringLiteral("studio/ownerAccountEmail"), QStringLiteral("owner@example.com"));
      for (const QString& key : listed) {
        if (key.startsWith(QLatin1String("cloud/"))) file.setValue(key, QStringLiteral("value-of-") + key.mid(6));
      }
    }
    const Settings s = loadSettings();
    QCOMPARE(s.studioApiBaseUrl, QStringLiteral("https://studio.example.com/api/studio"));
    QCOMPARE(s.ownerAccountEmail, QStringLiteral("owner@example.com"));
    QCOMPARE(s.cloudAppOptions.apiKey, QStringLiteral("value-of-apiKey"));
    QCOMPARE(s.cloudAppOptions.appId, QStringLiteral("value-of-appId"));
    QCOMPARE(s.cloudAppOptions.messagingSenderId, QStringLiteral("value-of-messagingSenderId"));
    QCOMPARE(s.cloudAppOptions.projectId, QStringLiteral("value-of-projectId"));
    QCOMPARE(s.cloudAppOptions.authDomain, QStringLiteral("value-of-authDomain"));
    QCOMPARE(s.cloudAppOptions.storageBucket, QStringLiteral("value-of-storageBucket"));
    QCOMPARE(coreRefusal(s.cloudAppOptions), QString());
  }
};

QTEST_GUILESS_MAIN(WindowsDefaultsTest)
#include "tst_windowsdefaults.moc"
