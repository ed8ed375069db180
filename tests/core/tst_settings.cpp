// Deployment settings: compiled-in defaults, then the settings file, then the
// environment.

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "settings.h"
#include "settingsvariables.h"

using namespace velmora;

// Checks that loadSettings() layers its sources: compiled-in defaults, then keys from the file
// named by VELMORA_SETTINGS_FILE, then environment variables. init() unsets every variable in
// kSettingsVariables, deletes the file and points VELMORA_SETTINGS_FILE at it, so each case starts
// from defaults alone. writeFile() supplies a file before a case calls loadSettings(). The
// expected values show the normalisation applied: emails are trimmed and lower-cased, host lists
// are split on commas, trimmed and lower-cased, and a trailing slash is dropped from the base URL.
class SettingsTest final : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_file;

  // QVERIFY here only returns from writeFile on failure. Truncate discards earlier content, and
  // QFile closes the file when it goes out of scope, before loadSettings() reads it.
  void writeFile(const QByteArray& content) {
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

private Q_SLOTS:
  // Clearing every known variable first keeps values from the shell or an earlier case out of the
  // result.
  void init() {
    for (const char* name : velmora::testing::kSettingsVariables)
      qunsetenv(name);
    m_file = m_dir.filePath(QStringLiteral("velmora.ini"));
    // Removing the file means a case that writes none sees only defaults and environment.
    QFile::remove(m_file);
    qputenv("VELMORA_SETTINGS_FILE", m_file.toUtf8());
  }

  // Expected defaults come from VELMORA_EXPECTED_* build macros; the API key and app id are only
  // checked to be non-empty.
  void compiledInDefaults() {
    const Settings s = loadSettings();
    QCOMPARE(s.studioApiBaseUrl, QStringLiteral(VELMORA_EXPECTED_STUDIO_API_BASE_URL));
    QCOMPARE(s.ownerAccountEmail, QStringLiteral(VELMORA_EXPECTED_OWNER_ACCOUNT_EMAIL).toLower());
    QCOMPARE(s.cloudAppOptions.projectId, QStringLiteral(VELMORA_EXPECTED_CLOUD_PROJECT_ID));
    QVERIFY(!s.cloudAppOptions.apiKey.isEmpty());
    QVERIFY(!s.cloudAppOptions.appId.isEmpty());
    QCOMPARE(s.telegramPostLinkHosts, (QStringList{"t.me", "telegram.me", "telegram.dog"}));
    QCOMPARE(s.telegramServiceDomain, QStringLiteral("telegram.org"));
  }

  // Keys merge one by one, not section by section: authDomain keeps its default though the [cloud]
  // section exists.
  void fileOverridesDefaults() {
    writeFile("[studio]\napiBaseUrl=https://vps.example.com/api/studio\nownerAccountEmail=Owner@Example.com\n"
              "[cloud]\nprojectId=velmora-prod\napiKey=key-1\n"
              "[telegram]\npostLinkHosts=\"T.me, telegram.me ,telegram.dog\"\nserviceDomain=Telegram.ORG\n");
    const Settings s = loadSettings();
    QCOMPARE(s.studioApiBaseUrl, QStringLiteral("https://vps.example.com/api/studio"));
    QCOMPARE(s.ownerAccountEmail, QStringLiteral("owner@example.com"));
    QCOMPARE(s.cloudAppOptions.projectId, QStringLiteral("velmora-prod"));
    QCOMPARE(s.cloudAppOptions.apiKey, QStringLiteral("key-1"));
    QCOMPARE(s.cloudAppOptions.authDomain, QStringLiteral("demo-velmora.firebaseapp.com"));  // not in the file
    QCOMPARE(s.telegramPostLinkHosts, (QStringList{"t.me", "telegram.me", "telegram.dog"}));
    QCOMPARE(s.telegramServiceDomain, QStringLiteral("telegram.org"));
  }

  // Variables win key by key: appId has no variable set, so the file's value stays.
  void environmentOverridesTheFile() {
    writeFile("[studio]\napiBaseUrl=https://file.example.com/api/studio\n[cloud]\nappId=from-file\n");
    qputenv("VELMORA_STUDIO_API_BASE_URL", "http://127.0.0.1:9999/api/studio/");
    qputenv("VELMORA_OWNER_ACCOUNT_EMAIL", "  BOSS@velmora.tv ");
    qputenv("VELMORA_TELEGRAM_POST_LINK_HOSTS", "a.example,b.example");
    const Settings s = loadSettings();
    QCOMPARE(s.studioApiBaseUrl, QStringLiteral("http://127.0.0.1:9999/api/studio"));  // trailing "/" dropped
    QCOMPARE(s.ownerAccountEmail, QStringLiteral("boss@velmora.tv"));
    QCOMPARE(s.cloudAppOptions.appId, QStringLiteral("from-file"));
    QCOMPARE(s.telegramPostLinkHosts, (QStringList{"a.example", "b.example"}));
  }

  // A variable that is set but empty overrides the file with an empty value rather than falling
  // back to it.
  void emptyEnvironmentValueTurnsTheOwnerShortcutOff() {
    writeFile("[studio]\nownerAccountEmail=owner@example.com\n");
    qputenv("VELMORA_OWNER_ACCOUNT_EMAIL", "");
    QCOMPARE(loadSettings().ownerAccountEmail, QString());
  }

  void overrideReplacesTheSettingsInForce() {
    // Copying the settings in force and changing one field keeps every other field as it was.
    Settings replacement = settings();
    replacement.studioApiBaseUrl = QStringLiteral("http://127.0.0.1:1/api/studio");
    overrideSettings(replacement);
    QCOMPARE(settings().studioApiBaseUrl, QStringLiteral("http://127.0.0.1:1/api/studio"));
  }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
