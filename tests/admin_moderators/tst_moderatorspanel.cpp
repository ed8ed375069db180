/*
 * Exercises ModeratorsPanel end to end without a real back-end. Each test builds a Page that hosts
 * the panel the way the console does, then feeds the panel's staff_roles listener with snapshots
 * or errors through FakeDocumentDatabase. It inspects the widgets that result and the HTTP
 * requests the panel and its totals card send to ScriptedHttpServer. init resets the server and
 * registers the stats reply again before every test, so a test that resets the server itself must
 * register that reply again. Rows and totals headers are found by object name and put in screen
 * order by their layout index. Some tests also write PNG renderings of the panel and its dialog.
 */
#include "tst_moderatorspanel.h"

#include <algorithm>

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "admin/screens/moderatorcreateddialog.h"
#include "admin/screens/moderatorspanel.h"
#include "admin/screens/moderatoruploadspanel.h"
#include "admin/screens/uploadstatrow.h"
#include "cloudservices.h"
#include "core_screens/screenstestkit.h"
#include "elidinglabel.h"
#include "fakedocumentdatabase.h"
#include "messagebarhost.h"
#include "settings.h"
#include "studiotheme.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Target of the upload totals request. statsRequests counts requests to it, so tests can subtract
// that background traffic from the server's total and count only access writes.
const QByteArray kStatsPath = "/api/studio/media/stats";

// Turns (id, JSON fields) pairs into staff_roles documents, keeping the order of the pairs. Tests
// rely on that order, for example to see a new m0 placed ahead of m1.
cloud::QuerySnapshot snapshotOf(std::initializer_list<std::pair<const char*, const char*>> docs) {
  cloud::QuerySnapshot snapshot;
  for (const auto& [id, fields] : docs) snapshot.docs.push_back(documentOf(QStringLiteral("staff_roles"), QString::fromLatin1(id), fields));
  return snapshot;
}

// A section page as the console gives it: dark background, a scrolling
// column with the panel, and the page's message-bar host.
struct Page {
  // Creates the panel before the MessageBarHost, inside a resizable scroll area with 20-pixel
  // margins. Showing the page lets layouts run, so the y positions from mapTo and the focus checks
  // in later tests measure a laid-out widget. Width defaults to 1280; rendering also uses 900.
  explicit Page(FakeDocumentDatabase* database, int width = 1280) {
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page { background: rgb(8, 11, 18); }"));
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    panel = new ModeratorsPanel(content, database);
    column->addWidget(panel);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    bars = new MessageBarHost(&page);
    page.resize(width, 1000);
    page.show();
  }
  QStringList texts() const { return testkit::visibleTexts(panel); }
  // Adds each bool comparison as 0 or 1. Example: three requests with one to kStatsPath returns 1,
  // so requestCount() minus this gives 2 access writes.
  int statsRequests(const ScriptedHttpServer& server) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.target == kStatsPath;
    return n;
  }
  // In their order on screen.
  QList<QWidget*> rows() const {
    // findChildren gives no guaranteed screen order. Rows hidden relative to the panel are dropped
    // first.
    QList<QWidget*> out;
    for (QWidget* w : panel->findChildren<QWidget*>(QStringLiteral("moderatorRow"))) {
      if (w->isVisibleTo(panel)) out << w;
    }
    // Sorts by each row's index in its parent widget's layout. stable_sort keeps the findChildren
    // order when two indices are equal.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
      return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    return out;
  }

  QWidget page;
  ModeratorsPanel* panel = nullptr;
  MessageBarHost* bars = nullptr;
};

// Returns an empty string when the row has no ElidingLabel of that name, so a missing label shows
// up as a failed comparison rather than a crash.
QString rowText(QWidget* row, const char* name) {
  auto* label = row->findChild<ElidingLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

// The colour of the drawn part of the status icon.
QColor iconColour(QWidget* row) {
  // Scans every pixel and keeps the most opaque one. Anti-aliased edges are partly transparent, so
  // the result is the icon's solid fill. Because the comparison is strict, the first pixel with
  // the top alpha wins in row-major order. A fully transparent image returns an invalid QColor.
  auto* icon = row->findChild<QLabel*>(QStringLiteral("moderatorStatusIcon"));
  const QImage image = icon->pixmap().toImage();
  QColor best;
  int bestAlpha = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > bestAlpha) {
        bestAlpha = c.alpha();
        best = c;
      }
    }
  }
  return best;
}

