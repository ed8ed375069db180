#pragma once
// The value model shared by the database client and the application: JSON-like
// values whose maps keep their key order and whose integers stay apart from
// doubles (nlohmann::ordered_json). Two database-only kinds ride on binary
// values with a subtype of their own, which JSON text never produces: a time
// stamp and the server-time marker of a write. Every map, whatever its keys,
// is plain user data.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace cloud {

using Value = nlohmann::ordered_json;

// Subtypes of the binary values that carry the two database-only kinds. Bytes
// read from the database are binary values without a subtype.
inline constexpr std::uint64_t kTimestampSubtype = 0x7473;        // "ts"
inline constexpr std::uint64_t kServerTimestampSubtype = 0x7374;  // "st"

// Marker that asks the database to store the time of the write.
Value serverTimestamp();
bool isServerTimestamp(const Value& value);

// A database time stamp (UTC, microsecond precision), held as a binary value
// of subtype kTimestampSubtype: the microseconds since 1970-01-01 UTC as eight
// bytes, most significant first.
Value timestampValue(const QDateTime& utc);
Value timestampFromMicros(std::int64_t microsSinceEpoch);
bool isTimestamp(const Value& value);
// The time stamp as a UTC date-time (millisecond precision, rounded down);
// none for any other value.
std::optional<QDateTime> timestampOf(const Value& value);
// The time stamp in microseconds since 1970-01-01 UTC; none for any other value.
std::optional<std::int64_t> timestampMicrosOf(const Value& value);

// True when the JSON text opens more than `maxDepth` arrays and objects at
// once. Brackets inside strings do not count; the text need not be valid JSON
// (the parser judges that afterwards). Lets a reader refuse input whose value
// would be too deep to copy or print before the parser builds anything.
bool jsonTextNestsDeeperThan(std::string_view text, int maxDepth);

// Conversions between the value model and Qt text.
inline std::string toStd(const QString& text) { return text.toStdString(); }
inline QString toQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace cloud
