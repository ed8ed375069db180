#include "cloud/value.h"

#include <bit>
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
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t bits) {
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xffu));
}

std::uint64_t bigEndianAt(const std::vector<std::uint8_t>& bytes, size_t at) {
  std::uint64_t bits = 0;
  for (size_t i = at; i < at + 8; ++i) bits = (bits << 8) | bytes[i];
  return bits;
}

}  // namespace

Value serverTimestamp() { return Value::binary({}, kServerTimestampSubtype); }

bool isServerTimestamp(const Value& value) { return hasSubtype(value, kServerTimestampSubtype); }

Value timestampFromMicros(std::int64_t microsSinceEpoch) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(8);
  appendBigEndian(bytes, static_cast<std::uint64_t>(microsSinceEpoch));
  return Value::binary(std::move(bytes), kTimestampSubtype);
}

Value timestampFromSecondsAndNanos(std::int64_t seconds, std::int32_t nanos) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Nanoseconds round towards zero, as a time stamp's text drops digits.
  const std::int64_t fraction = nanos / 1000;
  // Room for any fraction an int32 of nanoseconds holds.
  constexpr std::int64_t kRoom = std::numeric_limits<std::int32_t>::max() / 1000 + 1;
  if (seconds > (kMax - kRoom) / 1000000) return timestampFromMicros(kMax);
  if (seconds < (kMin + kRoom) / 1000000) return timestampFromMicros(kMin);
  return timestampFromMicros(seconds * 1000000 + fraction);
}

Value documentReference(std::string_view resourceName) {
  return Value::binary(std::vector<std::uint8_t>(resourceName.begin(), resourceName.end()), kReferenceSubtype);
}

bool isDocumentReference(const Value& value) { return hasSubtype(value, kReferenceSubtype); }

std::optional<std::string> referenceNameOf(const Value& value) {
  if (!isDocumentReference(value)) return std::nullopt;
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

std::optional<QString> referencePathOf(const Value& value) {
  const std::optional<std::string> name = referenceNameOf(value);
  if (!name) return std::nullopt;
  static const std::string kDocuments = "/documents/";
  const size_t at = name->find(kDocuments);
  return QString::fromStdString(at == std::string::npos ? *name : name->substr(at + kDocuments.size()));
}

Value geoPointValue(double latitude, double longitude) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(16);
  appendBigEndian(bytes, std::bit_cast<std::uint64_t>(latitude));
  appendBigEndian(bytes, std::bit_cast<std::uint64_t>(longitude));
  return Value::binary(std::move(bytes), kGeoPointSubtype);
}

bool isGeoPoint(const Value& value) { return hasSubtype(value, kGeoPointSubtype) && value.get_binary().size() == 16; }

std::optional<GeoPoint> geoPointOf(const Value& value) {
  if (!isGeoPoint(value)) return std::nullopt;
  const auto& bytes = value.get_binary();
  return GeoPoint{std::bit_cast<double>(bigEndianAt(bytes, 0)), std::bit_cast<double>(bigEndianAt(bytes, 8))};
}

Value timestampValue(const QDateTime& utc) {
  // Saturated instead of overflowing for date-times beyond the 64-bit
  // microsecond range; the database refuses such a time stamp when written.
  const qint64 millis = utc.toMSecsSinceEpoch();
  constexpr qint64 limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (millis > limit) return timestampFromMicros(std::numeric_limits<std::int64_t>::max());
  if (millis < -limit) return timestampFromMicros(std::numeric_limits<std::int64_t>::min());
  return timestampFromMicros(static_cast<std::int64_t>(millis) * 1000);
}

bool isTimestamp(const Value& value) {
  return hasSubtype(value, kTimestampSubtype) && value.get_binary().size() == 8;
}

std::optional<std::int64_t> timestampMicrosOf(const Value& value) {
  if (!isTimestamp(value)) return std::nullopt;
  return static_cast<std::int64_t>(bigEndianAt(value.get_binary(), 0));
}

std::optional<QDateTime> timestampOf(const Value& value) {
  const auto micros = timestampMicrosOf(value);
  if (!micros) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), QTimeZone::utc());
}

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