// Returns null when the row has no QPushButton with this name.
QAbstractButton* rowButton(QWidget* row) { return row->findChild<QPushButton*>(QStringLiteral("moderatorAccessToggle")); }

// Totals reply used by init. m1 has 3.9 videos and -2 series, which totalsCardLinesAndDay expects
// to see as "3" and "-2". There is no entry for m9, so m9 shows zeros.
const char* kStats =
    R"({"total":9,"moderators":{"m1":{"videos":3.9,"series":-2,"todayVideos":1,"todaySeries":0},)"
    R"("m2":{"videos":12,"series":4,"todayVideos":0,"todaySeries":2}}})";

}  // namespace

// Runs once. The studio theme supplies the palette whose accent colour the tests compare. Studio
// requests are pointed at the scripted server, and the fake identity client is registered with a
// null second service.
void ModeratorsPanelTest::initTestCase() {
  applyStudioTheme(*qApp);
  velmora::testing::useStudioAt(m_server.baseUrl());
  setCloudServices(&m_identity, nullptr);
}

// Runs before each test. reset clears both the recorded requests and the registered replies, so
// the stats reply has to be registered again here. A fresh signed-in admin user with a token is
// also set.
void ModeratorsPanelTest::init() {
  m_server.reset();
  m_server.setReplyFor(kStatsPath, ScriptedReply::json(200, kStats));
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("a@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

// Waits for the totals card, which appears only after a non-empty snapshot. For each text it then
// records the top of a visible matching label or button in panel coordinates; when several widgets
// match, the last one found is used. The tops must never decrease, which fixes the order form,
// then list, then totals card.
void ModeratorsPanelTest::formAndListHeadingsInOrder() {
  FakeDocumentDatabase database;
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","role":"moderator","active":true})"}}));
  QTRY_VERIFY(page.panel->uploadsPanel());
  // The form, the list and the totals card from top to bottom.
  const QStringList order{"Create a moderator account", "Moderator email", "Create moderator", "Moderator accounts",
                          "Moderator uploads", "Expand an account to see upload totals."};
  QList<int> tops;
  for (const QString& text : order) {
    QWidget* shown = nullptr;
    for (QWidget* w : page.panel->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(page.panel)) continue;
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      if ((label && label->text() == text) || (button && button->text() == text)) shown = w;
    }
    QVERIFY2(shown, qPrintable(text));
    tops << shown->mapTo(page.panel, QPoint()).y();
  }
  QStringList where;
  for (int top : tops) where << QString::number(top);
  QVERIFY2(std::is_sorted(tops.begin(), tops.end()), qPrintable(where.join(u' ')));
  // Relies on the e-mail field being the first QLineEdit the panel holds.
  QCOMPARE(page.panel->findChild<QLineEdit*>()->accessibleName(), QStringLiteral("Moderator email"));
}

void ModeratorsPanelTest::listStates() {
  FakeDocumentDatabase database;
  Page page(&database);
  // The panel starts its staff_roles query as soon as it is built. Before any snapshot arrives,
  // neither the empty text nor the error text may be shown.
  QCOMPARE(database.lastQuery()->collectionPath, QStringLiteral("staff_roles"));
  // No snapshot yet: the progress circle, no state text.
  QVERIFY(!page.texts().contains(QStringLiteral("No moderators have been assigned yet.")));
  QVERIFY(!page.texts().contains(QStringLiteral("Unable to load moderator accounts.")));

  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","role":"moderator","active":true})"}}));
  QTRY_VERIFY(page.panel->uploadsPanel());
  QCOMPARE(page.rows().size(), 1);

  // An empty list shows its text and no totals card.
  database.deliverQuery(cloud::QuerySnapshot{});
  QTRY_VERIFY(!page.panel->uploadsPanel());
  QVERIFY(page.texts().contains(QStringLiteral("No moderators have been assigned yet.")));
  QVERIFY(!page.texts().contains(QStringLiteral("Moderator uploads")));
  QCOMPARE(page.rows().size(), 0);

  // A failing stream: the text alone, in place of the list and the totals.
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"}}));
  QTRY_VERIFY(page.panel->uploadsPanel());
  database.deliverError(cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("permission-denied"), {}));
  QTRY_VERIFY(!page.panel->uploadsPanel());
  QVERIFY(page.texts().contains(QStringLiteral("Unable to load moderator accounts.")));
  QVERIFY(!page.texts().contains(QStringLiteral("Moderator uploads")));
  QCOMPARE(page.rows().size(), 0);

  // The panel's stream ends with the panel.
  QCOMPARE(database.liveListeners(), 1);
  delete page.panel;
  QCOMPARE(database.liveListeners(), 0);
}

