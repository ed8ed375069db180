/*
 * Turns the media statistics reply into per-moderator upload counts, keyed by document id. It also
 * supplies the helpers the totals card relies on: the async load that fetches and reads the reply,
 * a set comparison of document ids that decides whether a new snapshot needs a reload, and the
 * line title. countAt brings each count to a 64-bit integer, or throws when the value is not a
 * number.
 */
#include "moderatoruploadtotals.h"

#include <cmath>
#include <limits>

#include <QtCore/QSet>

#include "errors.h"
#include "studioclient.h"
#include "valuetext.h"

namespace velmora {

namespace {

// A count of the statistics: numbers truncated toward zero (clamped to the
// 64-bit range, so a huge value cannot overflow), absent or null as 0.
qint64 countAt(const Value& entry, const char* key, const QString& uid) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return 0;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned()) {
      const auto value = it->get<std::uint64_t>();
      // An unsigned value above the qint64 maximum, such as 2^63, is clamped to the maximum
      // instead of wrapping to a negative number.
      return value > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                        : qint64(value);
    }
    return it->get<qint64>();
  }
  if (it->is_number_float()) {
    // After truncation, 3.9 becomes 3 and -3.9 becomes -3. The bounds sit just inside ±2^63, about
    // 9.22e18, so the cast below stays in range.
    const double value = std::trunc(it->get<double>());
    if (value >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(value);
  }
  // Strings, booleans, arrays and objects end up here, and the message names the key and the
  // document id.
  throw TypeError(QStringLiteral("The upload count %1 of %2 is not a number.").arg(QString::fromLatin1(key), uid));
}

}  // namespace

ModeratorUploadTotalsMap readModeratorUploadTotals(const Value& stats,
                                                   const std::vector<cloud::DocumentSnapshot>& documents) {
  const Value& moderators = valueAt(stats, "moderators");
  ModeratorUploadTotalsMap result;
  for (const cloud::DocumentSnapshot& document : documents) {
    ModeratorUploadTotals totals;
    // When `moderators` is not an object, the entry is that value itself, and the next check
    // leaves the totals at zero.
    const Value& entry = moderators.is_object() ? valueAt(moderators, cloud::toStd(document.id)) : moderators;
    if (moderators.is_object() && entry.is_object()) {
      totals.videos = countAt(entry, "videos", document.id);
      totals.series = countAt(entry, "series", document.id);
      totals.todayVideos = countAt(entry, "todayVideos", document.id);
      totals.todaySeries = countAt(entry, "todaySeries", document.id);
    }
    // An entry is inserted even when all its counts are zero, so the map has one key per distinct
    // document id; a repeated id overwrites its earlier entry.
    result.insert(document.id, totals);
  }
  return result;
}

QCoro::Task<ModeratorUploadTotalsMap> loadModeratorUploadTotals(std::vector<cloud::DocumentSnapshot> documents) {
  auto reading = fetchMediaStats();
  const Value stats = co_await std::move(reading);
  co_return readModeratorUploadTotals(stats, documents);
}

bool moderatorIdsDiffer(const std::vector<cloud::DocumentSnapshot>& a, const std::vector<cloud::DocumentSnapshot>& b) {
  QSet<QString> left;
  QSet<QString> right;
  for (const auto& document : a) left.insert(document.id);
  for (const auto& document : b) right.insert(document.id);
  // Sets drop order and duplicates, so the ids [a, b] and [b, a, a] compare as equal.
  return left != right;
}

QString moderatorTitle(const cloud::DocumentSnapshot& document) {
  return hasValueAt(document.data, "email") ? textForm(valueAt(document.data, "email")) : document.id;
}

}  // namespace velmora
