#pragma once
// What an account card shows, computed from one `telegram_accounts` document:
// blocked (`disabled` is the boolean true, nothing else), the premium expiry
// (`licenseExpiresAt` as a time stamp), premium (an expiry strictly later
// than now), the display name, the status badge and the details line.

#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include "cloud/value.h"

namespace velmora {

enum class UserAccountStatus { free, premium, blocked };

bool isBlockedAccount(const cloud::Value& data);
std::optional<QDateTime> accountExpiry(const cloud::Value& data);
// Compared at microsecond precision; an expiry equal to now is not premium.
bool isPremiumAccount(const cloud::Value& data, const QDateTime& now);
UserAccountStatus accountStatus(const cloud::Value& data, const QDateTime& now);
// "Blocked", "Premium" or "Free".
QString accountBadgeText(UserAccountStatus status);

// The text form of `displayName`, else of `phone`, else the first 10
// characters of the id; never trimmed.
QString accountDisplayName(const QString& accountId, const cloud::Value& data);

// The phone (when not empty), "Account " + the first 12 characters of the id,
// and "Premium until <day>" whenever an expiry exists, joined with " • ".
QString accountDetailsLine(const QString& accountId, const cloud::Value& data,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace velmora