// Titles use the e-mail and fall back to the document id, with the id as subtitle. Only a boolean
// true for active counts as active. m2's string "true" and m3's missing flag both get Restore and
// the grey icon, while m1 gets Revoke and the accent icon.
void ModeratorsPanelTest::rowsShowAccessByActiveFlag() {
  FakeDocumentDatabase database;
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"},
                                    {"m2", R"({"active":"true"})"},
                                    {"m3", R"({"email":"three@velmora.test"})"}}));
  const QList<QWidget*> rows = page.rows();
  QCOMPARE(rows.size(), 3);
  const QStringList titles{rowText(rows[0], "moderatorTitle"), rowText(rows[1], "moderatorTitle"),
                           rowText(rows[2], "moderatorTitle")};
  QCOMPARE(titles, (QStringList{"one@velmora.test", "m2", "three@velmora.test"}));
  QCOMPARE(rowText(rows[0], "moderatorSubtitle"), QStringLiteral("m1"));
  QCOMPARE(rowText(rows[2], "moderatorSubtitle"), QStringLiteral("m3"));
  QCOMPARE(rowButton(rows[0])->text(), QStringLiteral("Revoke"));
  QCOMPARE(rowButton(rows[1])->text(), QStringLiteral("Restore"));
  QCOMPARE(rowButton(rows[2])->text(), QStringLiteral("Restore"));
  QCOMPARE(iconColour(rows[0]).rgb(), qRgb(78, 230, 168));
  QCOMPARE(iconColour(rows[1]).rgb(), qRgb(170, 180, 200));
  QCOMPARE(iconColour(rows[2]).rgb(), qRgb(170, 180, 200));
}

void ModeratorsPanelTest::revokeAndRestoreCallTheBackEnd() {
  FakeDocumentDatabase database;
  Page page(&database);
  // Both toggle writes in this test are answered by this 200 reply.
  m_server.setReplyFor("/api/studio/staff_roles/", ScriptedReply::json(200, R"({"ok":true})"));
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"}, {"m2", R"({})"}}));
  QList<QWidget*> rows = page.rows();
  QTest::mouseClick(rowButton(rows[0]), Qt::LeftButton);
  QTest::mouseClick(rowButton(rows[1]), Qt::LeftButton);
  // Waits until exactly two requests other than stats have arrived.
  QTRY_COMPARE(m_server.requestCount() - page.statsRequests(m_server), 2);
  QStringList bodies;
  for (const auto& r : m_server.requests()) {
    if (r.target.startsWith("/api/studio/staff_roles/")) bodies << QString::fromUtf8(r.target + " " + r.body);
  }
  // The two writes may arrive in either order, so the bodies are sorted before comparing. Each
  // body sends the document's e-mail, or an empty string when it has none, with active flipped: m1
  // true becomes false, and m2's missing flag becomes true.
  bodies.sort();
  QCOMPARE(bodies, (QStringList{R"(/api/studio/staff_roles/m1 {"email":"one@velmora.test","active":false})",
                                R"(/api/studio/staff_roles/m2 {"email":"","active":true})"}));
  // Nothing changes until the write reaches the list.
  QCOMPARE(rowButton(page.rows()[0])->text(), QStringLiteral("Revoke"));
  QCOMPARE(page.bars->currentText(), QString());

  // A refused change shows its text.
  m_server.reset();
  m_server.setReplyFor(kStatsPath, ScriptedReply::json(200, kStats));
  m_server.setReplyFor("/api/studio/staff_roles/", ScriptedReply::json(403, R"({"detail":"no"})"));
  QTest::mouseClick(rowButton(page.rows()[0]), Qt::LeftButton);
  QTRY_COMPARE(page.bars->currentText(), QStringLiteral("Could not update moderator access."));
}

