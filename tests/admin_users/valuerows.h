#pragma once
// Stored values as test-table cells, written as JSON. A time stamp is
// {"__cloud_type__": "timestamp", "micros": N} and the server-time marker
// {"__cloud_type__": "serverTimestamp"}, as the database client holds them.

#include <optional>

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include "cloud/value.h"

Q_DECLARE_METATYPE(cloud::Value)
Q_DECLARE_METATYPE(std::optional<cloud::Value>)

namespace userstest {

inline cloud::Value json(const char* text) { return cloud::Value::parse(text); }

inline QString dump(const cloud::Value& value) { return QString::fromStdString(value.dump()); }

// A time stamp value `seconds` after 1970-01-01 UTC.
inline cloud::Value stamp(qint64 micros) { return cloud::timestampFromMicros(micros); }

}  // namespace userstest
