/*
 * Drives the users section page offscreen over an in-memory database: each test seeds account and
 * roster documents, opens the page, and checks what the visible widgets show and what gets
 * written. The tests cover the filter chips and their order, the list following later writes and a
 * failing stream, and the block, unblock and delete dialogs. They also cover device removal while
 * commit replies are held, and a PNG rendering. Helpers find cards and tiles among visible
 * descendants in top-to-bottom order, and dialogs among visible children. Tests that call
 * setCloudServices rely on cleanup to reset it after each test.
 */
#include "tst_usersscreens.h"

#include <algorithm>

#include <QtCore/QDateTime>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "admin/screens/devicetile.h"
#include "admin/screens/useraccountcard.h"
#include "admin/screens/userspanel.h"
#include "admin/useraccountpaths.h"
#include "admin_sections/memorydatabase.h"
#include "cloudservices.h"
#include "core/awaittask.h"
#include "core_screens/screenstestkit.h"
#include "messagebarhost.h"
#include "sectionpage.h"
#include "studiotheme.h"
#include "valuerows.h"

using namespace velmora;
using testing_admin::MemoryDatabase;
using userstest::json;

namespace {

// One day in microseconds, used for expiries a month away from the wall clock.
const qint64 kDayMicros = 86'400'000'000LL;

// Real wall-clock time in microseconds; the seeded expiries sit 30 days either side of it, so the
// Free and Premium rows stay stable while the tests run.
qint64 nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// An account document, listed by its lastSeenAt (newer first).
void putAccount(MemoryDatabase& db, const QString& id, cloud::Value fields, std::optional<qint64> lastSeenMicros) {
  // Without a last-seen time, no lastSeenAt is written; such an account is listed under no chip,
  // as u6 shows.
  if (lastSeenMicros) fields["lastSeenAt"] = cloud::timestampFromMicros(*lastSeenMicros);
  // Replaces any document already stored at that account's path.
  db.documents[telegramAccountPath(id)] = std::move(fields);
}

// The users section page as the console opens it, over `db`.
struct UsersPage {
  // Members are built in declaration order, so panel exists before the page that is constructed
  // with it. The page is sized and shown so that visibility and position checks see a laid-out
  // window.
  explicit UsersPage(MemoryDatabase* db, int width = 1280)
      : panel(new UsersPanel(db)), page(AdminSection::users, panel) {
    page.resize(width, 900);
    page.show();
  }
  // The message bar's shown text comes first, when there is one, then the queued texts; an empty
  // list means no message was raised.
  QStringList bars() const {
    QStringList texts = page.messageBarHost()->queuedTexts();
    if (!page.messageBarHost()->currentText().isEmpty()) texts.prepend(page.messageBarHost()->currentText());
    return texts;
  }

