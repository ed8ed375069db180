#pragma once
// The value model shared by the database client and the application: JSON-like
// values whose maps keep their key order and whose integers stay apart from
// doubles (nlohmann::ordered_json). Two database-only kinds ride on tagged
// objects that never occur in stored data: a time stamp and the server-time
// marker of a write.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace cloud {

using Value = nlohmann::ordered_json;

inline constexpr const char* kTypeTag = "__cloud_type__";

// Marker that asks the database to store the time of the write.
Value serverTimestamp();
bool isServerTimestamp(const Value& value);

// A database time stamp (UTC, microsecond precision), held as
// {"__cloud_type__": "timestamp", "micros": <microseconds since 1970-01-01 UTC>}.
Value timestampValue(const QDateTime& utc);
Value timestampFromMicros(std::int64_t microsSinceEpoch);
bool isTimestamp(const Value& value);
// The time stamp as a UTC date-time (millisecond precision, rounded down);
// none for any other value.
std::optional<QDateTime> timestampOf(const Value& value);
// The time stamp in microseconds since 1970-01-01 UTC; none for any other value.
std::optional<std::int64_t> timestampMicrosOf(const Value& value);

// Conversions between the value model and Qt text.
inline std::string toStd(const QString& text) { return text.toStdString(); }
inline QString toQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace cloud
