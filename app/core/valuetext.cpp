#include "valuetext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "errors.h"
#include "cloud/valuekinds.h"

namespace velmora {

namespace {

const Value& nullValue() {
  static const Value null;
  return null;
}

std::string dumpCompact(const Value& value) {
  // ensure_ascii off: "/" and non-ASCII stay as they are; invalid UTF-8 inside
  // a string (never produced from QString) is replaced instead of throwing.
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

// A document reference shows its document's path ("media/m1") and a geo
// point {"latitude":16.8,"longitude":96}, as both read when the client held
// them as a text and a map.
QString textForm(const Value& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (value.is_null()) return QString();
  if (const auto path = cloud::referencePathOf(value)) return *path;
  if (const auto point = cloud::geoPointOf(value)) {
    return QString::fromStdString(dumpCompact(Value{{"latitude", point->latitude}, {"longitude", point->longitude}}));
  }
  return QString::fromStdString(dumpCompact(value));
}

const Value& valueAt(const Value& map, std::string_view key) {
  if (!map.is_object()) return nullValue();
  const auto it = map.find(key);
  return it == map.end() ? nullValue() : *it;
}

bool hasValueAt(const Value& map, std::string_view key) { return !valueAt(map, key).is_null(); }

std::optional<qint64> readInteger(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so that the minimum fits.
  constexpr qint64 minimum = std::numeric_limits<qint64>::min();
  qint64 result = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    if (result < (minimum + digit) / 10) return std::nullopt;
    result = result * 10 - digit;
  }
  if (!negative) {
    if (result == minimum) return std::nullopt;
    result = -result;
  }
  return result;
}

int clampedInt(const Value& number) {
  constexpr int lowest = std::numeric_limits<int>::min();
  constexpr int highest = std::numeric_limits<int>::max();
  if (number.is_number_unsigned()) return int(std::min<std::uint64_t>(number.get<std::uint64_t>(), highest));
  if (number.is_number_integer()) return int(std::clamp<std::int64_t>(number.get<std::int64_t>(), lowest, highest));
  if (!number.is_number()) return 0;
  const double value = std::trunc(number.get<double>());
  if (std::isnan(value)) return 0;
  return int(std::clamp(value, double(lowest), double(highest)));
}

QByteArray compactJson(const Value& value) {
  const std::string text = dumpCompact(value);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString compactJsonText(const Value& value) { return QString::fromStdString(dumpCompact(value)); }

Value parseJsonWithinNestingLimit(std::string_view text) {
  // The brackets are counted before the reader builds anything.
  if (cloud::jsonTextNestsDeeperThan(text, kJsonNestingLimit))
    throw FormatError(QStringLiteral("The JSON text is nested deeper than %1 levels.").arg(kJsonNestingLimit));
  return Value::parse(text);
}

}  // namespace velmora
