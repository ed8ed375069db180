// The users section's screens against the local stack: the live list with
// its filters and cards, the device roster view, the block dialog and the
// device release with its message bars. Renders PNGs for a look by eye into
// <build>/screens/.

#include "tst_usersscreensstack.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "admin/screens/devicerosterview.h"
#include "admin/screens/devicetile.h"
#include "admin/screens/useraccountcard.h"
#include "admin/screens/useraccountglyphs.h"
#include "admin/screens/userspanel.h"
#include "admin/useraccountpaths.h"
#include "cloudservices.h"
#include "firestoreclient.h"
#include "firestoretestenv.h"
#include "messagebarhost.h"
#include "sectionpage.h"
#include "studiotheme.h"
#include "valuerows.h"

using namespace velmora;
using userstest::json;
using userstest::readDocument;
using userstest::waitFor;
using userstest::writeDocument;

namespace {

// One day in microseconds, 86,400 s × 1,000,000. It sets licence expiry a month either side of now
// and gives the legacy devices their day-apart lastSeenAt values.
const qint64 kDayMicros = 86'400'000'000LL;

// Writes the widget's grab to $VELMORA_BUILD_DIR/screens, or to <current dir>/screens when the
// variable is unset. mkpath creates the folder on the first save. Because the QVERIFY sits inside
// a helper, a failed save records a failure and returns only from this function.
void savePng(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("VELMORA_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screens");
  QDir().mkpath(dir);
  QVERIFY(widget->grab().save(dir + u'/' + name));
}

// Polls for up to 5 s over every QDialog below the page with this object name, keeping a visible
// one. The predicate stays true once something is found. On timeout it returns nullptr, which each
// caller checks with QVERIFY before clicking.
QDialog* shownDialog(QWidget* page, const QString& name) {
  QDialog* found = nullptr;
  waitFor([&] {
    for (QDialog* dialog : page->findChildren<QDialog*>(name)) {
      if (dialog->isVisible()) found = dialog;
    }
    return found != nullptr;
  }, 5000);
  return found;
}

// Searches the whole subtree by object name and gives nullptr when no such button exists.
QPushButton* button(QWidget* parent, const QString& name) { return parent->findChild<QPushButton*>(name); }

// Puts the bar's current text in front of the queued ones, leaving it out when it is empty. An
// empty result then means no message is shown or pending, and callers compare against an exact
// list.
QStringList barTexts(SectionPage* page) {
  QStringList texts = page->messageBarHost()->queuedTexts();
  if (!page->messageBarHost()->currentText().isEmpty()) texts.prepend(page->messageBarHost()->currentText());
  return texts;
}

// Searches only the cards made so far, so nullptr can mean either not listed or not yet made. The
// seeded accounts are the newest, so they land among the first cards.
UserAccountCard* cardOf(UsersPanel* panel, const QString& id) {
  for (UserAccountCard* card : panel->cards()) {
    if (card->accountId() == id) return card;
  }
  return nullptr;
}

// "<account>: <status>" of every card whose device roster is not shown.
QStringList rosterStatuses(UsersPanel* panel) {
  // A roster that has finished loading reports an empty status. Callers wait for this list to
  // empty and print it as the failure message if it does not.
  QStringList statuses;
  for (UserAccountCard* card : panel->cards()) {
    if (const QString status = card->rosterView()->statusText(); !status.isEmpty())
      statuses << card->accountId() + QStringLiteral(": ") + status;
  }
  return statuses;
}

}  // namespace

// The theme goes onto the application before any widget exists. The session's identity and
// database become the global services the screens' actions write through. m_futureMicros is 3,650
// days in milliseconds from now, times 1,000 to get microseconds.
void TestUsersScreensStack::initTestCase() {
  applyStudioTheme(*qApp);
  m_session = userstest::signInNewAccount(QStringLiteral("users-screens"), true);
  m_writer = userstest::otherWriter();
  setCloudServices(m_session.identity, m_session.database);
  // Ten years ahead of now, so these accounts are the newest of the list.
  m_futureMicros = (QDateTime::currentMSecsSinceEpoch() + 3650LL * 86'400'000LL) * 1000;
}

