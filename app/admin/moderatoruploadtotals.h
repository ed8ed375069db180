#pragma once
// Upload totals of the moderator accounts: how many videos and series each
// moderator uploaded in all and today, read from the studio back-end's media
// statistics (GET /media/stats, member `moderators`).

#include <vector>

#include <QtCore/QMap>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

struct ModeratorUploadTotals {
  qint64 videos = 0;
  qint64 series = 0;
  qint64 todayVideos = 0;
  qint64 todaySeries = 0;

  bool operator==(const ModeratorUploadTotals&) const = default;
};

// Moderator document id (the account's uid) -> its totals.
using ModeratorUploadTotalsMap = QMap<QString, ModeratorUploadTotals>;

// One entry for every given document, in the statistics' units: a count that
// is a number is truncated toward zero, an absent or null one is 0. A document
// without an entry, or a reply without an object `moderators`, gives zeros;
// members of `moderators` that belong to no given document are ignored.
// Throws TypeError when a count is any other value (a text, a list, a bool).
ModeratorUploadTotalsMap readModeratorUploadTotals(const Value& stats,
                                                   const std::vector<cloud::DocumentSnapshot>& documents);

// fetchMediaStats() read by readModeratorUploadTotals(); fails with the
// statistics call's error or the TypeError of a bad count.
QCoro::Task<ModeratorUploadTotalsMap> loadModeratorUploadTotals(std::vector<cloud::DocumentSnapshot> documents);

// Whether the two lists hold different sets of document ids (order and
// fields do not count).
bool moderatorIdsDiffer(const std::vector<cloud::DocumentSnapshot>& a, const std::vector<cloud::DocumentSnapshot>& b);

// The title of a moderator's line: the text form of `email`, or the document
// id when the document has no `email`.
QString moderatorTitle(const cloud::DocumentSnapshot& document);

}  // namespace velmora
