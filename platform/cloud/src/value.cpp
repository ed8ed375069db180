/*
 * Encodes server-timestamp markers and time stamps as binary values tagged with a subtype. A time
 * stamp is eight big-endian bytes holding signed microseconds since the epoch. It is built from
 * raw microseconds or from a QDateTime (saturated at the 64-bit range), and read back as
 * microseconds or as a UTC QDateTime. A separate scan tells whether JSON text nests brackets
 * deeper than a limit without parsing it.
 */
#include "cloud/value.h"

#include <limits>
#include <vector>

#include <QtCore/QTimeZone>

namespace cloud {

namespace {

bool hasSubtype(const Value& value, std::uint64_t subtype) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == subtype;
}

// Floor division, so that times before 1970 keep a non-negative remainder.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Example: a = -1500, b = 1000 gives q = -1 with remainder -500 and opposite signs, so the
  // result is -2.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// An empty payload carries only the subtype; isServerTimestamp checks nothing but the subtype, so
// any payload with it counts.
Value serverTimestamp() { return Value::binary({}, kServerTimestampSubtype); }

bool isServerTimestamp(const Value& value) { return hasSubtype(value, kServerTimestampSubtype); }

Value timestampFromMicros(std::int64_t microsSinceEpoch) {
  // The unsigned cast keeps the two's-complement bits, and the loop fills index 7 first with the
  // lowest byte. For example, 1 becomes seven zero bytes, then 0x01.
  auto bits = static_cast<std::uint64_t>(microsSinceEpoch);
  std::vector<std::uint8_t> bytes(8);
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(bits & 0xffu);
    bits >>= 8;
  }
  return Value::binary(std::move(bytes), kTimestampSubtype);
}

Value timestampValue(const QDateTime& utc) {
  // Saturated instead of overflowing for date-times beyond the 64-bit
  // microsecond range; the database refuses such a time stamp when written.
  const qint64 millis = utc.toMSecsSinceEpoch();
  // Any millisecond count within ±limit can be multiplied by 1000 without overflowing int64.
  constexpr qint64 limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (millis > limit) return timestampFromMicros(std::numeric_limits<std::int64_t>::max());
  if (millis < -limit) return timestampFromMicros(std::numeric_limits<std::int64_t>::min());
  return timestampFromMicros(static_cast<std::int64_t>(millis) * 1000);
}

bool isTimestamp(const Value& value) {
  // The size check lets timestampMicrosOf read exactly eight bytes.
  return hasSubtype(value, kTimestampSubtype) && value.get_binary().size() == 8;
}

std::optional<std::int64_t> timestampMicrosOf(const Value& value) {
  if (!isTimestamp(value)) return std::nullopt;
  std::uint64_t bits = 0;
  // This rebuilds the big-endian bits, and the signed cast below restores negative values.
  for (const std::uint8_t byte : value.get_binary()) bits = (bits << 8) | byte;
  return static_cast<std::int64_t>(bits);
}

std::optional<QDateTime> timestampOf(const Value& value) {
  const auto micros = timestampMicrosOf(value);
  if (!micros) return std::nullopt;
  // Flooring makes -1 microsecond become -1 ms rather than 0, so times before 1970 are not rounded
  // forward.
  return QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), QTimeZone::utc());
}

// Counts only brackets outside strings and returns true as soon as the depth passes maxDepth. For
// example, "[[1]]" with maxDepth 1 is true at the second '['. A backslash hides the next
// character, so \" does not end a string, and stray closers never push the depth below zero.
// Malformed text is only measured, never rejected.
bool jsonTextNestsDeeperThan(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace cloud