// Drops the page before clearing the global services, then deletes whatever the last case left in
// m_written.
void TestUsersScreensStack::cleanupTestCase() {
  m_page.reset();
  setCloudServices(nullptr, nullptr);
  if (m_writer) userstest::deleteDocuments(*m_writer, m_written);
}

// Puts the session's services back on every case. failedBlockShowsTheSaveFailureText swaps them
// for an anonymous client and restores them only on its last line, which a failed check would
// skip.
void TestUsersScreensStack::cleanup() {
  m_page.reset();
  setCloudServices(m_session.identity, m_session.database);
  // Each case takes out what it wrote, failed or not: the next one lists the
  // newest accounts and must not find these above its own.
  if (m_writer) userstest::deleteDocuments(*m_writer, m_written);
  m_written.clear();
}

// The page is kept in m_page and reset in cleanup, so the returned panel pointer is only used
// within one case.
UsersPanel* TestUsersScreensStack::openPanel(int width, int height) {
  auto* panel = new UsersPanel(m_session.database);
  m_page = std::make_unique<SectionPage>(AdminSection::users, panel);
  m_page->resize(width, height);
  m_page->show();
  return panel;
}

// lastSeenAt is m_futureMicros + 10^12 µs (about 11.6 days) minus the age. For example, age 3
// gives future + 10^12 − 3,000,000, just below an age-0 account, so a larger age sorts lower. The
// path joins m_written so cleanup deletes it.
QString TestUsersScreensStack::seedListedAccount(const QString& name, const cloud::Value& fields, qint64 ageSeconds) {
  const QString id = userstest::uniqueId(name);
  cloud::Value data = fields;
  data["lastSeenAt"] = cloud::timestampFromMicros(m_futureMicros + 1'000'000'000'000LL - ageSeconds * 1'000'000);
  writeDocument(*m_writer, telegramAccountPath(id), data);
  m_written << telegramAccountPath(id);
  return id;
}

// Covers three roster shapes. An admission document with three devices cannot be verified. An
// account with no admission document but per-device documents shows as legacy history. An
// admission document with no devices shows the active heading with its empty label.
void TestUsersScreensStack::rosterViewStates() {
  const QString tooMany = userstest::uniqueId(QStringLiteral("three"));
  writeDocument(*m_writer, deviceAdmissionPath(tooMany),
                json(R"({"schemaVersion": 1, "revision": 1, "devices": {"a": {"sessionId": "1"},
                         "b": {"sessionId": "2"}, "c": {"sessionId": "3"}}})"));
  const QString legacy = userstest::uniqueId(QStringLiteral("legacy"));
  for (int i = 0; i < 3; ++i) {
    // Device i is last seen i+1 days after the epoch, so dev2 is newest and the tiles read Model
    // 2, Model 1, Model 0. Only dev1 gets kickedAt, which gives it the kicked glyph and the " •
    // kicked" suffix, while dev0 keeps the phone glyph.
    cloud::Value device{{"model", "Model " + std::to_string(i)}, {"lastSeenAt", cloud::timestampFromMicros((i + 1) * kDayMicros)}};
    if (i == 1) device["kickedAt"] = cloud::timestampFromMicros(kDayMicros);
    writeDocument(*m_writer, accountDevicePath(legacy, QStringLiteral("dev%1").arg(i)), device);
    m_written << accountDevicePath(legacy, QStringLiteral("dev%1").arg(i));
  }
  const QString empty = userstest::uniqueId(QStringLiteral("empty"));
  writeDocument(*m_writer, deviceAdmissionPath(empty), json(R"({"schemaVersion": 1, "revision": 4, "devices": {}})"));
  m_written << deviceAdmissionPath(tooMany) << deviceAdmissionPath(empty);

  // The view builds each tile through this factory. The fixed account path does not matter because
  // no tile's button is clicked here.
  const auto tile = [](const RosterDevice& device, QWidget* parent) {
    return new DeviceTile(QStringLiteral("telegram_accounts/x"), device, parent);
  };
  DeviceRosterView tooManyView(m_session.database, tooMany, tile);
  DeviceRosterView legacyView(m_session.database, legacy, tile);
  DeviceRosterView emptyView(m_session.database, empty, tile);
  // Loading is asynchronous, so a freshly built view first reports the loading text.
  QCOMPARE(legacyView.statusText(), QStringLiteral("Loading devices..."));
  // The unverifiable roster settles on an error status; the other two settle on an empty one.
  QVERIFY(waitFor([&] {
    return tooManyView.statusText() != u"Loading devices..." && legacyView.statusText().isEmpty() &&
           emptyView.statusText().isEmpty();
  }));
  QCOMPARE(tooManyView.statusText(), QStringLiteral("The active device roster could not be verified."));
  QCOMPARE(tooManyView.headingText(), QString());
  QVERIFY(tooManyView.tiles().isEmpty());

  QCOMPARE(legacyView.headingText(), QStringLiteral("Legacy device history"));
  const QList<DeviceTile*> tiles = legacyView.tiles();
  QCOMPARE(tiles.size(), 3);
  QCOMPARE(tiles[0]->labelText(), QStringLiteral("Model 2"));  // newest first
  QCOMPARE(tiles[1]->labelText(), QStringLiteral("Model 1"));
  QVERIFY(tiles[1]->lineText().endsWith(QStringLiteral(" \u2022 kicked")));
  QCOMPARE(tiles[1]->iconGlyph(), account_glyphs::kicked);
  QCOMPARE(tiles[2]->iconGlyph(), account_glyphs::phone);

  QCOMPARE(emptyView.headingText(), QStringLiteral("Active devices (0/2)"));
  QVERIFY(emptyView.findChild<QLabel*>(QStringLiteral("deviceRosterEmpty"))->isVisibleTo(&emptyView));

  // A null database cannot load anything.
  DeviceRosterView offline(nullptr, legacy, tile);
  // With no database the error status is set at construction, so there is nothing to wait for.
  QCOMPARE(offline.statusText(), QStringLiteral("Unable to load account devices. Retry the connection."));
}