// A new snapshot keeps the row of every moderator that stays (the same
// widget, changed in place, a focused button still focused) and places new
// and removed ones; a row's button acts on the latest snapshot.
void ModeratorsPanelTest::rowsFollowSnapshotsInPlace() {
  // The window must be active for focus to be set and read back. QPointer lets the test see
  // whether a row widget was destroyed.
  FakeDocumentDatabase database;
  Page page(&database);
  QVERIFY(QTest::qWaitForWindowActive(&page.page));
  m_server.setReplyFor("/api/studio/staff_roles/", ScriptedReply::json(200, R"({"ok":true})"));
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"},
                                    {"m2", R"({"email":"two@velmora.test","active":true})"},
                                    {"m3", R"({"email":"three@velmora.test","active":true})"}}));
  QList<QPointer<QWidget>> first;
  for (QWidget* row : page.rows()) first << row;
  QCOMPARE(first.size(), 3);
  const QPointer<QWidget> gone = first[2];
  rowButton(first[1])->setFocus(Qt::MouseFocusReason);
  QCOMPARE(QApplication::focusWidget(), rowButton(first[1]));

  // The new snapshot adds m0 at the front, flips m1 to inactive, keeps m2 and drops m3.
  database.deliverQuery(snapshotOf({{"m0", R"({"email":"zero@velmora.test","active":true})"},
                                    {"m1", R"({"email":"one@velmora.test","active":false})"},
                                    {"m2", R"({"email":"two@velmora.test","active":true})"}}));
  // Removed rows are destroyed through deferred deletion. Flushing those events is what makes gone
  // null before it is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<QWidget*> rows = page.rows();
  QCOMPARE(rows.size(), 3);
  QCOMPARE(rowText(rows[0], "moderatorTitle"), QStringLiteral("zero@velmora.test"));
  // m1's and m2's rows are the same widgets, moved down one place. m2's button keeps the focus it
  // had before the snapshot.
  QCOMPARE(rows[1], first[0].data());
  QCOMPARE(rows[2], first[1].data());
  QVERIFY(gone.isNull());
  QCOMPARE(rowButton(rows[1])->text(), QStringLiteral("Restore"));
  QCOMPARE(iconColour(rows[1]).rgb(), qRgb(170, 180, 200));
  QCOMPARE(QApplication::focusWidget(), rowButton(rows[2]));

  // Clicking m1 after the snapshot sends active true, which shows the button acts on the latest
  // data, not on the values it was built with.
  QTest::mouseClick(rowButton(rows[1]), Qt::LeftButton);
  QTRY_COMPARE(m_server.requestCount() - page.statsRequests(m_server), 1);
  QStringList bodies;
  for (const auto& r : m_server.requests()) {
    if (r.target.startsWith("/api/studio/staff_roles/")) bodies << QString::fromUtf8(r.target + " " + r.body);
  }
  QCOMPARE(bodies, (QStringList{R"(/api/studio/staff_roles/m1 {"email":"one@velmora.test","active":true})"}));
}

void ModeratorsPanelTest::totalsReloadOnlyWhenModeratorsComeOrGo() {
  FakeDocumentDatabase database;
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"}, {"m2", R"({"active":true})"}}));
  // The first snapshot loads the totals exactly once.
  QTRY_COMPARE(page.panel->uploadsPanel()->service().outcome(), ModeratorUploadsService::Outcome::loaded);
  QCOMPARE(page.statsRequests(m_server), 1);
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();

  // Revoking m1 and a changed e-mail rebuild the list, not the totals.
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"renamed@velmora.test","active":false})"}, {"m2", R"({"active":true})"}}));
  QCOMPARE(page.panel->uploadsPanel(), card);
  QTest::qWait(50);
  QCOMPARE(page.statsRequests(m_server), 1);
  QCOMPARE(rowButton(page.rows()[0])->text(), QStringLiteral("Restore"));

  // A created moderator reloads them.
  database.deliverQuery(snapshotOf({{"m1", R"({"active":false})"}, {"m2", R"({"active":true})"}, {"m3", R"({"active":true})"}}));
  QTRY_COMPARE(page.statsRequests(m_server), 2);
}

