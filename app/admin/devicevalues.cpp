/*
 * Converts and compares stored values. Timestamps become local date-times within ±kMaxEpochMillis,
 * and epoch milliseconds go back to timestamps within the same bound. Integers are read whether
 * stored signed or unsigned. sameStoredValue compares deeply and hands number pairs to sameNumber,
 * which compares floats, integers and mixed pairs exactly, so 5 and 5.0 match but 5 and 5.5 do
 * not.
 */
#include "devicevalues.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// This is the millisecond bound expressed in microseconds, so a timestamp can be range-checked
// before it is divided.
constexpr qint64 kMaxEpochMicros = kMaxEpochMillis * 1000;

// Floor division, so that times before 1970 round towards the past.
qint64 floorDiv(qint64 a, qint64 b) {
  const qint64 q = a / b;
  // Example: floorDiv(-1500, 1000) truncates to -1 with remainder -500; the signs differ, so the
  // result is -2.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// An integral double within the signed 64-bit range, exactly.
std::optional<qint64> integralDouble(double value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // 2^63 is exactly representable; every double below it converts exactly.
  constexpr double limit = 9223372036854775808.0;
  // -2^63 is accepted because it lies in range; 2^63 itself is rejected.
  if (value < -limit || value >= limit) return std::nullopt;
  return static_cast<qint64>(value);
}

bool sameNumber(const cloud::Value& a, const cloud::Value& b) {
  if (a.is_number_float() && b.is_number_float()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    // Unlike ==, this treats NaN as equal to NaN, so a stored NaN compares as unchanged.
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.is_number_integer() && b.is_number_integer()) {
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const std::optional<qint64> x = storedInteger(a);
      const std::optional<qint64> y = storedInteger(b);
      if (x && y) return *x == *y;
      // At least one lies beyond the signed range: equal only as the same unsigned.
      return a.is_number_unsigned() && b.is_number_unsigned() && a.get<quint64>() == b.get<quint64>();
    }
    return a.get<qint64>() == b.get<qint64>();
  }
  const cloud::Value& integer = a.is_number_integer() ? a : b;
  const cloud::Value& floating = a.is_number_integer() ? b : a;
  // A mixed pair matches only when the float is integral and equal, e.g. 3.0 and 3. A value of
  // 3.5, or a float beyond the signed 64-bit range, never matches.
  const std::optional<qint64> whole = integralDouble(floating.get<double>());
  const std::optional<qint64> exact = storedInteger(integer);
  return whole && exact && *whole == *exact;
}

}  // namespace

std::optional<QDateTime> toDateTimeOrNull(const cloud::Value& value) {
  const std::optional<std::int64_t> micros = cloud::timestampMicrosOf(value);
  // A non-timestamp or out-of-range value gives null. Flooring keeps, e.g., -1500 microseconds at
  // -2 milliseconds instead of -1.
  if (!micros || *micros < -kMaxEpochMicros || *micros > kMaxEpochMicros) return std::nullopt;
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), Qt::LocalTime);
  if (!local.isValid()) return std::nullopt;
  return local;
}

std::optional<cloud::Value> timestampFromEpochMillis(qint64 millis) {
  if (millis < -kMaxEpochMillis || millis > kMaxEpochMillis) return std::nullopt;
  return cloud::timestampFromMicros(millis * 1000);
}

std::optional<qint64> storedInteger(const cloud::Value& value) {
  if (value.is_number_unsigned()) {
    const quint64 unsignedValue = value.get<quint64>();
    // An unsigned value above the signed maximum has no signed form, so it gives null.
    if (unsignedValue > static_cast<quint64>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  return std::nullopt;
}

bool isNumberOne(const cloud::Value& value) {
  // A float counts only when it is exactly 1.0; any non-number, such as the text "1", is not one.
  if (value.is_number_float()) return value.get<double>() == 1.0;
  const std::optional<qint64> integer = storedInteger(value);
  return integer && *integer == 1;
}

bool sameStoredValue(const cloud::Value& a, const cloud::Value& b) {
  if (a.is_number() && b.is_number()) return sameNumber(a, b);
  // Two non-numbers must share a type. Objects are compared key by key in any order, arrays
  // element by element, and other values with ==.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameStoredValue(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameStoredValue(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace velmora
