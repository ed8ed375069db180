/*
 * Derives what an account card shows from one account document's fields. accountStatus checks
 * blocked before premium. Premium rests on isPremiumAccount, which needs both a microsecond time
 * stamp and a readable expiry. The details line reuses accountExpiry, so it shows the expiry even
 * for a blocked account or one whose expiry has passed.
 */
#include "useraccount.h"

#include <QtCore/QStringList>

#include "core/valuetext.h"
#include "daykey.h"
#include "devicevalues.h"

namespace velmora {

bool isBlockedAccount(const cloud::Value& data) {
  const Value& disabled = valueAt(data, "disabled");
  return disabled.is_boolean() && disabled.get<bool>();
}

std::optional<QDateTime> accountExpiry(const cloud::Value& data) {
  return toDateTimeOrNull(valueAt(data, "licenseExpiresAt"));
}

bool isPremiumAccount(const cloud::Value& data, const QDateTime& now) {
  // The stored time stamp keeps microseconds, which a QDateTime drops.
  const std::optional<std::int64_t> micros = cloud::timestampMicrosOf(valueAt(data, "licenseExpiresAt"));
  // Both reads must succeed: a stored value that yields microseconds but no QDateTime still counts
  // as not premium.
  if (!micros || !accountExpiry(data)) return false;
  // now carries only milliseconds, so it is scaled up. For example, 1,700,000,000,000 ms becomes
  // 1,700,000,000,000,000 µs, and an expiry 500 µs later still counts as premium.
  const qint64 nowMicros = now.toMSecsSinceEpoch() * 1000;
  return *micros > nowMicros;
}

UserAccountStatus accountStatus(const cloud::Value& data, const QDateTime& now) {
  // Blocked wins over any expiry, so a blocked account with a future expiry shows Blocked.
  if (isBlockedAccount(data)) return UserAccountStatus::blocked;
  return isPremiumAccount(data, now) ? UserAccountStatus::premium : UserAccountStatus::free;
}

QString accountBadgeText(UserAccountStatus status) {
  switch (status) {
    case UserAccountStatus::blocked: return QStringLiteral("Blocked");
    case UserAccountStatus::premium: return QStringLiteral("Premium");
    case UserAccountStatus::free: break;
  }
  return QStringLiteral("Free");
}

QString accountDisplayName(const QString& accountId, const cloud::Value& data) {
  const QString name = textForm(valueAt(data, "displayName"));
  if (!name.isEmpty()) return name;
  const QString phone = textForm(valueAt(data, "phone"));
  if (!phone.isEmpty()) return phone;
  // The last fallback is a shortened id: a 28-character id shows only its first 10 characters.
  return accountId.left(10);
}

QString accountDetailsLine(const QString& accountId, const cloud::Value& data, const QTimeZone& zone) {
  QStringList parts;
  const QString phone = textForm(valueAt(data, "phone"));
  if (!phone.isEmpty()) parts.append(phone);
  parts.append(QStringLiteral("Account ") + accountId.left(12));
  if (const std::optional<QDateTime> expiry = accountExpiry(data)) {
    parts.append(QStringLiteral("Premium until ") + formatDayKey(*expiry, zone));
  }
  // With no phone and no expiry, the line holds only the account part and no separator.
  return parts.join(QStringLiteral(" \u2022 "));
}

}  // namespace velmora