  UsersPanel* panel;
  SectionPage page;
};

// Collects descendants of type W that would be visible if root were shown, sorted by their top
// edge in root coordinates. stable_sort keeps findChildren's order for equal heights, so the
// result follows the on-screen order of the list.
template <typename W>
QList<W*> shownTopDown(QWidget* root) {
  QList<W*> shown;
  for (W* w : root->findChildren<W*>()) {
    if (w->isVisibleTo(root)) shown << w;
  }
  std::stable_sort(shown.begin(), shown.end(), [root](W* a, W* b) {
    return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
  });
  return shown;
}

QStringList shownNames(QWidget* root) {
  QStringList names;
  for (UserAccountCard* card : shownTopDown<UserAccountCard>(root)) names << card->displayName();
  return names;
}

QStringList shownBadges(QWidget* root) {
  QStringList badges;
  for (UserAccountCard* card : shownTopDown<UserAccountCard>(root)) badges << card->badgeText();
  return badges;
}

// Returns null when no visible card has that name, which lets QTRY_VERIFY poll until the stream
// has delivered it.
UserAccountCard* shownCard(QWidget* root, const QString& name) {
  for (UserAccountCard* card : shownTopDown<UserAccountCard>(root)) {
    if (card->displayName() == name) return card;
  }
  return nullptr;
}

// Only dialogs parented somewhere under root are found, and the first visible one is returned.
QDialog* openDialog(QWidget* root) {
  for (QDialog* dialog : root->findChildren<QDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// On a null button, QVERIFY records the failure and returns from this helper only, so the click is
// skipped.
void click(QAbstractButton* button) {
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Five listed accounts, newest first, and one never seen.
void seedFilterAccounts(MemoryDatabase& db) {
  // Last-seen times one to five seconds before now list u1 through u5 in that order; u6 has none.
  const qint64 now = nowMicros();
  const cloud::Value future = cloud::timestampFromMicros(now + 30 * kDayMicros);
  const cloud::Value past = cloud::timestampFromMicros(now - 30 * kDayMicros);
  putAccount(db, QStringLiteral("u1"), cloud::Value{{"displayName", "Free Ko"}}, now - 1'000'000);
  putAccount(db, QStringLiteral("u2"), cloud::Value{{"displayName", "Premium Ma"}, {"licenseExpiresAt", future}},
             now - 2'000'000);
  putAccount(db, QStringLiteral("u3"),
             cloud::Value{{"displayName", "Blocked Premium"}, {"disabled", true}, {"licenseExpiresAt", future}},
             now - 3'000'000);
  putAccount(db, QStringLiteral("u4"), cloud::Value{{"displayName", "Lapsed Su"}, {"licenseExpiresAt", past}},
             now - 4'000'000);
  putAccount(db, QStringLiteral("u5"), cloud::Value{{"displayName", "Text True"}, {"disabled", "true"}},
             now - 5'000'000);
  putAccount(db, QStringLiteral("u6"), cloud::Value{{"displayName", "Never Seen"}, {"disabled", true}}, std::nullopt);
}

}  // namespace

void UsersScreensTest::initTestCase() { applyStudioTheme(*qApp); }

// Undoes the setCloudServices calls that some tests make, so the next test starts without them.
void UsersScreensTest::cleanup() { setCloudServices(nullptr, nullptr); }

// Picks the visible buttons carrying the four chip labels and orders them left to right. They must
// appear in label order, share one row under the title, and start with only All users checked.
void UsersScreensTest::titleAndChipsInOrder() {
  MemoryDatabase db;
  seedFilterAccounts(db);
  UsersPage users(&db);
  const QStringList labels{"All users", "Free users", "Premium users", "Blocked users"};
  QList<QPushButton*> chips;
  for (QPushButton* button : users.panel->findChildren<QPushButton*>()) {
    if (labels.contains(button->text()) && button->isVisibleTo(users.panel)) chips << button;
  }
  std::sort(chips.begin(), chips.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  QStringList order;
  for (QPushButton* chip : chips) order << chip->text();
  QCOMPARE(order, labels);
  // One row, under the title, with "All users" selected at first.
  QLabel* title = nullptr;
  for (QLabel* label : users.panel->findChildren<QLabel*>()) {
    if (label->text() == u"User management" && label->isVisibleTo(users.panel)) title = label;
  }
  QVERIFY(title);
  for (QPushButton* chip : chips) {
    QCOMPARE(chip->y(), chips.first()->y());
    // The title's bottom edge must not lie below any chip's top edge.
    QVERIFY(title->mapTo(users.panel, QPoint(0, title->height())).y() <= chip->mapTo(users.panel, QPoint()).y());
    QCOMPARE(chip->isChecked(), chip->text() == u"All users");
  }
  // Five names, not six: the seeded account without lastSeenAt never appears.
  QTRY_COMPARE(shownNames(users.panel).size(), 5);
}

void UsersScreensTest::chipsFilterTheList_data() {
  QTest::addColumn<QString>("chip");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("badges");
  // A blocked account with a future expiry is only "Blocked"; a lapsed
  // expiry is free; `disabled` as a text is not blocked; an account never
  // seen is listed nowhere.
  QTest::addRow("all") << "All users"
                       << QStringList{"Free Ko", "Premium Ma", "Blocked Premium", "Lapsed Su", "Text True"}
                       << QStringList{"Free", "Premium", "Blocked", "Free", "Free"};
  QTest::addRow("free") << "Free users" << QStringList{"Free Ko", "Lapsed Su", "Text True"}
                        << QStringList{"Free", "Free", "Free"};
  QTest::addRow("premium") << "Premium users" << QStringList{"Premium Ma"} << QStringList{"Premium"};
  QTest::addRow("blocked") << "Blocked users" << QStringList{"Blocked Premium"} << QStringList{"Blocked"};
}

void UsersScreensTest::chipsFilterTheList() {
  QFETCH(QString, chip);
  QFETCH(QStringList, names);
  QFETCH(QStringList, badges);
  MemoryDatabase db;
  seedFilterAccounts(db);
  UsersPage users(&db);
  QTRY_COMPARE(shownNames(users.panel).size(), 5);
  // Another chip first, so that every row changes the selection.
  click(testkit::buttonWithText(users.panel, chip == u"Blocked users" ? QStringLiteral("Free users")
                                                                      : QStringLiteral("Blocked users")));
  click(testkit::buttonWithText(users.panel, chip));
  QTRY_COMPARE(shownNames(users.panel), names);
  QCOMPARE(shownBadges(users.panel), badges);
  // After the switch exactly one chip is checked: the one just clicked.
  for (const QString& label : {"All users", "Free users", "Premium users", "Blocked users"}) {
    QCOMPARE(testkit::buttonWithText(users.panel, label)->isChecked(), label == chip);
  }
  // Tapping the selected chip keeps it.
  click(testkit::buttonWithText(users.panel, chip));
  QVERIFY(testkit::buttonWithText(users.panel, chip)->isChecked());
  QCOMPARE(shownNames(users.panel), names);
  // With rows shown, the empty-view text must be absent.
  QVERIFY(!testkit::visibleTexts(users.panel).contains(QStringLiteral("No users in this view.")));
}

// Follows one account through later writes under different chips, then through a stream failure,
// checking the list and its empty text each time.
void UsersScreensTest::listFollowsTheStream() {
  MemoryDatabase db;
  seedFilterAccounts(db);
  UsersPage users(&db);
  click(testkit::buttonWithText(users.panel, QStringLiteral("Blocked users")));
  QTRY_COMPARE(shownNames(users.panel), QStringList{"Blocked Premium"});

  // Another administrator unblocks it: the view empties.
  cloud::Value unblocked = db.documents[telegramAccountPath(QStringLiteral("u3"))];
  unblocked["disabled"] = false;
  // setDocument writes to the same database the page was built over, and awaitResult waits for the
  // write before the list is polled.
  testing::awaitResult(db.setDocument(telegramAccountPath(QStringLiteral("u3")), unblocked, {}));
  QTRY_VERIFY(shownNames(users.panel).isEmpty());
  QVERIFY(testkit::visibleTexts(users.panel).contains(QStringLiteral("No users in this view.")));
  // The same account under "Premium users" now.
  click(testkit::buttonWithText(users.panel, QStringLiteral("Premium users")));
  // u3 now counts as premium and is listed after u2, whose last-seen time is newer.
  QTRY_COMPARE(shownNames(users.panel), (QStringList{"Premium Ma", "Blocked Premium"}));

  // A failing stream shows the empty text.
  db.failStreams(cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"), {}));
  // After the stream errors, the list shows no cards rather than the last ones delivered.
  QTRY_VERIFY(shownNames(users.panel).isEmpty());
  QVERIFY(testkit::visibleTexts(users.panel).contains(QStringLiteral("No users in this view.")));
}

// One account has an admission document whose devices map is empty, so its card shows zero active
// devices of 2. Block opens a dialog with a prefilled reason. Cancel writes nothing, while Block
// stores disabled and the trimmed reason. Unblock writes at once and clears the reason to an empty
// string, with no message bar after either write.
void UsersScreensTest::cardDevicesAndBlockDialog() {
  MemoryDatabase db;
  setCloudServices(&m_identity, &db);
  putAccount(db, QStringLiteral("acc1"), cloud::Value{{"displayName", "Roster Empty"}, {"phone", "+95 9 1"}},
             nowMicros());
  db.documents[deviceAdmissionPath(QStringLiteral("acc1"))] = json(R"({"schemaVersion": 1, "revision": 4, "devices": {}})");
  UsersPage users(&db);
  QTRY_VERIFY(shownCard(users.panel, QStringLiteral("Roster Empty")));
  UserAccountCard* card = shownCard(users.panel, QStringLiteral("Roster Empty"));
  QTRY_VERIFY(testkit::visibleTexts(card).contains(QStringLiteral("No active device.")));
  QVERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Active devices (0/2)")));
  QCOMPARE(card->badgeText(), QStringLiteral("Free"));

  // Cancel writes nothing.
  click(testkit::buttonWithText(card, QStringLiteral("Block")));
  QTRY_VERIFY(openDialog(&users.page));
  QDialog* dialog = openDialog(&users.page);
  const QStringList dialogTexts = testkit::visibleTexts(dialog);
  QVERIFY2(dialogTexts.contains(QStringLiteral("Block user")), qPrintable(dialogTexts.join(u'|')));
  QVERIFY(dialogTexts.contains(QStringLiteral("Reason shown in user app")));
  auto* reason = dialog->findChild<QPlainTextEdit*>();
  QVERIFY(reason);
  QCOMPARE(reason->toPlainText(), QStringLiteral("Your account has been blocked. Please contact support."));
  click(testkit::buttonWithText(dialog, QStringLiteral("Cancel")));
  QTRY_VERIFY(!openDialog(&users.page));
  QVERIFY(db.writtenPaths.isEmpty());

  // A typed reason is stored trimmed.
  click(testkit::buttonWithText(card, QStringLiteral("Block")));
  QTRY_VERIFY(openDialog(&users.page));
  dialog = openDialog(&users.page);
  reason = dialog->findChild<QPlainTextEdit*>();
  reason->setFocus();
  // Ctrl+A selects the default reason, so the typed text replaces it instead of being appended to
  // it.
  QTest::keyClick(reason, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(reason, QStringLiteral("  Shared the account  "));
  click(testkit::buttonWithText(dialog, QStringLiteral("Block")));
  QTRY_COMPARE(card->badgeText(), QStringLiteral("Blocked"));
  QVERIFY(testkit::buttonWithText(card, QStringLiteral("Unblock")));
  // A reference into the map; the account's document already exists here, so operator[] inserts
  // nothing.
  const cloud::Value& stored = db.documents[telegramAccountPath(QStringLiteral("acc1"))];
  QCOMPARE(stored.at("disabled"), cloud::Value(true));
  QCOMPARE(stored.at("disabledReason"), cloud::Value("Shared the account"));

  // "Unblock" writes at once, without a dialog.
  click(testkit::buttonWithText(card, QStringLiteral("Unblock")));
  QTRY_COMPARE(card->badgeText(), QStringLiteral("Free"));
  QVERIFY(!openDialog(&users.page));
  QCOMPARE(db.documents[telegramAccountPath(QStringLiteral("acc1"))].at("disabledReason"), cloud::Value(""));
  QVERIFY(users.bars().isEmpty());
}

// An account has one device document under the account device path, shown as a single tile
// labelled by its model. Cancel in the delete dialog writes nothing. Delete removes both documents
// and writes an access-device document for d1, marked disabled and tied to acc2. The list is left
// empty and no message bar is raised.
void UsersScreensTest::deleteDialogRemovesTheAccount() {
  MemoryDatabase db;
  setCloudServices(&m_identity, &db);
  putAccount(db, QStringLiteral("acc2"), cloud::Value{{"displayName", "Delete Me"}}, nowMicros());
  db.documents[accountDevicePath(QStringLiteral("acc2"), QStringLiteral("d1"))] =
      cloud::Value{{"model", "Pixel 8"}, {"lastSeenAt", cloud::timestampFromMicros(nowMicros())}};
  UsersPage users(&db);
  QTRY_VERIFY(shownCard(users.panel, QStringLiteral("Delete Me")));
  UserAccountCard* card = shownCard(users.panel, QStringLiteral("Delete Me"));
  QTRY_VERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Legacy device history")));
  QCOMPARE(shownTopDown<DeviceTile>(card).size(), 1);
  QCOMPARE(shownTopDown<DeviceTile>(card).first()->labelText(), QStringLiteral("Pixel 8"));

  click(testkit::buttonWithText(card, QStringLiteral("Delete account")));
  QTRY_VERIFY(openDialog(&users.page));
  QDialog* dialog = openDialog(&users.page);
  QVERIFY(testkit::visibleTexts(dialog).contains(QStringLiteral("Delete account")));
  // The confirmation names the account by its display name.
  QVERIFY(testkit::visibleTexts(dialog).contains(
      QStringLiteral("Remove Delete Me and all linked devices from admin list?")));
  click(testkit::buttonWithText(dialog, QStringLiteral("Cancel")));
  QTRY_VERIFY(!openDialog(&users.page));
  QVERIFY(db.writtenPaths.isEmpty());

  click(testkit::buttonWithText(card, QStringLiteral("Delete account")));
  QTRY_VERIFY(openDialog(&users.page));
  click(testkit::buttonWithText(openDialog(&users.page), QStringLiteral("Delete")));
  QTRY_VERIFY(shownNames(users.panel).isEmpty());
  QVERIFY(testkit::visibleTexts(users.panel).contains(QStringLiteral("No users in this view.")));
  QVERIFY(!db.documents.count(telegramAccountPath(QStringLiteral("acc2"))));
  QVERIFY(!db.documents.count(accountDevicePath(QStringLiteral("acc2"), QStringLiteral("d1"))));
  // The device's access document is keyed by the device id alone, not by the account.
  const cloud::Value& access = db.documents[accessDevicePath(QStringLiteral("d1"))];
  QCOMPARE(access.at("disabled"), cloud::Value(true));
  QCOMPARE(access.at("telegramAccountKey"), cloud::Value("acc2"));
  QVERIFY(users.bars().isEmpty());
}

// Signs in a fake user with an admin claim, lists an account whose roster holds a TV and a phone,
// and removes the TV while commit replies are held. The tile must vanish and the count drop to 1/2
// as soon as the roster changes, before any reply arrives. The Device removed. bar appears only
// after releaseCommits, together with the disabled access document and the roster revision going
// from 1 to 2.
void UsersScreensTest::deviceRemovedShownAfterItsTileHasGone() {
  MemoryDatabase db;
  setCloudServices(&m_identity, &db);
  auto admin = std::make_shared<testing::FakeUser>(QStringLiteral("admin-1"), QStringLiteral("admin@velmora.test"),
                                                   QStringLiteral("token-admin-1"));
  admin->setClaims(cloud::Value{{"admin", true}});
  m_identity.setUser(admin);
  putAccount(db, QStringLiteral("acc3"), cloud::Value{{"displayName", "Two Devices"}}, nowMicros());
  db.documents[deviceAdmissionPath(QStringLiteral("acc3"))] =
      json(R"({"schemaVersion": 1, "revision": 1, "devices": {"tv1": {"sessionId": "s1", "deviceType": "tv"},
               "ph1": {"sessionId": "s2", "platform": "android"}}})");
  UsersPage users(&db);
  QTRY_VERIFY(shownCard(users.panel, QStringLiteral("Two Devices")));
  UserAccountCard* card = shownCard(users.panel, QStringLiteral("Two Devices"));
  QTRY_COMPARE(shownTopDown<DeviceTile>(card).size(), 2);
  QVERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Active devices (2/2)")));
  // QPointer becomes null when the tile is deleted, which is how the tile's removal is detected.
  QPointer<DeviceTile> tv;
  for (DeviceTile* tile : shownTopDown<DeviceTile>(card)) {
    if (tile->labelText() == u"TV") tv = tile;
  }
  QVERIFY(tv);

  // The release lands and the roster stream drops the tile before the
  // commit's reply arrives.
  db.holdReplies = true;
  // holdReplies keeps commit replies back until releaseCommits, so everything checked before that
  // call happens without the commit's answer.
  click(testkit::buttonWithText(tv, QStringLiteral("Remove device")));
  QTRY_VERIFY(openDialog(&users.page));
  QDialog* dialog = openDialog(&users.page);
  QVERIFY(testkit::visibleTexts(dialog).contains(QStringLiteral("Remove device")));
  QVERIFY(testkit::visibleTexts(dialog).contains(QStringLiteral("This device will be logged out/blocked.")));
  click(testkit::buttonWithText(dialog, QStringLiteral("Remove")));
  QTRY_COMPARE(db.heldCommits(), 1);
  QTRY_VERIFY(tv.isNull());
  QVERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Active devices (1/2)")));
  QVERIFY(users.bars().isEmpty());
  // The admin's token was force-refreshed at least once during the removal.
  QVERIFY(admin->forcedRefreshes() >= 1);

  db.releaseCommits();
  QTRY_COMPARE(users.bars(), QStringList{"Device removed."});
  QCOMPARE(db.documents[accessDevicePath(QStringLiteral("tv1"))].at("disabled"), cloud::Value(true));
  QCOMPARE(db.documents[deviceAdmissionPath(QStringLiteral("acc3"))].at("revision"), cloud::Value(2));
}

// Seeds u2 with a TV and a labelled PC and u1 with an empty roster, waits for all five listed
// cards, then renders the page at 1280×900 to a PNG. The test only requires that the rendering
// succeeds.
void UsersScreensTest::rendering() {
  MemoryDatabase db;
  seedFilterAccounts(db);
  db.documents[deviceAdmissionPath(QStringLiteral("u2"))] =
      json(R"({"schemaVersion": 1, "revision": 1, "devices": {"tv1": {"sessionId": "s1", "deviceType": "tv",
               "lastSeenAt": 1765000000000}, "pc1": {"sessionId": "s2", "deviceLabel": "Office PC", "os": "windows"}}})");
  db.documents[deviceAdmissionPath(QStringLiteral("u1"))] = json(R"({"schemaVersion": 1, "revision": 1, "devices": {}})");
  UsersPage users(&db);
  QTRY_COMPARE(shownNames(users.panel).size(), 5);
  QVERIFY(testkit::renderToPng(&users.page, QSize(1280, 900), QStringLiteral("users-offscreen-1280.png")));
}

// Builds main with a GUI application object, which the widgets need.
QTEST_MAIN(UsersScreensTest)
