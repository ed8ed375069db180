/*
 * Screen tests of GenreSectionsPanel over a MemoryDatabase that init installs as the cloud
 * database before each test, and cleanup removes and deletes after it. A test seeds genre_sections
 * documents with store, builds a Page, waits with QTRY until the stream's queued first snapshot
 * fills the rows, then clicks, drags or renames and checks the stored orders, the commit count and
 * the page's message bar. Changes made straight to the map reach the panel only through
 * g_db->notify(), which lets a test play another administrator. A few tests call the write helpers
 * directly with a RecordingSink and no page.
 */
#include "tst_genresectionspanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "admin_sections/memorydatabase.h"
#include "cloudservices.h"
#include "core/awaittask.h"
#include "core_screens/screenstestkit.h"
#include "genresectionspanel.h"
#include "homesectionrow.h"
#include "homesectionrules.h"
#include "homesectionswitch.h"
#include "homesectiontextdialog.h"
#include "homesectionwrites.h"
#include "messagebarhost.h"
#include "sectionorderlist.h"
#include "studiotheme.h"
#include "textfield.h"

using namespace velmora;
using namespace testing_admin;

namespace {

// The text a permission-denied write leaves in the message bar, in the switch and rename tests.
const QString kNotAdministrator = QStringLiteral("Save failed. Sign in again with an administrator account.");

// Valid only between init and cleanup; store and orderOf read it.
MemoryDatabase* g_db = nullptr;

// A section page: the panel and the page's message bar.
struct Page {
  // Owned here and closed before it goes, as a section page is.
  QWidget& page = *new QWidget;
  // Declared after page, so the constructor can parent it to page; messages() reads both its shown
  // and queued texts.
  MessageBarHost* bar;
  // Stands for the console's new-genre text; it is passed by reference to the panel, whose line
  // edit follows it both ways.
  TextField newGenre;
  // Counts calls of the add callback the panel is built with.
  int adds = 0;
  // A child of page, so it is deleted with it.
  GenreSectionsPanel* panel;

  ~Page() {
    page.close();
    // Events posted during the close are sent before page and its children are deleted.
    QCoreApplication::sendPostedEvents();
    delete &page;
  }
  Page() : bar(new MessageBarHost(&page)) {
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 20, 20, 20);
    panel = new GenreSectionsPanel(newGenre, [this] { ++adds; }, &page);
    column->addWidget(panel);
    column->addStretch(1);
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page { background: rgb(8, 11, 18); }"));
  }
  // Rows in on-screen order; titles() and the tests index into it.
  QList<HomeSectionRow*> rows() const { return panel->list()->rows(); }
  QStringList titles() const {
    QStringList t;
    for (HomeSectionRow* row : rows()) t << row->title();
    return t;
  }
  QStringList messages() const {
    QStringList all;
    // The shown text comes first, then the queue; an empty shown text is left out, so an idle bar
    // gives an empty list.
    if (!bar->currentText().isEmpty()) all << bar->currentText();
    return all + bar->queuedTexts();
  }
};

