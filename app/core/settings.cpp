/*
 * Builds Settings in layers: compiled-in defaults, then the INI file, then the environment,
 * followed by normalising. settings() caches the first load in a function-local optional.
 * overrideSettings assigns into that same optional, so later calls, and references already handed
 * out, read the replacement.
 */
#include "settings.h"

#include <memory>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace velmora {

namespace {

std::optional<Settings>& cached() {
  static std::optional<Settings> value;
  return value;
}

QString settingsFilePath() {
  // VELMORA_SETTINGS_FILE takes precedence over the default path. Without it and without a
  // QCoreApplication, the path is empty and no file is read.
  const QString fromEnv = qEnvironmentVariable("VELMORA_SETTINGS_FILE");
  if (!fromEnv.isEmpty())
    return fromEnv;
  if (!QCoreApplication::instance())
    return {};
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmora.ini"));
}

// Applies one setting: the file's value, then the environment's, each only when present.
void apply(QString& target, const QSettings* file, const char* key, const char* envName) {
  // The environment is read after the file, so it wins. A variable that is set but empty still
  // overrides; for example, VELMORA_OWNER_ACCOUNT_EMAIL= gives an empty owner email.
  if (file && file->contains(QLatin1String(key)))
    target = file->value(QLatin1String(key)).toString();
  if (qEnvironmentVariableIsSet(envName))
    target = qEnvironmentVariable(envName);
}

QStringList splitHosts(const QString& text) {
  QStringList hosts;
  // For example, " T.me, ,telegram.ME" gives [t.me, telegram.me]: the blank middle part trims to
  // empty and is dropped.
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString host = part.trimmed().toLower();
    if (!host.isEmpty())
      hosts.append(host);
  }
  return hosts;
}

}  // namespace

Settings loadSettings() {
  Settings s;
  s.studioApiBaseUrl = QStringLiteral(VELMORA_DEFAULT_STUDIO_API_BASE_URL);
  s.ownerAccountEmail = QStringLiteral(VELMORA_DEFAULT_OWNER_ACCOUNT_EMAIL);
  s.cloudAppOptions.apiKey = QStringLiteral(VELMORA_DEFAULT_CLOUD_API_KEY);
  s.cloudAppOptions.appId = QStringLiteral(VELMORA_DEFAULT_CLOUD_APP_ID);
  s.cloudAppOptions.messagingSenderId = QStringLiteral(VELMORA_DEFAULT_CLOUD_MESSAGING_SENDER_ID);
  s.cloudAppOptions.projectId = QStringLiteral(VELMORA_DEFAULT_CLOUD_PROJECT_ID);
  s.cloudAppOptions.authDomain = QStringLiteral(VELMORA_DEFAULT_CLOUD_AUTH_DOMAIN);
  s.cloudAppOptions.storageBucket = QStringLiteral(VELMORA_DEFAULT_CLOUD_STORAGE_BUCKET);
  QString hosts = QStringLiteral("t.me,telegram.me,telegram.dog");
  s.telegramServiceDomain = QStringLiteral("telegram.org");

  std::unique_ptr<QSettings> file;
  const QString path = settingsFilePath();
  // A missing file is not created. f then stays null, and apply takes values only from the
  // environment.
  if (!path.isEmpty() && QFileInfo::exists(path))
    file = std::make_unique<QSettings>(path, QSettings::IniFormat);
  const QSettings* f = file.get();

  apply(s.studioApiBaseUrl, f, "studio/apiBaseUrl", "VELMORA_STUDIO_API_BASE_URL");
  apply(s.ownerAccountEmail, f, "studio/ownerAccountEmail", "VELMORA_OWNER_ACCOUNT_EMAIL");
  apply(s.cloudAppOptions.apiKey, f, "cloud/apiKey", "VELMORA_CLOUD_API_KEY");
  apply(s.cloudAppOptions.appId, f, "cloud/appId", "VELMORA_CLOUD_APP_ID");
  apply(s.cloudAppOptions.messagingSenderId, f, "cloud/messagingSenderId", "VELMORA_CLOUD_MESSAGING_SENDER_ID");
  apply(s.cloudAppOptions.projectId, f, "cloud/projectId", "VELMORA_CLOUD_PROJECT_ID");
  apply(s.cloudAppOptions.authDomain, f, "cloud/authDomain", "VELMORA_CLOUD_AUTH_DOMAIN");
  apply(s.cloudAppOptions.storageBucket, f, "cloud/storageBucket", "VELMORA_CLOUD_STORAGE_BUCKET");
  apply(hosts, f, "telegram/postLinkHosts", "VELMORA_TELEGRAM_POST_LINK_HOSTS");
  apply(s.telegramServiceDomain, f, "telegram/serviceDomain", "VELMORA_TELEGRAM_SERVICE_DOMAIN");

  // The base URL is joined with paths that begin with "/".
  s.studioApiBaseUrl = s.studioApiBaseUrl.trimmed();
  // Removes every trailing slash; for example, " x/api/studio// " becomes "x/api/studio".
  while (s.studioApiBaseUrl.endsWith(QLatin1Char('/')))
    s.studioApiBaseUrl.chop(1);
  s.ownerAccountEmail = s.ownerAccountEmail.trimmed().toLower();
  s.telegramPostLinkHosts = splitHosts(hosts);
  // An override that yields no host, such as " , ", falls back to the three built-in hosts instead
  // of leaving the list empty.
  if (s.telegramPostLinkHosts.isEmpty())
    s.telegramPostLinkHosts = splitHosts(QStringLiteral("t.me,telegram.me,telegram.dog"));
  s.telegramServiceDomain = s.telegramServiceDomain.trimmed().toLower();
  return s;
}

const Settings& settings() {
  std::optional<Settings>& value = cached();
  if (!value)
    value = loadSettings();
  return *value;
}

void overrideSettings(const Settings& replacement) { cached() = replacement; }

}  // namespace velmora
