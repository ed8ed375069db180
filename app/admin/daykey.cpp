/*
 * Formats a moment as its calendar day in the given zone: the year, then the month and day padded
 * to two digits, joined by dashes.
 */
#include "daykey.h"

namespace velmora {

QString formatDayKey(const QDateTime& time, const QTimeZone& zone) {
  if (!time.isValid()) return {};
  const QDate day = time.toTimeZone(zone).date();
  return QStringLiteral("%1-%2-%3")
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace velmora