QToolButton* action(HomeSectionRow* row, const char* name) {
  // Finds a row's tool button by object name; a wrong name gives null.
  return row->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Writes straight into the map without notify: seeded before a Page exists, the stream's first
// snapshot picks it up; after that, a test must call notify.
void store(const QString& id, const Value& fields) { g_db->documents[QStringLiteral("genre_sections/") + id] = fields; }

int orderOf(const QString& id) {
  // at() throws if the document or its order field is absent.
  return g_db->documents.at(QStringLiteral("genre_sections/") + id).at("order").get<int>();
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  // The event's button is always the left one; buttons gives the held state, so releases pass
  // NoButton.
  QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

void GenreSectionsPanelTest::initTestCase() {
  // Applied once for all tests, so the rendered PNGs use the studio look.
  applyStudioTheme(*qApp);
}

void GenreSectionsPanelTest::init() {
  // A fresh database per test, installed with no identity client.
  g_db = new MemoryDatabase;
  setCloudServices(nullptr, g_db);
}

void GenreSectionsPanelTest::cleanup() {
  setCloudServices(nullptr, nullptr);
  delete g_db;
  g_db = nullptr;
}

void GenreSectionsPanelTest::listsRowsWithTheirActions() {
  // Four documents are stored, but the expected rows leave out the one without an order and add
  // Newest Movies, which has no document and shows as Order -2; the stored __newest_series with
  // order 5 puts Newest Series last.
  store("Action", {{"title", "Action"}, {"order", 0}});
  store("Drama", {{"title", "Drama"}, {"order", 1}, {"visible", false}});
  store("__newest_series", {{"order", 5}, {"kind", "genre"}});
  store("No order", {{"title", "No order"}});
  Page page;
  page.page.resize(1240, 720);
  page.page.show();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Action", "Drama", "Newest Series"}));
  const QList<HomeSectionRow*> rows = page.rows();
  // The first row cannot move up and the last cannot move down; both built-in rows keep delete
  // disabled.
  QVERIFY(!action(rows[0], "moveUp")->isEnabled());
  QVERIFY(action(rows[0], "moveDown")->isEnabled());
  QVERIFY(!action(rows[3], "moveDown")->isEnabled());
  QVERIFY(!action(rows[0], "delete")->isEnabled());
  QVERIFY(!action(rows[3], "delete")->isEnabled());  // still the built-in newest-series row
  QVERIFY(action(rows[1], "delete")->isEnabled());
  QCOMPARE(rows[0]->findChild<QLabel*>("sectionOrder")->text(), QStringLiteral("Order -2"));
  QCOMPARE(rows[3]->findChild<QLabel*>("sectionOrder")->text(), QStringLiteral("Order 5"));
  // rows[2] is Drama, stored with visible false, so its switch is off; Action has no visible field
  // and its switch is on.
  QVERIFY(!rows[2]->findChild<HomeSectionSwitch*>()->isChecked());
  QVERIFY(rows[1]->findChild<HomeSectionSwitch*>()->isChecked());
  QCOMPARE(page.panel->list()->height(), 360);
  const QStringList tips{action(rows[1], "moveUp")->toolTip(), action(rows[1], "moveDown")->toolTip(),
                         action(rows[1], "rename")->toolTip(), action(rows[1], "delete")->toolTip()};
  QCOMPARE(tips, (QStringList{"Move up", "Move down", "Rename", "Delete"}));
  const QStringList texts = testkit::visibleTexts(page.panel);
  for (const char* text : {"Home section order", "New genre", "Add", "Add default genre list", "Sync current media genres"})
    QVERIFY2(texts.contains(QString::fromLatin1(text)), text);
  QVERIFY(testkit::renderToPng(&page.page, QSize(1280, 720), QStringLiteral("genresections-1280.png")));
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 720), QStringLiteral("genresections-900.png")));
}

void GenreSectionsPanelTest::narrowRowsPutTheActionsOnALineOfTheirOwn() {
  // One stored row plus the two built-ins makes three rows.
  store("Investigation and Martial Arts Classics", {{"order", 0}});
  Page page;
  page.page.resize(430, 720);
  page.page.show();
  QTRY_COMPARE(page.rows().size(), 3);
  HomeSectionRow* row = page.rows()[1];
  // The page is 430 wide with 20 px margins on each side, so the panel gets at most 390.
  QTRY_VERIFY(row->width() < 390);
  QVERIFY(row->isNarrow());
  QWidget* title = row->findChild<QWidget*>("sectionTitle");
  QToolButton* rename = action(row, "rename");
  // Narrow: the rename button sits below the middle of the title, on a line of its own.
  QVERIFY(rename->mapTo(row, QPoint(0, 0)).y() > title->mapTo(row, QPoint(0, 0)).y() + title->height() / 2);
  QVERIFY(testkit::renderToPng(&page.page, QSize(430, 720), QStringLiteral("genresections-narrow.png")));
  page.page.resize(1000, 720);
  // Widening the page makes the row wide again.
  QTRY_VERIFY(!page.rows()[1]->isNarrow());
}