void ModeratorsPanelTest::totalsCardLinesAndDay() {
  FakeDocumentDatabase database;
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"},
                                    {"m9", R"({"active":true})"}}));
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();
  // The card exists as soon as the snapshot is delivered, so the clock is set before the
  // asynchronous load finishes. The day in the labels comes from this local date, written as
  // year-month-day.
  card->setClockForTesting(QDateTime(QDate(2025, 3, 5), QTime(9, 30)));  // local time
  QTRY_COMPARE(card->service().outcome(), ModeratorUploadsService::Outcome::loaded);
  // All collapsed at first.
  QVERIFY(card->findChildren<UploadStatRow*>().isEmpty());
  QStringList titles;
  for (auto* t : card->findChildren<ElidingLabel*>(QStringLiteral("moderatorUploadsTitle"))) titles << t->text();
  QCOMPARE(titles, (QStringList{"one@velmora.test", "m9"}));

  // Collects each visible stat row as label=count, in findChildren order.
  const auto linesOf = [card] {
    QStringList lines;
    for (auto* row : card->findChildren<UploadStatRow*>()) {
      if (row->isVisibleTo(card)) lines << row->label() + QLatin1Char('=') + row->countText();
    }
    return lines;
  };
  QToolButton* first = nullptr;
  // Finds m1's visible header through its documentId property.
  for (auto* b : card->findChildren<QToolButton*>(QStringLiteral("moderatorUploadsRow"))) {
    if (b->property("documentId").toString() == u"m1" && b->isVisibleTo(card)) first = b;
  }
  QVERIFY(first);
  QTest::mouseClick(first, Qt::LeftButton);
  // Expanding m1 shows four lines. videos 3.9 appears as 3, and series -2 stays negative.
  QCOMPARE(linesOf(), (QStringList{"Total Videos=3", "Total Series=-2", "Today Videos · 2025-03-05=1",
                                   "Today Series · 2025-03-05=0"}));
  // A moderator without an entry shows zeros.
  card->setExpanded(QStringLiteral("m1"), false);
  card->setExpanded(QStringLiteral("m9"), true);
  QCOMPARE(linesOf(), (QStringList{"Total Videos=0", "Total Series=0", "Today Videos · 2025-03-05=0",
                                   "Today Series · 2025-03-05=0"}));
  // The day moves on with the next build; the counts stay.
  card->setClockForTesting(QDateTime(QDate(2025, 3, 6), QTime(0, 1)));
  card->setExpanded(QStringLiteral("m9"), true);
  QCOMPARE(linesOf()[2], QStringLiteral("Today Videos · 2025-03-06=0"));
  QCOMPARE(page.statsRequests(m_server), 1);
  // The count's style: bold, in the accent colour.
  auto* count = card->findChildren<UploadStatRow*>().first()->findChild<QLabel*>(QStringLiteral("uploadStatCount"));
  QVERIFY(count->font().bold());
  QCOMPARE(count->palette().color(QPalette::WindowText).rgb(), qRgb(78, 230, 168));
}

// The moderator's stored address is the tool tip of their totals row, shown
// as written even when it looks like markup.
void ModeratorsPanelTest::totalsToolTipShowsTheStoredAddressAsWritten() {
  FakeDocumentDatabase database;
  Page page(&database);
  // The stored e-mail contains markup. Both the accessible name and the tool tip text as shown
  // must equal it character for character.
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"<b>one</b>@velmora.test","active":true})"}}));
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();
  QTRY_COMPARE(card->service().outcome(), ModeratorUploadsService::Outcome::loaded);
  QToolButton* row = nullptr;
  for (auto* b : card->findChildren<QToolButton*>(QStringLiteral("moderatorUploadsRow"))) {
    if (b->property("documentId").toString() == u"m1" && b->isVisibleTo(card)) row = b;
  }
  QVERIFY(row);
  QCOMPARE(row->accessibleName(), QStringLiteral("<b>one</b>@velmora.test"));
  QCOMPARE(testkit::shownToolTip(row), QStringLiteral("<b>one</b>@velmora.test"));
}

