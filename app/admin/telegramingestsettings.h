#pragma once
// The service-wide Telegram ingest settings: the document app_settings/telegram
// (ingest server URL, media cache URL, bot token, API id and hash, string
// session), the form's validators, the stored-to-form and form-to-stored
// conversions, and the ingest server's health check.
//
// The bot token, API hash and session string are secrets of the service: this
// code never writes them to a log or to standard output.

#include <chrono>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

inline constexpr const char* kTelegramSettingsPath = "app_settings/telegram";
inline constexpr std::chrono::milliseconds kIngestHealthTimeout{12000};

// The six texts of the form, in the form's order.
struct TelegramSettingsTexts {
  QString ingestBaseUrl;
  QString mediaCacheBaseUrl;
  QString botToken;
  QString apiId;
  QString apiHash;
  QString sessionString;

  bool operator==(const TelegramSettingsTexts&) const = default;
};

// None for an empty text or a complete http(s) URL without user information,
// query or fragment; otherwise "Enter an http:// or https:// server URL
// without credentials, query, or fragment.".
std::optional<QString> validateServerUrl(const QString& text);

// None for a blank text or a positive integer; otherwise "Enter a positive API ID.".
std::optional<QString> validateApiId(const QString& text);

// The form's texts from the stored document's fields (an empty object when
// the document does not exist): each field's text form, empty when missing;
// the bot token falls back on the older `telegramBotToken`.
TelegramSettingsTexts telegramSettingsFormTexts(const Value& stored);

// The merge write of a save, in field order: the five texts trimmed, `apiId`
// as an integer when it reads as one (else the trimmed text), `updatedAt` =
// server time, `updatedBy` = `email`.
Value telegramSettingsFields(const TelegramSettingsTexts& texts, const QString& email);

// The health check's address: normalizeBaseUrl(base) + "/health".
QUrl ingestHealthUrl(const QString& base);

// GET <base>/health without Authorization or any header of our own, 12 s:
// true only for status 200 with a JSON object whose `ok` is true. Never throws.
QCoro::Task<bool> checkIngestServerHealth(QString base,
                                          std::chrono::milliseconds timeout = kIngestHealthTimeout);

// An example media-cache address for the field's hint, on a host under the
// operator's own domain (the studio back-end's domain).
QString mediaCacheUrlHint();

// Texts of the panel.
QString telegramSettingsLoadFailedText();
QString ingestServerUrlMissingText();   // "Enter the Telegram server URL to test it."
QString ingestServerReachableText();    // "Server is reachable. ..."
QString ingestServerUnreachableText();  // "Cannot reach this Telegram server. ..."
QString telegramSettingsSavedText();    // "Global Telethon settings saved"
QString telegramSettingsSaveFailedText(const QString& errorText);  // "Settings save failed: " + text

}  // namespace velmora