void GenreSectionsPanelTest::stepActionsWriteOneBatch() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  Page page;
  page.page.show();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Action"}));
  // Newest Movies swaps with Newest Series; one batch renumbers all three rows from 0.
  action(page.rows()[0], "moveDown")->click();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Series", "Newest Movies", "Action"}));
  QCOMPARE(g_db->commits, 1);
  QCOMPARE(orderOf("__newest_series"), 0);
  QCOMPARE(orderOf("__newest_movies"), 1);
  QCOMPARE(orderOf("Action"), 2);
  // Written rows carry updatedAt, which the in-memory store turns into a timestamp.
  QVERIFY(cloud::isTimestamp(g_db->documents.at("genre_sections/Action").at("updatedAt")));
  // rows[2] is Action; moving it up is a second batch.
  action(page.rows()[2], "moveUp")->click();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Series", "Action", "Newest Movies"}));
  QCOMPARE(g_db->commits, 2);
}

void GenreSectionsPanelTest::draggingARowBelowTheLastRenumbersAll() {
  Page page;
  page.page.resize(1000, 720);
  page.page.show();
  // Stored after the page listens, so notify is needed for the panel to see it.
  store("Action", {{"title", "Action"}, {"order", 0}});
  g_db->notify();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Action"}));
  testkit::settle();
  QWidget* handle = page.rows()[0]->dragHandle();
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  HomeSectionRow* last = page.rows()[2];
  // Two pixels above the bottom of the last row, so the drop falls after it.
  const QPoint end = last->mapToGlobal(QPoint(last->width() / 2, last->height() - 2));
  sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
  QVERIFY(page.panel->list()->isDragging());
  // A snapshot during the drag waits for the drop.
  g_db->notify();
  sendMouse(handle, QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
  sendMouse(handle, QEvent::MouseMove, end, Qt::LeftButton);
  // The indicator shows during the move, before the release.
  QVERIFY(page.panel->list()->findChild<QFrame*>("dropIndicator")->isVisible());
  sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);
  // Newest Movies, dragged below Action, ends last and the batch renumbers the rows 0 to 2.
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Series", "Action", "Newest Movies"}));
  QCOMPARE(g_db->commits, 1);
  QCOMPARE(orderOf("__newest_series"), 0);
  QCOMPARE(orderOf("Action"), 1);
  QCOMPARE(orderOf("__newest_movies"), 2);

  // Dropped where it was: nothing is written.
  QWidget* again = page.rows()[1]->dragHandle();
  const QPoint here = again->mapToGlobal(again->rect().center());
  sendMouse(again, QEvent::MouseButtonPress, here, Qt::LeftButton);
  // A 3 px move leaves the row where it started, so no batch is sent.
  sendMouse(again, QEvent::MouseButtonRelease, here + QPoint(0, 3), Qt::NoButton);
  testkit::settle();
  QCOMPARE(g_db->commits, 1);
}

