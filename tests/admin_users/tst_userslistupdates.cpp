// The users list under new deliveries, offscreen over the in-memory
// database: a delivery in which one account changed touches that account's
// card alone (the same widget, its device streams kept), new and removed
// accounts come and go at their places in the list's order, and the page
// keeps its scroll position.
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "admin_sections/memorydatabase.h"
#include "cloudservices.h"
#include "devicerosterview.h"
#include "sectionpage.h"
#include "studiotheme.h"
#include "useraccountcard.h"
#include "useraccountpaths.h"
#include "userspanel.h"

using namespace velmora;
using cloud::Value;

namespace {

constexpr qint64 kNewestMicros = 4'000'000'000'000'000;  // far in the future

QString accountId(int i) { return QStringLiteral("acct-%1").arg(i, 2, 10, QLatin1Char('0')); }

// Counts what a re-set of a card's contents sets off in it: layout
// requests after a text or an icon changed, style changes after a style
// sheet was set.
class TouchCounter final : public QObject {
public:
  void watch(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int touches = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest || type == QEvent::StyleChange || type == QEvent::FontChange) ++touches;
    return QObject::eventFilter(watched, event);
  }
};

// The users section page over a database of `accounts` accounts, the
// newest first by lastSeenAt: acct-00, acct-01, ...; every account with a
// roster of one device.
struct UsersPage {
  testing_admin::MemoryDatabase db;
  UsersPanel* panel = nullptr;
  std::unique_ptr<SectionPage> page;

  explicit UsersPage(int accounts, int height = 720) {
    for (int i = 0; i < accounts; ++i) {
      db.documents[telegramAccountPath(accountId(i))] = account(QStringLiteral("Viewer %1").arg(i), i * 10);
      db.documents[deviceAdmissionPath(accountId(i))] =
          Value{{"schemaVersion", 1}, {"revision", 1},
                {"devices", {{"h" + std::to_string(i), {{"sessionId", "s1"}, {"deviceType", "tv"}}}}}};
    }
    setCloudServices(nullptr, &db);
    panel = new UsersPanel(&db);
    page = std::make_unique<SectionPage>(AdminSection::users, panel);
    page->resize(1280, height);
    page->show();
  }
  ~UsersPage() {
    page.reset();
    setCloudServices(nullptr, nullptr);
  }

  // Seen `age` steps before the newest.
  static Value account(const QString& name, int age) {
    return Value{{"displayName", name.toStdString()},
                 {"phone", "+95 9 4201"},
                 {"lastSeenAt", cloud::timestampFromMicros(kNewestMicros - qint64(age) * 1'000'000)}};
  }
  Value& stored(const QString& id) { return db.documents[telegramAccountPath(id)]; }

  QStringList cardIds() const {
    QStringList ids;
    for (UserAccountCard* card : panel->cards()) ids << card->accountId();
    return ids;
  }
  UserAccountCard* card(const QString& id) const {
    for (UserAccountCard* card : panel->cards()) {
      if (card->accountId() == id) return card;
    }
    return nullptr;
  }
  QScrollArea* scroll() const { return page->findChild<QScrollArea*>(QStringLiteral("sectionScroll")); }
  bool settled() const {
    for (UserAccountCard* card : panel->cards()) {
      if (!card->rosterView()->statusText().isEmpty()) return false;
    }
    return !panel->cards().isEmpty();
  }
  // Lets posted layout work and deferred deletes run.
  static void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A layout request climbs one widget per round of posted events: runs
  // rounds until the layout work of the first build has reached the top
  // (a round that touches nothing), then counts from zero.
  static void settle(const QHash<QString, std::shared_ptr<TouchCounter>>& counters) {
    const auto total = [&] {
      int n = 0;
      for (const auto& counter : counters) n += counter->touches;
      return n;
    };
    for (int round = 0; round < 50; ++round) {
      const int before = total();
      flush();
      if (total() == before) break;
    }
    for (const auto& counter : counters) counter->touches = 0;
  }
};

}  // namespace

class UsersListUpdatesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { applyStudioTheme(*qApp); }

  // One account renamed or blocked by another writer: its card shows it,
  // the same widget with the same device view; no other card is touched,
  // although every stream delivered again.
  void oneChangedAccountTouchesItsCardAlone_data() {
    QTest::addColumn<QString>("field");
    QTest::addRow("renamed") << "displayName";
    QTest::addRow("blocked") << "disabled";
  }
  void oneChangedAccountTouchesItsCardAlone() {
    QFETCH(QString, field);
    UsersPage users(8, 2400);
    QTRY_COMPARE(users.panel->cards().size(), 8);
    QTRY_VERIFY(users.settled());
    UsersPage::flush();

    QHash<QString, QPointer<UserAccountCard>> before;
    QHash<QString, QPointer<DeviceRosterView>> rosters;
    QHash<QString, std::shared_ptr<TouchCounter>> counters;
    for (UserAccountCard* card : users.panel->cards()) {
      before.insert(card->accountId(), card);
      rosters.insert(card->accountId(), card->rosterView());
      auto counter = std::make_shared<TouchCounter>();
      counter->watch(card);
      counters.insert(card->accountId(), counter);
    }
    const int streams = users.db.openStreams();
    UsersPage::settle(counters);

    const QString changed = accountId(3);
    if (field == u"displayName") {
      users.stored(changed)["displayName"] = "Renamed viewer";
    } else {
      users.stored(changed)["disabled"] = true;
    }
    users.db.notify();
    UsersPage::flush();

    QCOMPARE(users.cardIds(), QStringList({accountId(0), accountId(1), accountId(2), accountId(3), accountId(4),
                                           accountId(5), accountId(6), accountId(7)}));
    UserAccountCard* card = users.card(changed);
    QCOMPARE(card, before.value(changed).data());
    QCOMPARE(card->rosterView(), rosters.value(changed).data());
    if (field == u"displayName") {
      QCOMPARE(card->displayName(), QStringLiteral("Renamed viewer"));
    } else {
      QCOMPARE(card->badgeText(), QStringLiteral("Blocked"));
      QCOMPARE(card->blockButton()->text(), QStringLiteral("Unblock"));
    }
    QVERIFY(counters.value(changed)->touches > 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      if (it.key() == changed) continue;
      QCOMPARE(users.card(it.key()), it.value().data());
      QCOMPARE(users.card(it.key())->rosterView(), rosters.value(it.key()).data());
      QVERIFY2(counters.value(it.key())->touches == 0, qPrintable(it.key()));
    }
    QCOMPARE(users.db.openStreams(), streams);
  }

  // A new account, a deleted one and one seen again: each at its place in
  // the order, the others' cards the same widgets and untouched.
  void accountsComeGoAndMoveAtTheirPlaces() {
    UsersPage users(6, 2400);
    QTRY_COMPARE(users.panel->cards().size(), 6);
    QTRY_VERIFY(users.settled());
    UsersPage::flush();
    QHash<QString, QPointer<UserAccountCard>> before;
    QHash<QString, std::shared_ptr<TouchCounter>> counters;
    for (UserAccountCard* card : users.panel->cards()) {
      before.insert(card->accountId(), card);
      auto counter = std::make_shared<TouchCounter>();
      counter->watch(card);
      counters.insert(card->accountId(), counter);
    }
    UsersPage::settle(counters);

    // Seen between acct-02 and acct-03.
    users.stored(QStringLiteral("newcomer")) = UsersPage::account(QStringLiteral("Newcomer"), 25);
    users.db.documents.erase(telegramAccountPath(accountId(4)));
    users.db.notify();
    UsersPage::flush();
    QCOMPARE(users.cardIds(), QStringList({accountId(0), accountId(1), accountId(2), QStringLiteral("newcomer"),
                                           accountId(3), accountId(5)}));
    QVERIFY(before.value(accountId(4)).isNull());
    QCOMPARE(users.card(QStringLiteral("newcomer"))->displayName(), QStringLiteral("Newcomer"));

    // acct-05 seen now: its card goes first.
    users.stored(accountId(5))["lastSeenAt"] = cloud::timestampFromMicros(kNewestMicros + 1'000'000);
    users.db.notify();
    UsersPage::flush();
    QCOMPARE(users.cardIds(), QStringList({accountId(5), accountId(0), accountId(1), accountId(2),
                                           QStringLiteral("newcomer"), accountId(3)}));
    QCOMPARE(users.card(accountId(5)), before.value(accountId(5)).data());
    for (int i : {0, 1, 2, 3}) {
      QCOMPARE(users.card(accountId(i)), before.value(accountId(i)).data());
      QVERIFY2(counters.value(accountId(i))->touches == 0, qPrintable(accountId(i)));
    }
  }

  // Scrolled into the list with the wheel: changes to accounts in view and
  // accounts below it do not move the page.
  void theScrollPositionStays() {
    UsersPage users(12);
    QTRY_COMPARE(users.panel->cards().size(), 12);
    QTRY_VERIFY(users.settled());
    UsersPage::flush();
    QScrollArea* area = users.scroll();
    QWidget* viewport = area->viewport();
    QScrollBar* bar = area->verticalScrollBar();
    QVERIFY(QTest::qWaitForWindowExposed(users.page.get()));
    for (int notch = 0; notch < 12; ++notch) {
      const QPoint at(viewport->width() / 2, viewport->height() / 2);
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    }
    const int value = bar->value();
    QVERIFY(value > 0 && value < bar->maximum());
    // The first card in view, and where it stands in the viewport.
    UserAccountCard* first = nullptr;
    for (UserAccountCard* card : users.panel->cards()) {
      if (card->mapTo(viewport, QPoint(0, card->height())).y() > 0) {
        first = card;
        break;
      }
    }
    QVERIFY(first);
    const int firstY = first->mapTo(viewport, QPoint()).y();
    const int index = int(users.panel->cards().indexOf(first));

    users.stored(first->accountId())["displayName"] = "Renamed in view";
    users.stored(accountId(index + 1))["disabled"] = true;
    users.db.documents.erase(telegramAccountPath(accountId(10)));
    users.stored(QStringLiteral("late")) = UsersPage::account(QStringLiteral("Late"), 105);  // before acct-11
    users.db.notify();
    for (int round = 0; round < 50; ++round) UsersPage::flush();
    QCOMPARE(users.cardIds().mid(9), QStringList({accountId(9), QStringLiteral("late"), accountId(11)}));

    QCOMPARE(first->displayName(), QStringLiteral("Renamed in view"));
    QCOMPARE(bar->value(), value);
    QCOMPARE(first->mapTo(viewport, QPoint()).y(), firstY);
  }
};

QTEST_MAIN(UsersListUpdatesTest)
#include "tst_userslistupdates.moc"