// A snapshot of the same moderators keeps each totals line (the same
// header, retitled in place, still expanded); a new moderator's line comes
// at its place once the totals have loaded again.
void ModeratorsPanelTest::totalsLinesStayAcrossSnapshots() {
  FakeDocumentDatabase database;
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"},
                                    {"m2", R"({"email":"two@velmora.test","active":true})"}}));
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();
  QTRY_COMPARE(card->service().outcome(), ModeratorUploadsService::Outcome::loaded);
  // Returns the visible header whose documentId matches, or null.
  const auto header = [card](const char* id) -> QToolButton* {
    for (auto* b : card->findChildren<QToolButton*>(QStringLiteral("moderatorUploadsRow"))) {
      if (b->property("documentId").toString() == QLatin1String(id) && b->isVisibleTo(card)) return b;
    }
    return nullptr;
  };
  // In their order on screen.
  const auto titles = [card] {
    QList<QToolButton*> headers;
    for (auto* b : card->findChildren<QToolButton*>(QStringLiteral("moderatorUploadsRow"))) {
      if (b->isVisibleTo(card)) headers << b;
    }
    // A header sits inside a line widget, so screen order comes from that line's index in its
    // parent's layout.
    const auto place = [](QToolButton* header) {
      QWidget* line = header->parentWidget();
      return line->parentWidget()->layout()->indexOf(line);
    };
    std::stable_sort(headers.begin(), headers.end(), [&](QToolButton* a, QToolButton* b) { return place(a) < place(b); });
    QStringList shown;
    for (auto* b : headers) shown << b->findChild<ElidingLabel*>(QStringLiteral("moderatorUploadsTitle"))->text();
    return shown;
  };
  // Expanding m1 yields its four stat rows. The pointers then let the test check that the same
  // headers survive the next snapshots.
  QTest::mouseClick(header("m1"), Qt::LeftButton);
  QCOMPARE(card->findChildren<UploadStatRow*>().size(), 4);
  const QPointer<QToolButton> m1 = header("m1");
  const QPointer<QToolButton> m2 = header("m2");

  // Same ids with a new e-mail and flag: each header is retitled in place, m1 stays checked, and
  // its four rows remain.
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"renamed@velmora.test","active":false})"},
                                    {"m2", R"({"email":"two@velmora.test","active":true})"}}));
  QCOMPARE(header("m1"), m1.data());
  QCOMPARE(header("m2"), m2.data());
  QVERIFY(m1->isChecked());
  QCOMPARE(titles(), (QStringList{"renamed@velmora.test", "two@velmora.test"}));
  QCOMPARE(card->findChildren<UploadStatRow*>().size(), 4);

  // A new id makes the card load again. The test waits for the second load to finish before
  // checking that m0's line comes first and the existing headers are unchanged.
  database.deliverQuery(snapshotOf({{"m0", R"({"email":"zero@velmora.test","active":true})"},
                                    {"m1", R"({"email":"renamed@velmora.test","active":false})"},
                                    {"m2", R"({"email":"two@velmora.test","active":true})"}}));
  QTRY_COMPARE(card->service().loadCount(), 2);
  QTRY_VERIFY(!card->service().loading());
  QCOMPARE(titles(), (QStringList{"zero@velmora.test", "renamed@velmora.test", "two@velmora.test"}));
  QCOMPARE(header("m1"), m1.data());
  QCOMPARE(header("m2"), m2.data());
}

void ModeratorsPanelTest::totalsFailureOffersRetry() {
  FakeDocumentDatabase database;
  // The server is reset before the page is built, so the first load sees only this reply, where
  // videos is a string. The card must treat that as a failure.
  m_server.reset();
  m_server.setReplyFor(kStatsPath, ScriptedReply::json(200, R"({"moderators":{"m1":{"videos":"5"}}})"));
  Page page(&database);
  database.deliverQuery(snapshotOf({{"m1", R"({"active":true})"}}));
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();
  QTRY_VERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Unable to load moderator upload totals.")));
  // The error's own text is not shown.
  for (const QString& text : testkit::visibleTexts(card)) QVERIFY2(!text.contains(u"number"), qPrintable(text));

  m_server.reset();
  m_server.setReplyFor(kStatsPath, ScriptedReply::json(200, kStats));
  QAbstractButton* retry = testkit::buttonWithText(card, QStringLiteral("Retry"));
  QVERIFY(retry);
  // Right after the click the failure text is still shown. It goes away only once the good reply
  // has loaded.
  QTest::mouseClick(retry, Qt::LeftButton);
  // The failure stays until the new result arrives.
  QVERIFY(testkit::visibleTexts(card).contains(QStringLiteral("Unable to load moderator upload totals.")));
  QTRY_VERIFY(!testkit::visibleTexts(card).contains(QStringLiteral("Unable to load moderator upload totals.")));
  QCOMPARE(card->service().outcome(), ModeratorUploadsService::Outcome::loaded);
}