void GenreSectionsPanelTest::aDropWritesTheRowsAsLastStored() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  store("Drama", {{"title", "Drama"}, {"order", 1}});
  store("Horror", {{"title", "Horror"}, {"order", 2}});
  Page page;
  page.page.resize(1000, 720);
  page.page.show();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Action", "Drama", "Horror"}));
  QWidget* handle = page.rows()[2]->dragHandle();
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  HomeSectionRow* last = page.rows()[4];
  const QPoint end = last->mapToGlobal(QPoint(last->width() / 2, last->height() - 2));
  sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
  QVERIFY(page.panel->list()->isDragging());
  sendMouse(handle, QEvent::MouseMove, end, Qt::LeftButton);
  // Meanwhile another administrator deletes Horror and renames Drama.
  g_db->documents.erase(QStringLiteral("genre_sections/Horror"));
  g_db->documents[QStringLiteral("genre_sections/Drama")]["title"] = "Drama films";
  g_db->notify();
  // The drag holds the snapshot back: the rows still show the old list.
  QCOMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Action", "Drama", "Horror"}));
  sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);

  // The drop is applied to the rows as stored now: Horror is gone and Drama carries its new title,
  // so Action lands after Drama films and four rows are renumbered 0 to 3.
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Drama films", "Action"}));
  QCOMPARE(g_db->commits, 1);
  QVERIFY(!g_db->documents.count(QStringLiteral("genre_sections/Horror")));  // not written back
  QCOMPARE(g_db->documents.at("genre_sections/Drama").at("title").get<std::string>(), std::string("Drama films"));
  QCOMPARE(orderOf("__newest_movies"), 0);
  QCOMPARE(orderOf("__newest_series"), 1);
  QCOMPARE(orderOf("Drama"), 2);
  QCOMPARE(orderOf("Action"), 3);

  // The dragged row itself deleted during the drag: the drop writes nothing.
  handle = page.rows()[3]->dragHandle();
  const QPoint from = handle->mapToGlobal(handle->rect().center());
  const QPoint top = page.rows()[0]->mapToGlobal(QPoint(10, 2));
  sendMouse(handle, QEvent::MouseButtonPress, from, Qt::LeftButton);
  sendMouse(handle, QEvent::MouseMove, top, Qt::LeftButton);
  g_db->documents.erase(QStringLiteral("genre_sections/Action"));
  g_db->notify();
  sendMouse(handle, QEvent::MouseButtonRelease, top, Qt::NoButton);
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Drama films"}));
  QCOMPARE(g_db->commits, 1);
  QVERIFY(!g_db->documents.count(QStringLiteral("genre_sections/Action")));
}

// The list on screen lags behind another administrator's writes: "Move
// down" swaps the row with its neighbour as stored now, writes only the rows
// whose order changes and never a row deleted meanwhile.
void GenreSectionsPanelTest::aMoveIsToldAgainstTheRowsAsStoredNow() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  store("Drama", {{"title", "Drama"}, {"order", 1}});
  store("Horror", {{"title", "Horror"}, {"order", 2}});
  store("Western", {{"title", "Western"}, {"order", 3}});
  Page page;
  page.page.show();
  QTRY_COMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series", "Action", "Drama", "Horror", "Western"}));
  // Another administrator deletes Drama and renames Horror; this panel has
  // not heard of it yet.
  g_db->documents.erase(QStringLiteral("genre_sections/Drama"));
  g_db->documents[QStringLiteral("genre_sections/Horror")]["title"] = "Horror films";
  // Cleared so later checks see only this move's writes.
  g_db->writtenPaths.clear();
  // rows[2] is Action as shown; its neighbour below is Drama on screen but Horror as stored.
  action(page.rows()[2], "moveDown")->click();
  QTRY_COMPARE(g_db->commits, 1);
  QVERIFY(!g_db->documents.count(QStringLiteral("genre_sections/Drama")));  // no stub came back
  QCOMPARE(g_db->documents.at("genre_sections/Horror").at("title").get<std::string>(), std::string("Horror films"));
  // As stored: Newest Movies -2, Newest Series -1, Action 0, Horror 2,
  // Western 3; Action and Horror swap and every row is renumbered 0..4.
  QCOMPARE(orderOf("__newest_movies"), 0);
  QCOMPARE(orderOf("__newest_series"), 1);
  QCOMPARE(orderOf("Horror"), 2);
  QCOMPARE(orderOf("Action"), 3);
  QCOMPARE(orderOf("Western"), 4);
  QTRY_COMPARE(page.titles(),
               (QStringList{"Newest Movies", "Newest Series", "Horror films", "Action", "Western"}));
  // The lagging list is not treated as an error: no message.
  QCOMPARE(page.messages(), QStringList{});

  // Rows whose order stays are not written: Horror and Action swap back.
  g_db->writtenPaths.clear();
  // rows[3] is Action after the first move; moving it up swaps it back with Horror films.
  action(page.rows()[3], "moveUp")->click();
  QTRY_COMPARE(g_db->commits, 2);
  QCOMPARE(orderOf("Action"), 2);
  QCOMPARE(orderOf("Horror"), 3);
  QStringList written = g_db->writtenPaths;
  // Sorted, since the order in which the batch writes its paths is not checked.
  written.sort();
  QCOMPARE(written, (QStringList{"genre_sections/Action", "genre_sections/Horror"}));

  // The moved row itself deleted meanwhile: nothing is written.
  g_db->documents.erase(QStringLiteral("genre_sections/Action"));
  // rows[2] is Action again, gone from store but still on screen.
  action(page.rows()[2], "moveDown")->click();
  testkit::settle();
  QCOMPARE(g_db->commits, 2);
  QVERIFY(!g_db->documents.count(QStringLiteral("genre_sections/Action")));
}

