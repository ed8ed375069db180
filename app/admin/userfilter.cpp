/*
 * Maps filter chip keys to tests on an account's status for the user list.
 */
#include "userfilter.h"

#include "useraccount.h"

namespace velmora {

const QList<UserFilterChip>& userFilterChips() {
  static const QList<UserFilterChip> chips{
      {QStringLiteral("all"), QStringLiteral("All users")},
      {QStringLiteral("free"), QStringLiteral("Free users")},
      {QStringLiteral("premium"), QStringLiteral("Premium users")},
      {QStringLiteral("blocked"), QStringLiteral("Blocked users")},
  };
  return chips;
}

bool matchesUserFilter(const UserFilter& filter, const cloud::Value& data, const QDateTime& now) {
  if (filter == u"all") return true;
  if (filter == u"blocked") return isBlockedAccount(data);
  const bool premium = isPremiumAccount(data, now);
  // Blocked accounts are excluded from premium and free, so each account matches exactly one of
  // the three status chips.
  if (filter == u"premium") return premium && !isBlockedAccount(data);
  if (filter == u"free") return !premium && !isBlockedAccount(data);
  // An unknown key filters nothing out, just like "all".
  return true;
}

}  // namespace velmora