void ModeratorsPanelTest::creationDialogAndCopyLink_data() {
  // Each row closes the dialog with a different button, to check the clipboard effect of each.
  QTest::addColumn<QString>("closeWith");
  QTest::addRow("Copy setup link") << "Copy setup link";
  QTest::addRow("Done") << "Done";
}
void ModeratorsPanelTest::creationDialogAndCopyLink() {
  QFETCH(QString, closeWith);
  FakeDocumentDatabase database;
  Page page(&database);
  // Preset so the test can tell whether closing the dialog copied anything.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  m_server.setReplyFor("/api/studio/moderators",
                       ScriptedReply::json(200, R"({"uid":"u-77","email":"new.mod@velmora.test",)"
                                                R"("setupLink":"http://127.0.0.1:9160/emulator/action?mode=resetPassword&oobCode=XYZ"})"));
  QCOMPARE(page.panel->createButton()->text(), QStringLiteral("Create moderator"));
  // The typed address has spaces and capitals, while the dialog later shows the e-mail from the
  // reply. Pressing Return in the field must send no request; the short wait lets any such request
  // arrive.
  QTest::keyClicks(page.panel->emailField(), QStringLiteral(" New.Mod@velmora.test "));
  // Submitting the field does nothing.
  QTest::keyClick(page.panel->emailField(), Qt::Key_Return);
  QTest::qWait(20);
  QCOMPARE(m_server.requestCount(), 0);

  // The button switches to its busy text and is disabled at once, before the reply arrives.
  QTest::mouseClick(page.panel->createButton(), Qt::LeftButton);
  QCOMPARE(page.panel->createButton()->text(), QStringLiteral("Creating..."));
  QVERIFY(!page.panel->createButton()->isEnabled());
  QTRY_VERIFY(page.panel->createdDialog() && page.panel->createdDialog()->isVisible());
  ModeratorCreatedDialog* dialog = page.panel->createdDialog();
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Moderator account created"));
  const QStringList texts = testkit::visibleTexts(dialog);
  QVERIFY2(texts.contains(QStringLiteral("Email: new.mod@velmora.test")), qPrintable(texts.join(u'|')));
  QVERIFY(texts.contains(QStringLiteral("Account ID: u-77")));
  QVERIFY(texts.contains(QStringLiteral("Send this one-time password setup link to the moderator:")));
  auto* link = dialog->findChild<QTextEdit*>(QStringLiteral("moderatorSetupLink"));
  QVERIFY(link && link->isVisibleTo(dialog) && link->isReadOnly());
  QCOMPARE(link->toPlainText(), QStringLiteral("http://127.0.0.1:9160/emulator/action?mode=resetPassword&oobCode=XYZ"));
  // The field is cleared once creation succeeds. The button stays busy for as long as the dialog
  // is open.
  QVERIFY(page.panel->emailField()->text().isEmpty());
  // Still busy while the dialog is open.
  testkit::settle();
  QCOMPARE(page.panel->createButton()->text(), QStringLiteral("Creating..."));
  QVERIFY(!page.panel->createButton()->isEnabled());
  if (closeWith == u"Copy setup link") {
    QVERIFY(testkit::renderToPng(dialog, QSize(520, 320), QStringLiteral("moderator-created-dialog.png")));
  }

  // Closing the dialog, by either button, restores the button and clears createdDialog(). Only
  // Copy setup link puts the link on the clipboard, and neither way posts a message.
  QTest::mouseClick(testkit::buttonWithText(dialog, closeWith), Qt::LeftButton);
  QTRY_COMPARE(page.panel->createButton()->text(), QStringLiteral("Create moderator"));
  QVERIFY(page.panel->createButton()->isEnabled());
  QVERIFY(!page.panel->createdDialog());
  QCOMPARE(QGuiApplication::clipboard()->text(),
           closeWith == u"Done" ? QStringLiteral("before")
                                : QStringLiteral("http://127.0.0.1:9160/emulator/action?mode=resetPassword&oobCode=XYZ"));
  QCOMPARE(page.bars->currentText(), QString());  // no message either way
}

void ModeratorsPanelTest::longSetupLinkIsShownWhole() {
  // One-time codes are long words without break points; every character must
  // stay visible for staff who copy the link by hand.
  const QString code = QString(QStringLiteral("g1rfZ7K9cIydzHKdSocbRyPo9Ri9F2LXob")).repeated(6);
  // The code is a fixed string repeated six times. This gives a single unbroken word far wider
  // than the dialog.
  const QString setupLink = QStringLiteral("http://127.0.0.1:9160/emulator/action?mode=resetPassword&oobCode=") + code;
  QWidget parent;
  // The dialog is built directly, without a panel, from an account id, an e-mail and the link.
  ModeratorCreatedDialog dialog(CreatedModerator{QStringLiteral("u-1"), QStringLiteral("m@velmora.test"), setupLink},
                                &parent);
  dialog.resize(520, 420);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* link = dialog.findChild<QTextEdit*>(QStringLiteral("moderatorSetupLink"));
  QCOMPARE(link->toPlainText(), setupLink);
  // The link must wrap onto more than two lines and fit in the viewport height, so no part is
  // hidden behind scrolling. Its width may exceed the viewport by at most one pixel.
  QTRY_VERIFY(link->document()->size().height() > 2 * link->fontMetrics().lineSpacing());  // it wrapped
  QTRY_VERIFY2(link->document()->size().height() <= link->viewport()->height(),
               qPrintable(QStringLiteral("%1 > %2").arg(link->document()->size().height()).arg(link->viewport()->height())));
  QVERIFY(link->document()->size().width() <= link->viewport()->width() + 1);
  QVERIFY(testkit::renderToPng(&dialog, QSize(520, 420), QStringLiteral("moderator-created-long-link.png")));
}

void ModeratorsPanelTest::failedCreationShowsItsText() {
  FakeDocumentDatabase database;
  Page page(&database);
  m_server.setReplyFor("/api/studio/moderators", ScriptedReply::json(403, R"({"detail":"Administrator access is required."})"));
  // This address is refused before any request, with the validation text shown.
  page.panel->emailField()->setText(QStringLiteral("mod@velmora"));
  QTest::mouseClick(page.panel->createButton(), Qt::LeftButton);
  QCOMPARE(page.bars->currentText(), QStringLiteral("Enter a valid moderator email address."));
  QCOMPARE(m_server.requestCount(), 0);

  // A valid address that the server refuses with 403 queues exactly one fixed message, not the
  // server's detail. It keeps the typed address and restores the button.
  page.panel->emailField()->setText(QStringLiteral("mod@velmora.test"));
  QTest::mouseClick(page.panel->createButton(), Qt::LeftButton);
  QTRY_COMPARE(page.bars->queuedTexts(), QStringList{QStringLiteral("Could not assign this moderator. Check admin access.")});
  QCOMPARE(page.panel->emailField()->text(), QStringLiteral("mod@velmora.test"));
  QCOMPARE(page.panel->createButton()->text(), QStringLiteral("Create moderator"));
  QVERIFY(page.panel->createButton()->isEnabled());
}

void ModeratorsPanelTest::rendering_data() {
  // Renders the same page at two widths, to check how the layout reflows and where long e-mails
  // are elided.
  QTest::addColumn<int>("width");
  QTest::addRow("1280") << 1280;
  QTest::addRow("900") << 900;
}
void ModeratorsPanelTest::rendering() {
  QFETCH(int, width);
  FakeDocumentDatabase database;
  Page page(&database, width);
  // Covers an active row, an inactive row whose e-mail must be elided, and a row without an
  // e-mail. m1's totals are expanded and the form holds an address before the page is rendered.
  database.deliverQuery(snapshotOf({{"m1", R"({"email":"one@velmora.test","active":true})"},
                                    {"m2", R"({"email":"a.very.long.moderator.address.that.needs.an.ellipsis.somewhere@velmora.test","active":false})"},
                                    {"m9", R"({"active":true})"}}));
  ModeratorUploadsPanel* card = page.panel->uploadsPanel();
  QTRY_COMPARE(card->service().outcome(), ModeratorUploadsService::Outcome::loaded);
  card->setExpanded(QStringLiteral("m1"), true);
  page.panel->emailField()->setText(QStringLiteral("new.mod@velmora.test"));
  QVERIFY(testkit::renderToPng(&page.page, QSize(width, 1000), QStringLiteral("moderators-%1.png").arg(width)));
}

// Creates the QApplication and runs each private slot as a test, with init before each one.
QTEST_MAIN(ModeratorsPanelTest)