void GenreSectionsPanelTest::aStreamErrorLeavesTheBuiltInRows() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  Page page;
  page.page.show();
  QTRY_COMPARE(page.rows().size(), 3);
  // An error on the stream drops the stored rows but keeps the two built-ins and shows no message.
  g_db->failStreams(cloud::CloudError("cloud_firestore", "unavailable", "offline"));
  QCOMPARE(page.titles(), (QStringList{"Newest Movies", "Newest Series"}));
  QCOMPARE(page.messages(), QStringList{});
}

void GenreSectionsPanelTest::aRefusedSwitchShowsTheTextAndTurnsBack() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  Page page;
  page.page.show();
  QTRY_COMPARE(page.rows().size(), 3);
  g_db->writeFailure = cloud::CloudError("cloud_firestore", "permission-denied", "no");
  // rows[2] is Action, which has no visible field, so its switch starts on.
  auto* toggle = page.rows()[2]->findChild<HomeSectionSwitch*>();
  toggle->click();
  QTRY_COMPARE(page.messages(), QStringList{kNotAdministrator});
  // The refused write turns the switch back on.
  QTRY_VERIFY(toggle->isChecked());

  g_db->writeFailure.reset();
  toggle->click();
  // With writes allowed, the same click stores visible false.
  QTRY_VERIFY(g_db->documents.at("genre_sections/Action").at("visible") == false);
  QVERIFY(!toggle->isChecked());
}

void GenreSectionsPanelTest::aFailedRenameKeepsTheDialogOpen() {
  store("Action", {{"title", "Action"}, {"order", 0}});
  Page page;
  page.page.show();
  QTRY_COMPARE(page.rows().size(), 3);
  action(page.rows()[2], "rename")->click();
  HomeSectionTextDialog* dialog = nullptr;
  // Assigns inside the condition, so the dialog is known once it shows.
  QTRY_VERIFY((dialog = page.panel->findChild<HomeSectionTextDialog*>()) && dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename section"));
  QCOMPARE(dialog->field()->text(), QStringLiteral("Action"));
  QVERIFY(testkit::renderToPng(dialog, QSize(420, 190), QStringLiteral("genresections-rename.png")));

  g_db->writeFailure = cloud::CloudError("cloud_firestore", "permission-denied", "no");
  // The padded text is trimmed on save, as the stored "Action films" later shows.
  dialog->field()->setText(QStringLiteral("  Action films "));
  testkit::buttonWithText(dialog, QStringLiteral("Save"))->click();
  QTRY_COMPARE(page.messages(), QStringList{kNotAdministrator});
  QVERIFY(dialog->isVisible());
  // After the failure the dialog leaves its saving state and both buttons work again.
  QVERIFY(!dialog->isSaving());
  QVERIFY(testkit::buttonWithText(dialog, QStringLiteral("Save"))->isEnabled());
  QVERIFY(testkit::buttonWithText(dialog, QStringLiteral("Cancel"))->isEnabled());

  g_db->writeFailure.reset();
  // The QPointer turns null once the dialog is deleted after a good save.
  QPointer<HomeSectionTextDialog> watched(dialog);
  testkit::buttonWithText(dialog, QStringLiteral("Save"))->click();
  QTRY_VERIFY(watched.isNull());  // closed and released
  QCOMPARE(g_db->documents.at("genre_sections/Action").at("title").get<std::string>(), std::string("Action films"));
  QTRY_COMPARE(page.titles().last(), QStringLiteral("Action films"));
}

void GenreSectionsPanelTest::syncButtonIsBusyWhileTheSyncRuns() {
  // One media document naming the genre Heist, which has no section yet.
  g_db->documents["media/m1"] = Value{{"title", "x"}, {"genres", {"Heist"}}};
  // Held commits keep the sync running until releaseCommits.
  g_db->holdCommits = true;
  Page page;
  page.page.show();
  auto* sync = page.panel->findChild<QPushButton*>("syncMediaGenres");
  sync->click();
  QTRY_COMPARE(g_db->heldCommits(), 1);
  QVERIFY(page.panel->isSyncing());
  QVERIFY(!sync->isEnabled());
  // Called directly while a sync is held; heldCommits staying at 1 shows it started no second
  // batch.
  page.panel->runSyncMediaGenres();  // ignored while one runs
  testkit::settle();
  QCOMPARE(g_db->heldCommits(), 1);
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 720), QStringLiteral("genresections-syncing.png")));
  g_db->releaseCommits();
  QTRY_VERIFY(sync->isEnabled());
  // After release the sync reports its count and stores Heist as a media-sourced section at order
  // 0.
  QCOMPARE(page.messages(), QStringList{QStringLiteral("Loaded 1 existing genres")});
  const Value& heist = g_db->documents.at("genre_sections/Heist");
  QCOMPARE(heist.at("source").get<std::string>(), std::string("media"));
  QCOMPARE(heist.at("order").get<int>(), 0);
}