// The 1.5 s wait gives the refused query time to fail. The check after it shows that a refusal
// leaves the same empty text and no cards as a pending or absent list.
void TestUsersScreensStack::refusedOrMissingListShowsTheEmptyText() {
  // Nobody signed in: the security rules refuse the list query.
  const std::unique_ptr<cloud::FirestoreClient> nobody = testing::anonymousClient();
  UsersPanel refused(nobody.get());
  QCOMPARE(refused.emptyText(), QStringLiteral("No users in this view."));  // while pending
  QTest::qWait(1500);
  QCOMPARE(refused.emptyText(), QStringLiteral("No users in this view."));
  QVERIFY(refused.cards().isEmpty());
  QCOMPARE(refused.listedCount(), 0);
  UsersPanel offline(nullptr);
  QCOMPARE(offline.emptyText(), QStringLiteral("No users in this view."));
  // Switching filters on a panel with no database keeps the same empty text.
  offline.chip(QStringLiteral("blocked"))->click();
  QCOMPARE(offline.emptyText(), QStringLiteral("No users in this view."));
}

// Index i sets the order: lastSeenAt drops by 1 s per index, so i = 0 is newest. Blocked is i%7 ==
// 3 or i = 200. A licence 30 days ahead is i%3 == 0, 30 days past is i%3 == 1, and none is i%3 ==
// 2. Over i < 200 this counts 29 blocked (3, 10, …, 199) and 57 premium: 67 multiples of 3 minus
// the 10 that are also blocked (i ≡ 3 mod 21). That leaves 114 free.
void TestUsersScreensStack::panelListsTheNewest200AndFilters() {
  // 201 accounts, newest first by index; the oldest is blocked and must not
  // show under any filter.
  const QStringList names{QStringLiteral("Aung Aung"), QStringLiteral("မောင်မောင်"), QStringLiteral("Su Su"),
                          QString(), QStringLiteral("Thiri Win"), QStringLiteral("Ko Ko")};
  QStringList ids;
  int blocked = 0;
  int premium = 0;
  const qint64 nowMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
  std::unique_ptr<cloud::WriteBatch> batch = m_writer->batch();
  const QString run = userstest::uniqueId(QStringLiteral("list"));
  for (int i = 0; i < 201; ++i) {
    // Zero-padded indices such as run-007 keep the ids unique per run and readable in order.
    const QString id = QStringLiteral("%1-%2").arg(run).arg(i, 3, 10, QLatin1Char('0'));
    cloud::Value data{{"phone", QStringLiteral("+95 9 %1").arg(420100000 + i).toStdString()},
                      {"lastSeenAt", cloud::timestampFromMicros(m_futureMicros + 2'000'000'000'000LL - i * 1'000'000LL)}};
    // Every sixth name is empty, so those accounts carry no displayName at all.
    if (!names[i % names.size()].isEmpty()) data["displayName"] = names[i % names.size()].toStdString();
    const bool isBlocked = i % 7 == 3 || i == 200;
    const bool future = i % 3 == 0;
    if (isBlocked) data["disabled"] = true;
    if (i % 3 != 2) data["licenseExpiresAt"] = cloud::timestampFromMicros(nowMicros + (future ? 30 : -30) * kDayMicros);
    // Only the first 200 are counted, since index 200 is the oldest and falls outside the 200 the
    // panel lists.
    if (i < 200) {
      blocked += isBlocked ? 1 : 0;
      premium += (!isBlocked && future) ? 1 : 0;
    }
    batch->set(telegramAccountPath(id), data);
    m_written << telegramAccountPath(id);
    // Every fourth account, 51 in all, gets an admission document. Every eighth also gets a second
    // device, so card 0 shows a full roster of two.
    if (i % 4 == 0) {
      // The hash joins the index with the run's last six characters, so hashes differ across
      // accounts and runs.
      const std::string hash = QStringLiteral("%1h%2").arg(i).arg(run.right(6)).toStdString();
      cloud::Value entry{{"sessionId", "s"}, {"lastSeenAt", QDateTime::currentMSecsSinceEpoch() - i * 3'600'000LL},
                         {"deviceType", i % 8 == 0 ? "tv" : "phone"}};
      cloud::Value devices{{hash, entry}};
      if (i % 8 == 0) devices[hash + "b"] = cloud::Value{{"sessionId", "t"}, {"deviceLabel", "Office PC"}, {"os", "windows"}};
      batch->set(deviceAdmissionPath(id), cloud::Value{{"schemaVersion", 1}, {"revision", 1}, {"devices", devices}});
      m_written << deviceAdmissionPath(id);
    }
    ids << id;
  }
  // The 201 accounts and 51 admission documents go in one batch, and the panel opens only after
  // the batch has committed.
  testing::awaitResult(batch->commit());

  UsersPanel* panel = openPanel();
  QCOMPARE(panel->selectedFilter(), QStringLiteral("all"));
  QVERIFY(panel->chip(QStringLiteral("all"))->isChecked());
  // Exactly 200 must be listed even though 201 were written.
  QVERIFY(waitFor([&] { return panel->listedCount() == 200; }, 30000));
  // Cards come as they scroll into view: a first few, not all 200.
  QVERIFY(waitFor([&] { return !panel->cards().isEmpty(); }));
  // The 300 ms pause lets the first batch of cards settle. The count is then bounded between 6 and
  // 60, showing that cards are made lazily.
  QTest::qWait(300);
  const qsizetype firstCards = panel->cards().size();
  QVERIFY2(firstCards >= 6 && firstCards < 60, qPrintable(QString::number(firstCards)));
  QCOMPARE(panel->cards().first()->accountId(), ids.first());
  QVERIFY2(waitFor([&] { return rosterStatuses(panel).isEmpty(); }, 30000),
           qPrintable(rosterStatuses(panel).join(u'\n')));
  // Card 0 (i = 0) has two devices and a future licence. Card 1 (i = 1) has no admission document
  // and an expired licence, so it is Free while its details still show the expiry. Card 3 is
  // blocked.
  QCOMPARE(panel->cards().first()->rosterView()->headingText(), QStringLiteral("Active devices (2/2)"));
  QCOMPARE(panel->cards()[1]->rosterView()->headingText(), QStringLiteral("Legacy device history"));
  QCOMPARE(panel->cards()[3]->badgeText(), QStringLiteral("Blocked"));
  QCOMPARE(panel->cards()[3]->blockButton()->text(), QStringLiteral("Unblock"));
  QCOMPARE(panel->cards()[0]->badgeText(), QStringLiteral("Premium"));
  QCOMPARE(panel->cards()[1]->badgeText(), QStringLiteral("Free"));
  QVERIFY(panel->cards()[1]->detailsText().contains(QStringLiteral("Premium until ")));
  savePng(m_page.get(), QStringLiteral("users-1280.png"));
  // The 50 ms wait lets the narrower layout apply before the second grab.
  m_page->resize(900, 900);
  QTest::qWait(50);
  savePng(m_page.get(), QStringLiteral("users-900.png"));

  // Scrolling to the end makes the rest, in order, and never more than 200.
  auto* scroll = m_page->findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
  // Each scroll to the bottom makes more cards and raises the maximum, so the scroll is repeated
  // inside the predicate.
  QVERIFY(waitFor([&] {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    return panel->cards().size() == 200;
  }, 60000));
  QCOMPARE(panel->cards().last()->accountId(), ids[199]);
  for (int i = 0; i < 200; ++i) QCOMPARE(panel->cards()[i]->accountId(), ids[i]);
  QTest::qWait(200);
  savePng(m_page.get(), QStringLiteral("users-end.png"));

  // listedCount matches without waiting, so the filter applies to the list already loaded. Index
  // 200 is blocked too, yet it must not appear.
  panel->chip(QStringLiteral("blocked"))->click();
  QVERIFY(panel->chip(QStringLiteral("blocked"))->isChecked());
  QVERIFY(!panel->chip(QStringLiteral("all"))->isChecked());
  QCOMPARE(panel->listedCount(), blocked);
  QVERIFY(waitFor([&] {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    return panel->cards().size() == blocked;
  }, 30000));
  for (UserAccountCard* card : panel->cards()) {
    QVERIFY(card->accountId() != ids[200]);
    QCOMPARE(card->badgeText(), QStringLiteral("Blocked"));
  }
  // Premium should list 57 accounts, and a fresh view begins again with only a few cards.
  panel->chip(QStringLiteral("premium"))->click();
  QCOMPARE(panel->listedCount(), premium);
  QVERIFY(panel->cards().size() <= 12);  // a new view starts with a first few cards
  panel->chip(QStringLiteral("free"))->click();
  // Free is 200 − 29 − 57 = 114.
  QCOMPARE(panel->listedCount(), 200 - blocked - premium);
  panel->chip(QStringLiteral("free"))->click();  // the selected chip stays selected
  QCOMPARE(panel->selectedFilter(), QStringLiteral("free"));
  QVERIFY(panel->chip(QStringLiteral("free"))->isChecked());
  // With accounts listed, the empty text is blank.
  QCOMPARE(panel->emptyText(), QString());
}

