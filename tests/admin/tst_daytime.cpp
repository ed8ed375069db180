// The two time texts of the administration sections: the local day key and
// the ISO-8601 UTC text of the mirrored-write road.

#include <QtTest/QtTest>

#include "admin/daykey.h"
#include "core/isotime.h"

using namespace velmora;
using namespace std::chrono;

class TestDayTime : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // lateUtc is 23:30 UTC on 4 March. It falls on 5 March in zones ahead of UTC and stays on 4
  // March in New York. An invalid QDateTime gives an empty key.
  void dayKeys_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("day");
    const QDateTime lateUtc(QDate(2025, 3, 4), QTime(23, 30), Qt::UTC);
    QTest::addRow("padded month and day") << QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC) << QByteArray("UTC")
                                          << "2025-03-05";
    QTest::addRow("UTC evening, zone ahead") << lateUtc << QByteArray("Europe/Berlin") << "2025-03-05";
    QTest::addRow("UTC evening, Yangon") << lateUtc << QByteArray("Asia/Yangon") << "2025-03-05";
    QTest::addRow("UTC evening, zone behind") << lateUtc << QByteArray("America/New_York") << "2025-03-04";
    QTest::addRow("year end rolls over") << QDateTime(QDate(2024, 12, 31), QTime(20, 0), Qt::UTC)
                                         << QByteArray("Asia/Tokyo") << "2025-01-01";
    QTest::addRow("invalid time") << QDateTime() << QByteArray("UTC") << "";
  }
  void dayKeys() {
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, zone);
    QFETCH(QString, day);
    QCOMPARE(formatDayKey(time, QTimeZone(zone)), day);
  }

  void isoTexts_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("text");
    // base is midnight 5 March 2025 UTC in microseconds plus 09:04:07, that is (9*60+4)*60+7 =
    // 32647 seconds times 1000000.
    const qint64 base = duration_cast<microseconds>(sys_days{year{2025} / March / 5}.time_since_epoch()).count() +
                        ((9 * 60 + 4) * 60 + 7) * 1000000LL;
    // The fraction shows three digits when the microseconds beyond the milliseconds are zero and
    // six otherwise. One microsecond before the epoch gives the previous day. The largest qint64
    // clamps to the last instant of year 9999.
    QTest::addRow("whole second") << base << "2025-03-05T09:04:07.000Z";
    QTest::addRow("milliseconds only") << base + 123000 << "2025-03-05T09:04:07.123Z";
    QTest::addRow("microseconds shown") << base + 123456 << "2025-03-05T09:04:07.123456Z";
    QTest::addRow("one microsecond") << base + 1 << "2025-03-05T09:04:07.000001Z";
    QTest::addRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    QTest::addRow("before the epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
    QTest::addRow("far future clamps") << std::numeric_limits<qint64>::max() << "9999-12-31T23:59:59.999999Z";
  }
  void isoTexts() {
    QFETCH(qint64, micros);
    QFETCH(QString, text);
    QCOMPARE(isoUtcTimeText(SystemTime(microseconds(micros))), text);
  }

  // The current text must parse with Qt's ISO reader and lie within 60 seconds of the clock.
  void currentTimeParses() {
    const QDateTime parsed = QDateTime::fromString(currentIsoUtcTimeText(), Qt::ISODateWithMs);
    QVERIFY(parsed.isValid());
    QVERIFY(qAbs(parsed.msecsTo(QDateTime::currentDateTimeUtc())) < 60000);
  }
};

QTEST_GUILESS_MAIN(TestDayTime)
#include "tst_daytime.moc"
