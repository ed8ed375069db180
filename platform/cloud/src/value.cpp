#include "cloud/value.h"

#include <QtCore/QTimeZone>

namespace cloud {

namespace {

constexpr const char* kServerTimestampType = "serverTimestamp";
constexpr const char* kTimestampType = "timestamp";
constexpr const char* kMicrosKey = "micros";

bool hasTypeTag(const Value& value, const char* type) {
  if (!value.is_object()) return false;
  const auto it = value.find(kTypeTag);
  return it != value.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// Floor division, so that times before 1970 keep a non-negative remainder.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Value serverTimestamp() {
  Value marker = Value::object();
  marker[kTypeTag] = kServerTimestampType;
  return marker;
}

bool isServerTimestamp(const Value& value) { return hasTypeTag(value, kServerTimestampType); }

Value timestampFromMicros(std::int64_t microsSinceEpoch) {
  Value stamp = Value::object();
  stamp[kTypeTag] = kTimestampType;
  stamp[kMicrosKey] = microsSinceEpoch;
  return stamp;
}

Value timestampValue(const QDateTime& utc) {
  return timestampFromMicros(static_cast<std::int64_t>(utc.toMSecsSinceEpoch()) * 1000);
}

bool isTimestamp(const Value& value) {
  if (!hasTypeTag(value, kTimestampType)) return false;
  const auto it = value.find(kMicrosKey);
  return it != value.end() && it->is_number_integer();
}

std::optional<std::int64_t> timestampMicrosOf(const Value& value) {
  if (!isTimestamp(value)) return std::nullopt;
  return value.at(kMicrosKey).get<std::int64_t>();
}

std::optional<QDateTime> timestampOf(const Value& value) {
  const auto micros = timestampMicrosOf(value);
  if (!micros) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), QTimeZone::utc());
}

}  // namespace cloud