// Runs both directions of the card's block button, including a cancelled dialog.
void TestUsersScreensStack::blockAndUnblockThroughTheCard() {
  const QString id = seedListedAccount(QStringLiteral("blockme"), json(R"({"displayName": "Block Me", "phone": "+95 2"})"));
  UsersPanel* panel = openPanel();
  QVERIFY(waitFor([&] { return cardOf(panel, id) != nullptr; }));
  UserAccountCard* card = cardOf(panel, id);
  QCOMPARE(card->blockButton()->text(), QStringLiteral("Block"));

  // Cancelling writes nothing.
  card->blockButton()->click();
  QDialog* dialog = shownDialog(m_page.get(), QStringLiteral("blockUserDialog"));
  QVERIFY(dialog);
  button(dialog, QStringLiteral("dialogCancel"))->click();
  // The 300 ms pause gives any stray write time to land before the document is checked for
  // "disabled".
  QTest::qWait(300);
  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id))->contains("disabled"));

  card->blockButton()->click();
  dialog = shownDialog(m_page.get(), QStringLiteral("blockUserDialog"));
  QVERIFY(dialog);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Block user"));
  auto* reason = dialog->findChild<QPlainTextEdit*>(QStringLiteral("blockReasonField"));
  QCOMPARE(reason->toPlainText(), QStringLiteral("Your account has been blocked. Please contact support."));
  savePng(dialog, QStringLiteral("users-block-dialog.png"));
  // The surrounding spaces are entered on purpose, and the stored reason at 346 comes back
  // trimmed.
  reason->setPlainText(QStringLiteral("  Shared the account  "));
  QCOMPARE(button(dialog, QStringLiteral("dialogConfirm"))->text(), QStringLiteral("Block"));
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] { return card->badgeText() == u"Blocked"; }));
  QCOMPARE(card->blockButton()->text(), QStringLiteral("Unblock"));
  QCOMPARE(card->statusGlyph(), account_glyphs::blocked);
  const std::optional<cloud::Value> stored = readDocument(*m_writer, telegramAccountPath(id));
  QCOMPARE((*stored)["disabledReason"], cloud::Value("Shared the account"));

  // Unblocking stores an empty reason and shows no message bar.
  card->blockButton()->click();  // "Unblock", no dialog
  QVERIFY(waitFor([&] { return card->badgeText() == u"Free"; }));
  QCOMPARE(card->blockButton()->text(), QStringLiteral("Block"));
  QCOMPARE((*readDocument(*m_writer, telegramAccountPath(id)))["disabledReason"], cloud::Value(""));
  QVERIFY(barTexts(m_page.get()).isEmpty());
}

