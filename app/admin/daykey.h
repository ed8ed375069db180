#pragma once
// The console's one day format: the local calendar day of a moment as
// "YYYY-MM-DD" (the moderators' upload totals, the account and device lines).

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

namespace velmora {

// The calendar day of `time` in `zone` (the system's zone unless a caller,
// such as a test, names another): year in decimal, month and day with two
// digits, joined by "-". An invalid time gives the empty text.
QString formatDayKey(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace velmora
