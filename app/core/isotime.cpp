/*
 * Formats a microsecond time point as UTC ISO-8601 text by splitting it into a calendar date and a
 * time of day with std::chrono.
 */
#include "isotime.h"

#include <algorithm>

namespace velmora {

QString isoUtcTimeText(SystemTime time) {
  using namespace std::chrono;
  constexpr sys_days kFirst{year{0} / January / 1};
  constexpr sys_days kLast{year{9999} / December / 31};
  const SystemTime lowest = kFirst;
  // The last microsecond of 9999-12-31, so clamping never gives a five-digit year.
  const SystemTime highest = SystemTime(kLast) + days{1} - microseconds{1};
  time = std::clamp(time, lowest, highest);

  // floor, not truncation, keeps times before 1970 on the right day.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> clock{time - day};
  const auto micros = clock.subseconds().count();

  auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                     .arg(int(date.year()), 4, 10, QLatin1Char('0'))
                     .arg(two(unsigned(date.month())), two(unsigned(date.day())), two(clock.hours().count()),
                          two(clock.minutes().count()), two(clock.seconds().count()))
                     .arg(micros / 1000, 3, 10, QLatin1Char('0'));
  // 123456 µs prints ".123" and then "456"; 123000 µs prints only ".123".
  if (micros % 1000 != 0) text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
  text += QLatin1Char('Z');
  return text;
}

QString currentIsoUtcTimeText() {
  // Truncated to whole microseconds to fit SystemTime.
  return isoUtcTimeText(std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

}  // namespace velmora