// The panel still lists through the session database it was built with. Only the actions, which go
// through the global services, run as the anonymous client.
void TestUsersScreensStack::failedBlockShowsTheSaveFailureText() {
  const QString id = seedListedAccount(QStringLiteral("refused"), json(R"({"displayName": "Refused"})"), 1);
  UsersPanel* panel = openPanel();
  QVERIFY(waitFor([&] { return cardOf(panel, id) != nullptr; }));
  UserAccountCard* card = cardOf(panel, id);
  // The actions now write as nobody; the security rules refuse them.
  const std::unique_ptr<cloud::FirestoreClient> nobody = testing::anonymousClient();
  setCloudServices(m_session.identity, nobody.get());
  card->blockButton()->click();
  QDialog* dialog = shownDialog(m_page.get(), QStringLiteral("blockUserDialog"));
  QVERIFY(dialog);
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] { return !barTexts(m_page.get()).isEmpty(); }));
  QCOMPARE(barTexts(m_page.get()), QStringList{"Save failed. Sign in again with an administrator account."});
  // After the refusal the card stays Free and the document gains no "disabled" field.
  QCOMPARE(card->badgeText(), QStringLiteral("Free"));
  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id))->contains("disabled"));

  QVERIFY(waitFor([&] { return barTexts(m_page.get()).isEmpty(); }, 6000));  // the 4-second bar has gone
  card->deleteButton()->click();
  dialog = shownDialog(m_page.get(), QStringLiteral("confirmDialog"));
  QVERIFY(dialog);
  // The delete prompt names the account by its displayName.
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
           QStringLiteral("Remove Refused and all linked devices from admin list?"));
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] { return !barTexts(m_page.get()).isEmpty(); }));
  QCOMPARE(barTexts(m_page.get()), QStringList{"Save failed. Sign in again with an administrator account."});
  // After a refused delete, both the document and its card remain.
  QVERIFY(readDocument(*m_writer, telegramAccountPath(id)));
  QVERIFY(cardOf(panel, id));
  setCloudServices(m_session.identity, m_session.database);
}