void GenreSectionsPanelTest::defaultListButtonIsBusyWhileItRuns() {
  g_db->holdCommits = true;
  Page page;
  page.page.show();
  auto* defaults = page.panel->findChild<QPushButton*>("addDefaultGenres");
  defaults->click();
  QTRY_COMPARE(g_db->heldCommits(), 1);
  QVERIFY(page.panel->isAddingDefaultGenres());
  QVERIFY(!defaults->isEnabled());
  // A second run would read the collection before the first commits and
  // write the same rows again.
  page.panel->runAddDefaultGenres();
  QCOMPARE(g_db->heldCommits(), 1);
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 720), QStringLiteral("genresections-defaults-busy.png")));
  g_db->releaseCommits();
  QTRY_VERIFY(defaults->isEnabled());
  QVERIFY(!page.panel->isAddingDefaultGenres());
  QCOMPARE(g_db->commits, 1);
  // One batch writes the whole default list.
  QCOMPARE(page.messages(), QStringList{QStringLiteral("Added 35 genres")});
}

void GenreSectionsPanelTest::newGenreFieldFollowsTheConsoleState() {
  Page page;
  page.newGenre.setText(QStringLiteral("Kept draft"));
  Page again;  // a page opened later shows the console's text
  again.newGenre.setText(QStringLiteral("Kept draft"));
  auto* field = again.panel->findChild<QLineEdit*>("newGenre");
  QCOMPARE(field->text(), QStringLiteral("Kept draft"));
  field->clear();
  QTest::keyClicks(field, QStringLiteral("Horror"));
  QCOMPARE(again.newGenre.text(), QStringLiteral("Horror"));
  QTest::keyClick(field, Qt::Key_Return);
  again.panel->findChild<QPushButton*>("addGenre")->click();
  // Return in the field and a click on Add each call the add callback, so adds reaches 2.
  QCOMPARE(again.adds, 2);
  again.newGenre.clear();
  // Clearing the console text clears the panel's field too.
  QCOMPARE(field->text(), QString());
}

