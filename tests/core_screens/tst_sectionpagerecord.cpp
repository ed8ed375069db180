// refreshOpenSection: runs the change and raises the counter only while its
// page is open and the console still mounted.

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "sectionpagerecord.h"
#include "studioconsolestate.h"

using velmora::SectionPageRecord;
using velmora::StudioConsoleState;

class TestSectionPageRecord : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void openPageRunsChangeThenRaisesCounter() {
    StudioConsoleState state;
    auto record = std::make_shared<SectionPageRecord>(&state);
    const auto refresh = SectionPageRecord::bind(record);
    int counterSeenByChange = -1;
    refresh([&] { counterSeenByChange = state.sectionRefreshCounter.value(); });
    QCOMPARE(counterSeenByChange, 0);  // the change runs before the raise
    QCOMPARE(state.sectionRefreshCounter.value(), 1);
    refresh({});  // an empty change still refreshes
    QCOMPARE(state.sectionRefreshCounter.value(), 2);
  }

  void nothingHappens_data() {
    QTest::addColumn<bool>("closePage");
    QTest::addColumn<bool>("unmount");
    QTest::newRow("page closed") << true << false;
    QTest::newRow("console unmounted") << false << true;
    QTest::newRow("both") << true << true;
  }

  void nothingHappens() {
    QFETCH(bool, closePage);
    QFETCH(bool, unmount);
    StudioConsoleState state;
    auto record = std::make_shared<SectionPageRecord>(&state);
    const auto refresh = SectionPageRecord::bind(record);
    if (closePage) record->markClosed();
    if (unmount) state.setMounted(false);
    QSignalSpy raised(&state.sectionRefreshCounter, &velmora::CounterValue::valueChanged);
    bool ran = false;
    refresh([&] { ran = true; });
    QVERIFY(!ran);
    QCOMPARE(state.sectionRefreshCounter.value(), 0);
    QCOMPARE(raised.count(), 0);
  }

  // A body action that finishes after the console state is gone.
  void stateDestroyed() {
    auto state = std::make_unique<StudioConsoleState>();
    auto record = std::make_shared<SectionPageRecord>(state.get());
    const auto refresh = SectionPageRecord::bind(record);
    state.reset();
    bool ran = false;
    refresh([&] { ran = true; });
    QVERIFY(!ran);
  }

  // Each page has its own record: closing one leaves the next one working.
  void recordsArePerPage() {
    StudioConsoleState state;
    auto first = std::make_shared<SectionPageRecord>(&state);
    const auto refreshFirst = SectionPageRecord::bind(first);
    first->markClosed();
    auto second = std::make_shared<SectionPageRecord>(&state);
    const auto refreshSecond = SectionPageRecord::bind(second);
    refreshFirst({});
    QCOMPARE(state.sectionRefreshCounter.value(), 0);
    refreshSecond({});
    QCOMPARE(state.sectionRefreshCounter.value(), 1);
  }
};

QTEST_GUILESS_MAIN(TestSectionPageRecord)
#include "tst_sectionpagerecord.moc"
