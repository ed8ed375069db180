#pragma once
// The filter of the users list, a text key: "all", "free", "premium" or
// "blocked". It is applied on the client to the documents of one query.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include "cloud/value.h"

namespace velmora {

using UserFilter = QString;

struct UserFilterChip {
  UserFilter key;
  QString label;
};

// "All users", "Free users", "Premium users", "Blocked users", in this order.
const QList<UserFilterChip>& userFilterChips();

// Whether the account belongs to the filter: "all" every account, "blocked"
// the blocked ones, "premium" premium and not blocked, "free" neither premium
// nor blocked; an unknown key keeps every account. `now` is the moment the
// premium test compares the expiry with.
bool matchesUserFilter(const UserFilter& filter, const cloud::Value& data,
                       const QDateTime& now = QDateTime::currentDateTime());

}  // namespace velmora