void GenreSectionsPanelTest::defaultListOnAnEmptyCollection() {
  // No page here: messages go to this sink and no stream is read.
  auto sink = std::make_shared<RecordingSink>();
  velmora::testing::awaitResult(addDefaultGenres(sink));
  QCOMPARE(sink->messages, QStringList{QStringLiteral("Added 35 genres")});
  QCOMPARE(g_db->commits, 1);
  QCOMPARE(orderOf("Latest Movies"), 0);
  // The 35 defaults take orders 0 to 34, Latest Movies first and Myanmar last.
  QCOMPARE(orderOf("Myanmar"), 34);
  // The in-memory database stores the server time as 1,700,000,000 s.
  cloud::Value sciFi = cloud::Value::parse(R"({"title":"Sci-Fi","order":22,"visible":true})");
  sciFi["updatedAt"] = cloud::timestampFromMicros(1700000000000000);
  // Compared as dumped text, so the stored document must hold exactly title, order, visible and
  // updatedAt with these values.
  QCOMPARE(QString::fromStdString(g_db->documents.at("genre_sections/Sci-Fi").dump()),
           QString::fromStdString(sciFi.dump()));
  // A second run on a non-empty collection writes nothing and says so.
  velmora::testing::awaitResult(addDefaultGenres(sink));
  QCOMPARE(sink->messages.last(), QStringLiteral("Genres already exist"));
  QCOMPARE(g_db->commits, 1);
}

void GenreSectionsPanelTest::orderCommitWaitsAtMostItsBudget() {
  // Only rows still stored are written.
  store("a", {{"title", "A"}, {"order", 0}});
  store("b", {{"title", "B"}, {"order", 1}});
  g_db->holdCommits = true;
  auto sink = std::make_shared<RecordingSink>();
  const QList<HomeSection> rows{{"a", "A", 0, true, "genre"}, {"b", "B", 1, true, "genre"}};
  QElapsedTimer clock;
  clock.start();
  // The commit is held, so the 300 ms budget runs out first.
  auto outcome = velmora::testing::awaitTask(saveSectionOrder(reorderSections(rows, 0, 2), sink,
                                                              std::chrono::milliseconds(300)));
  // Running out of budget still gives an ok outcome; the sink gets the kept-form message instead.
  QVERIFY(outcome.ok());
  QVERIFY(clock.elapsed() >= 250);  // coarse timers may fire up to 5 % early
  QVERIFY(clock.elapsed() < 3000);
  QCOMPARE(sink->messages, QStringList{QStringLiteral("Save failed. Your form has been kept; please try again.")});
  // The batch was still sent and lands later.
  g_db->releaseCommits();
  QTRY_COMPARE(g_db->commits, 1);
  // The batch that landed put b first.
  QCOMPARE(orderOf("b"), 0);

  // A commit that answers in time shows nothing.
  g_db->holdCommits = false;
  sink->messages.clear();
  // Default budget; the commit answers at once, so the sink stays empty.
  QVERIFY(velmora::testing::awaitTask(saveSectionOrder(reorderSections(rows, 1, 0), sink)).ok());
  QCOMPARE(sink->messages, QStringList{});
}

// A stored title that looks like markup shows in the row's tool tip as
// written, in the wide and in the narrow row (each makes its title anew).
void GenreSectionsPanelTest::storedTitleToolTipIsPlainText() {
  const QString title = QStringLiteral("<i>Thrillers</i> &lt;18");
  store("thrillers", {{"title", title.toStdString()}, {"order", 0}});
  Page page;
  page.page.resize(1240, 720);
  page.page.show();
  QTRY_VERIFY(page.titles().contains(title));
  // Looks the row up by title on each call, so the check after the resize reads the row as it is
  // then, not a widget from before.
  const auto row = [&page, &title] { return page.rows().at(page.titles().indexOf(title)); };
  // The tool tip must equal the raw string, tags and entity shown as typed.
  QCOMPARE(testkit::shownToolTip(row()->findChild<QWidget*>("sectionTitle")), title);
  page.page.resize(430, 720);
  QTRY_VERIFY(row()->isNarrow());
  QCOMPARE(testkit::shownToolTip(row()->findChild<QWidget*>("sectionTitle")), title);
}

QTEST_MAIN(GenreSectionsPanelTest)