// The account is deleted while the block dialog is open. Confirming must then fail with the
// form-kept text rather than write.
void TestUsersScreensStack::blockOfAnAccountDeletedMeanwhile() {
  const QString id = seedListedAccount(QStringLiteral("deleted"), json(R"({"displayName": "Gone Soon"})"), 3);
  UsersPanel* panel = openPanel();
  QVERIFY(waitFor([&] { return cardOf(panel, id) != nullptr; }));
  cardOf(panel, id)->blockButton()->click();
  QDialog* dialog = shownDialog(m_page.get(), QStringLiteral("blockUserDialog"));
  QVERIFY(dialog);
  // Another administrator deletes the account while the dialog is open; its
  // card leaves the list.
  testing::awaitResult(m_writer->deleteDocument(telegramAccountPath(id)));
  QVERIFY(waitFor([&] { return cardOf(panel, id) == nullptr; }));
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] { return !barTexts(m_page.get()).isEmpty(); }));
  QCOMPARE(barTexts(m_page.get()), QStringList{"Save failed. Your form has been kept; please try again."});
  // No account came back holding only the block fields.
  QVERIFY(!readDocument(*m_writer, telegramAccountPath(id)));
}

// The device hashes derive from the account id. Their access paths join m_written, so cleanup also
// deletes any access documents made under them.
void TestUsersScreensStack::removeDeviceThroughTheTile() {
  const QString id = seedListedAccount(QStringLiteral("devices"), json(R"({"displayName": "Two Devices"})"), 2);
  const QString d1 = id + "-tv";
  const QString d2 = id + "-phone";
  writeDocument(*m_writer, deviceAdmissionPath(id),
                cloud::Value{{"schemaVersion", 1}, {"revision", 1},
                             {"devices", {{d1.toStdString(), {{"sessionId", "s1"}, {"deviceType", "tv"}}},
                                          {d2.toStdString(), {{"sessionId", "s2"}, {"platform", "android"}}}}}});
  m_written << deviceAdmissionPath(id) << accessDevicePath(d1) << accessDevicePath(d2);
  UsersPanel* panel = openPanel();
  QVERIFY(waitFor([&] { return cardOf(panel, id) && cardOf(panel, id)->rosterView()->tiles().size() == 2; }));
  UserAccountCard* card = cardOf(panel, id);
  QCOMPARE(card->rosterView()->headingText(), QStringLiteral("Active devices (2/2)"));

  // The tv device is the first tile, and deviceType "tv" gives it the label "TV".
  DeviceTile* tv = card->rosterView()->tiles().at(0);
  QCOMPARE(tv->labelText(), QStringLiteral("TV"));
  tv->removeButton()->click();
  QDialog* dialog = shownDialog(m_page.get(), QStringLiteral("confirmDialog"));
  QVERIFY(dialog);
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Remove device"));
  QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
           QStringLiteral("This device will be logged out/blocked."));
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] { return !barTexts(m_page.get()).isEmpty(); }));
  // Success shows "Device removed.", and the live roster then drops the tv, turning the heading to
  // 1/2.
  QCOMPARE(barTexts(m_page.get()), QStringList{"Device removed."});
  QVERIFY(waitFor([&] { return card->rosterView()->headingText() == u"Active devices (1/2)"; }));

  // Another writer re-admits the phone while the confirmation is open.
  DeviceTile* phone = card->rosterView()->tiles().at(0);
  QCOMPARE(phone->device().deviceHash, d2);
  phone->removeButton()->click();
  dialog = shownDialog(m_page.get(), QStringLiteral("confirmDialog"));
  QVERIFY(dialog);
  // The readmitted roster carries revision 5 and a new session id, written before the confirm is
  // clicked.
  const cloud::Value readmitted{{"schemaVersion", 1}, {"revision", 5},
                                {"devices", {{d2.toStdString(), {{"sessionId", "s2-new"}}}}}};
  writeDocument(*m_writer, deviceAdmissionPath(id), readmitted);
  button(dialog, QStringLiteral("dialogConfirm"))->click();
  QVERIFY(waitFor([&] {
    return barTexts(m_page.get()).contains(
        QStringLiteral("This device session changed. Review the current devices and try again."));
  }));
  // The refused removal leaves no access document for the phone and keeps the admission document
  // at revision 5.
  QVERIFY(!readDocument(*m_writer, accessDevicePath(d2)));
  QCOMPARE((*readDocument(*m_writer, deviceAdmissionPath(id)))["revision"], cloud::Value(5));
}

// QTEST_MAIN builds the application object that initTestCase themes through qApp.
QTEST_MAIN(TestUsersScreensStack)
