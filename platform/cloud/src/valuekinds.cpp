/*
 * Builds and reads document references, geo points and seconds-plus-nanoseconds time stamps as
 * binary values tagged with a subtype. A reference stores the bytes of its resource name. A geo
 * point stores the bit patterns of two doubles as sixteen big-endian bytes, and each reader checks
 * the subtype (and the size, for geo points) before decoding.
 */
#include "cloud/valuekinds.h"

#include <bit>
#include <limits>
#include <vector>

namespace cloud {

namespace {

bool hasSubtype(const Value& value, std::uint64_t subtype) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == subtype;
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t bits) {
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>((bits >> shift) & 0xffu));
}

std::uint64_t bigEndianAt(const std::vector<std::uint8_t>& bytes, size_t at) {
  std::uint64_t bits = 0;
  // The caller must ensure bytes holds at least at + 8 entries; geoPointOf relies on isGeoPoint
  // requiring exactly 16.
  for (size_t i = at; i < at + 8; ++i) bits = (bits << 8) | bytes[i];
  return bits;
}

}  // namespace

Value documentReference(std::string_view resourceName) {
  return Value::binary(std::vector<std::uint8_t>(resourceName.begin(), resourceName.end()), kReferenceSubtype);
}

bool isDocumentReference(const Value& value) { return hasSubtype(value, kReferenceSubtype); }

std::optional<std::string> referenceNameOf(const Value& value) {
  if (!isDocumentReference(value)) return std::nullopt;
  const auto& bytes = value.get_binary();
  // The bytes are returned as they are, with no check that they form valid UTF-8.
  return std::string(bytes.begin(), bytes.end());
}

std::optional<QString> referencePathOf(const Value& value) {
  const std::optional<std::string> name = referenceNameOf(value);
  if (!name) return std::nullopt;
  static const std::string kDocuments = "/documents/";
  const size_t at = name->find(kDocuments);
  // This cuts after the first "/documents/". For example,
  // "projects/p/databases/d/documents/users/a" gives "users/a", and a name without that marker is
  // returned whole.
  return QString::fromStdString(at == std::string::npos ? *name : name->substr(at + kDocuments.size()));
}

Value geoPointValue(double latitude, double longitude) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(16);
  // The bit cast keeps the exact bits, including NaN payloads and negative zero, so geoPointOf
  // returns the same doubles.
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

Value timestampFromSecondsAndNanos(std::int64_t seconds, std::int32_t nanos) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Room for any fraction an int32 of nanoseconds holds.
  constexpr std::int64_t kRoom = std::numeric_limits<std::int32_t>::max() / 1000 + 1;
  // kRoom is 2147484 µs, above the largest nanos / 1000 (2147483). Seconds inside both bounds
  // therefore keep seconds * 1000000 + nanos / 1000 within int64, and seconds outside them
  // saturate.
  if (seconds > (kMax - kRoom) / 1000000) return timestampFromMicros(kMax);
  if (seconds < (kMin + kRoom) / 1000000) return timestampFromMicros(kMin);
  // Integer division truncates toward zero, so -1500 nanos adds -1 µs and 1999 nanos adds 1 µs.
  return timestampFromMicros(seconds * 1000000 + nanos / 1000);
}

}  // namespace cloud
