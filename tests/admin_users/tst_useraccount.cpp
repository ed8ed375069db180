// The users list's filter and the texts of an account card, computed from
// stored account data with a fixed clock.

#include "tst_useraccount.h"

#include <QtTest/QtTest>

#include "admin/useraccount.h"
#include "admin/userfilter.h"
#include "valuerows.h"

using namespace velmora;
using userstest::json;

namespace {

// 2026-06-01 12:00:00 UTC.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
// The same instant in microseconds, the unit that withExpiry and the expiry boundaries use:
// milliseconds since the epoch times 1000.
const qint64 kNowMicros = kNow.toMSecsSinceEpoch() * 1000;

// Takes the document by value and returns it with licenseExpiresAt set to a timestamp built from
// the given microseconds, so the json literal passed in stays as it was.
cloud::Value withExpiry(cloud::Value data, qint64 micros) {
  data["licenseExpiresAt"] = cloud::timestampFromMicros(micros);
  return data;
}

}  // namespace

// Each row names the filters that must keep the account, and the loop in filters expects every
// other filter to drop it. Premium needs an expiry strictly after now: one microsecond ahead is
// premium, but equal to now is free. Only a boolean true in disabled blocks an account, and
// blocked wins over a future expiry. An expiry given as text, as a plain number or beyond the
// calendar counts as none.
void TestUserAccount::filters_data() {
  QTest::addColumn<cloud::Value>("data");
  QTest::addColumn<QStringList>("keptBy");  // of all, free, premium, blocked, other
  // One day in microseconds: 86,400 seconds times 1,000,000.
  const qint64 day = 86'400'000'000LL;
  QTest::addRow("no fields") << json("{}") << QStringList{"all", "free", "other"};
  QTest::addRow("expiry ahead") << withExpiry(json("{}"), kNowMicros + day) << QStringList{"all", "premium", "other"};
  QTest::addRow("expiry one microsecond ahead")
      << withExpiry(json("{}"), kNowMicros + 1) << QStringList{"all", "premium", "other"};
  QTest::addRow("expiry equal to now") << withExpiry(json("{}"), kNowMicros) << QStringList{"all", "free", "other"};
  QTest::addRow("expiry passed") << withExpiry(json("{}"), kNowMicros - day) << QStringList{"all", "free", "other"};
  QTest::addRow("blocked with expiry ahead")
      << withExpiry(json(R"({"disabled": true})"), kNowMicros + day) << QStringList{"all", "blocked", "other"};
  QTest::addRow("blocked free account") << json(R"({"disabled": true})") << QStringList{"all", "blocked", "other"};
  QTest::addRow("disabled false") << json(R"({"disabled": false})") << QStringList{"all", "free", "other"};
  QTest::addRow("disabled as text true") << withExpiry(json(R"({"disabled": "true"})"), kNowMicros + day)
                                         << QStringList{"all", "premium", "other"};
  QTest::addRow("disabled as number 1") << json(R"({"disabled": 1})") << QStringList{"all", "free", "other"};
  QTest::addRow("expiry as text") << json(R"({"licenseExpiresAt": "2099-01-01"})")
                                  << QStringList{"all", "free", "other"};
  QTest::addRow("expiry as milliseconds") << json(R"({"licenseExpiresAt": 4102444800000})")
                                          << QStringList{"all", "free", "other"};
  // The largest qint64 microsecond count, which the expected row treats as no expiry at all.
  QTest::addRow("expiry beyond the calendar") << withExpiry(json("{}"), std::numeric_limits<qint64>::max())
                                              << QStringList{"all", "free", "other"};
}

// Asks matchesUserFilter about all five filters for the same data and clock. The filter name is
// the failure message, so a failing row shows which filter disagreed.
void TestUserAccount::filters() {
  QFETCH(cloud::Value, data);
  QFETCH(QStringList, keptBy);
  for (const QString& filter : QStringList{"all", "free", "premium", "blocked", "other"}) {
    QVERIFY2(matchesUserFilter(filter, data, kNow) == keptBy.contains(filter), qPrintable(filter));
  }
}

// The name falls back from a non-empty displayName to the phone, then to the id's first 10
// characters; numbers show as their digits, and a blank but non-empty name is kept. The details
// line joins the phone, the id cut to 12 characters and the expiry day with bullets. The day is
// shown even when the expiry has passed or the account is blocked.
void TestUserAccount::cardTexts_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<cloud::Value>("data");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("badge");
  QTest::addColumn<QString>("details");
  // 2026-07-01 in UTC.
  const qint64 july = QDateTime(QDate(2026, 7, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
  // 2 May is before kNow, so the account is free yet still has an expiry day to show.
  const qint64 may = QDateTime(QDate(2026, 5, 2), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
  QTest::addRow("named premium account")
      << "tg-500100200" << withExpiry(json(R"({"displayName": "Aung Aung", "phone": "+95 9 420"})"), july)
      << "Aung Aung" << "Premium" << "+95 9 420 \u2022 Account tg-500100200 \u2022 Premium until 2026-07-01";
  QTest::addRow("expired account still shows its day")
      << "tg-1" << withExpiry(json(R"({"displayName": "Su"})"), may) << "Su" << "Free"
      << "Account tg-1 \u2022 Premium until 2026-05-02";
  QTest::addRow("phone is the second choice")
      << "abcdefghijklmnop" << json(R"({"displayName": "", "phone": "+95 1"})") << "+95 1" << "Free"
      << "+95 1 \u2022 Account abcdefghijkl";
  QTest::addRow("no name and no phone: the id's first 10")
      << "abcdefghijklmnop" << json(R"({"displayName": null})") << "abcdefghij" << "Free"
      << "Account abcdefghijkl";
  QTest::addRow("short id shown whole") << "abc123" << json("{}") << "abc123" << "Free" << "Account abc123";
  QTest::addRow("blank name kept as it is") << "tg-2" << json(R"({"displayName": "   "})") << "   " << "Free"
                                            << "Account tg-2";
  QTest::addRow("number as name") << "tg-3" << json(R"({"displayName": 42, "phone": 959})") << "42" << "Free"
                                  << "959 \u2022 Account tg-3";
  QTest::addRow("blocked premium account")
      << "tg-4" << withExpiry(json(R"({"displayName": "X", "disabled": true})"), july) << "X" << "Blocked"
      << "Account tg-4 \u2022 Premium until 2026-07-01";
}

void TestUserAccount::cardTexts() {
  QFETCH(QString, id);
  QFETCH(cloud::Value, data);
  QFETCH(QString, name);
  QFETCH(QString, badge);
  QFETCH(QString, details);
  QCOMPARE(accountDisplayName(id, data), name);
  QCOMPARE(accountBadgeText(accountStatus(data, kNow)), badge);
  // The details are formatted in UTC, so the 08:00 UTC expiries give the same calendar day on any
  // machine.
  QCOMPARE(accountDetailsLine(id, data, QTimeZone::utc()), details);
}

// Builds main with a core application object, as these tests need no widgets.
QTEST_GUILESS_MAIN(TestUserAccount)
