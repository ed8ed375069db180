/*
 * Converts between the stored Telegram settings document and the form's six texts, validates the
 * URL and API ID fields, builds and runs the ingest server's health check, and supplies the
 * panel's fixed messages. Stored values reach the form through telegramSettingsFormTexts. The form
 * goes back through telegramSettingsFields, with a server timestamp and the editor's email added.
 * URL validation and the health URL both use parseWebUrl, so an address the form accepts is the
 * one the request is sent to.
 */
#include "telegramingestsettings.h"

#include "errors.h"
#include "httpclient.h"
#include "settings.h"
#include "telegramlinks.h"
#include "uri.h"
#include "weburl.h"
#include "valuetext.h"

namespace velmora {

std::optional<QString> validateServerUrl(const QString& text) {
  const QString trimmed = text.trimmed();
  // A blank field passes; only a filled field is checked.
  if (trimmed.isEmpty()) return std::nullopt;
  // The parse the health check's request is made with decides.
  const std::optional<QUrl> url = parseWebUrl(trimmed);
  if (!url || url->hasQuery() || url->hasFragment())
    return QStringLiteral("Enter an http:// or https:// server URL without credentials, query, or fragment.");
  return std::nullopt;
}

std::optional<QString> validateApiId(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // A text that does not read as an integer counts as 0, so "abc", "0" and "-3" all get the
  // message.
  if (readInteger(trimmed).value_or(0) < 1) return QStringLiteral("Enter a positive API ID.");
  return std::nullopt;
}

TelegramSettingsTexts telegramSettingsFormTexts(const Value& stored) {
  TelegramSettingsTexts texts;
  texts.ingestBaseUrl = textForm(valueAt(stored, "ingestBaseUrl"));
  texts.mediaCacheBaseUrl = textForm(valueAt(stored, "mediaCacheBaseUrl"));
  const Value& botToken = valueAt(stored, "botToken");
  // Only a null botToken falls back on telegramBotToken; an empty botToken string is used as it
  // is.
  texts.botToken = textForm(botToken.is_null() ? valueAt(stored, "telegramBotToken") : botToken);
  texts.apiId = textForm(valueAt(stored, "apiId"));
  texts.apiHash = textForm(valueAt(stored, "apiHash"));
  texts.sessionString = textForm(valueAt(stored, "sessionString"));
  return texts;
}

Value telegramSettingsFields(const TelegramSettingsTexts& texts, const QString& email) {
  Value fields = Value::object();
  fields["ingestBaseUrl"] = textValue(texts.ingestBaseUrl.trimmed());
  fields["mediaCacheBaseUrl"] = textValue(texts.mediaCacheBaseUrl.trimmed());
  fields["botToken"] = textValue(texts.botToken.trimmed());
  const QString apiId = texts.apiId.trimmed();
  // Example: " 12345 " is stored as the integer 12345, while "12a" stays the text "12a".
  if (const std::optional<qint64> number = readInteger(apiId)) {
    fields["apiId"] = *number;
  } else {
    fields["apiId"] = textValue(apiId);
  }
  fields["apiHash"] = textValue(texts.apiHash.trimmed());
  fields["sessionString"] = textValue(texts.sessionString.trimmed());
  fields["updatedAt"] = cloud::serverTimestamp();
  fields["updatedBy"] = textValue(email);
  return fields;
}

QUrl ingestHealthUrl(const QString& base) {
  // The parse that checked the typed URL; an address it refuses is no
  // request (the check then fails as unreachable).
  return parseWebUrl(normalizeBaseUrl(base) + QStringLiteral("/health")).value_or(QUrl());
}

// The base is taken by value, so the coroutine frame keeps it alive across the suspension.
QCoro::Task<bool> checkIngestServerHealth(QString base, std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = "GET";
  request.url = ingestHealthUrl(base);
  request.timeout = timeout;
  try {
    auto reading = HttpClient::sendOnce(std::move(request));
    const HttpResponse response = co_await std::move(reading);
    if (response.status != 200) co_return false;
    // The address is typed by the operator: the reply is outside input.
    const Value reply = parseJsonWithinNestingLimit(response.body.toStdString());
    if (!reply.is_object()) co_return false;
    const Value& ok = valueAt(reply, "ok");
    co_return ok.is_boolean() && ok.get<bool>();
  } catch (...) {
    co_return false;
  }
}

QString mediaCacheUrlHint() {
  // The media cache sits under the operator's own domain, the one the studio
  // back-end is served from; without a domain name there, a neutral example.
  const QString host = QUrl(settings().studioApiBaseUrl).host().toLower();
  const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  bool numeric = true;
  for (const QString& label : labels) {
    bool isNumber = false;
    label.toInt(&isNumber);
    numeric = numeric && isNumber;
  }
  // A host made only of numeric labels (an IPv4 address), one containing a colon, or a single
  // label such as localhost gets the neutral example instead.
  if (labels.size() >= 2 && !numeric && !host.contains(QLatin1Char(':')))
    return QStringLiteral("https://media.%1.%2").arg(labels.at(labels.size() - 2), labels.last());
  return QStringLiteral("https://media.example.com");
}

QString telegramSettingsLoadFailedText() {
  return QStringLiteral(
      "Unable to load Telegram settings. Check your connection and administrator access, then reopen Settings.");
}

QString ingestServerUrlMissingText() { return QStringLiteral("Enter the Telegram server URL to test it."); }

QString ingestServerReachableText() {
  return QStringLiteral("Server is reachable. Save the settings, then add a Telegram post to verify channel access.");
}

QString ingestServerUnreachableText() {
  return QStringLiteral("Cannot reach this Telegram server. Check that it is running and its URL is current.");
}

QString telegramSettingsSavedText() { return QStringLiteral("Global Telethon settings saved"); }

QString telegramSettingsSaveFailedText(const QString& errorText) {
  return QStringLiteral("Settings save failed: ") + errorText;
}

}  // namespace velmora
