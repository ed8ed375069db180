/*
 * Runs the genre-sections panel against the local stack. initTestCase signs in the seeded admin
 * and installs the stack clients as the cloud services. The one case seeds three rows and drags
 * one of them in a shown panel. While that drag is held, direct database writes delete one row and
 * rename another, and the case then checks what the drop stored. cleanupTestCase deletes every id
 * recorded in g_written and clears the services. All shared state lives in the file's globals, so
 * db() and the case depend on initTestCase having filled g_clients.
 */
#include "tst_genresectionspanelstack.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "admin_sections/stackaccounts.h"
#include "cloudservices.h"
#include "genresectionspanel.h"
#include "homesectionrow.h"
#include "sectionorderlist.h"
#include "textfield.h"

using namespace velmora;
using namespace velmora::testing;
using namespace testing_admin;
using cloud::Value;

namespace {

// Filled by initTestCase; db() dereferences its database pointer, so nothing may call db() before
// that.
StackClients g_clients;
// Base-36 milliseconds since the epoch followed by a base-36 random number below 100000, so the
// ids of this run do not collide with rows left in the stack by earlier runs.
QString g_stamp;
QStringList g_written;  // genre_sections ids to take out again

cloud::DocumentDatabase& db() { return *g_clients.database; }
QString pathOf(const QString& id) { return QStringLiteral("genre_sections/") + id; }
cloud::DocumentSnapshot section(const QString& id) { return awaitResult(db().getDocument(pathOf(id))); }

// The first row with a matching id decides. An empty title checks only that the id is present; a
// non-empty title must also equal that row's title.
bool listed(const QList<HomeSection>& sections, const QString& id, const QString& title = {}) {
  for (const HomeSection& s : sections)
    if (s.id == id) return title.isEmpty() || s.title == title;
  return false;
}

// Finds a row widget by its "sectionId" dynamic property rather than by position, because
// positions change while dragging; returns nullptr when no row carries the id.
HomeSectionRow* rowOf(SectionOrderList* list, const QString& id) {
  for (HomeSectionRow* row : list->rows())
    if (row->property("sectionId").toString() == id) return row;
  return nullptr;
}

// The local position is mapped from the one global point, so the same screen point can be sent to
// the drag handle even when it lies over another row. The event's button is always LeftButton; the
// caller passes the buttons still held, which is NoButton on release.
void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace

void GenreSectionsPanelStackTest::initTestCase() {
  QVERIFY2(!seededPassword(QStringLiteral("admin")).isEmpty(),
           "no seeded password: start the local stack (devstack/stack.sh start) and eval its env");
  g_stamp = QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
            QString::number(QRandomGenerator::global()->bounded(100000), 36);
  g_clients = stackClients();
  QVERIFY(g_clients.identity && g_clients.database);
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("admin")));
  // Installed before any panel exists, so the panel built in the case reads and writes the stack's
  // database.
  setCloudServices(g_clients.identity, g_clients.database);
}

void GenreSectionsPanelStackTest::cleanupTestCase() {
  // Each delete's outcome is discarded, so an id already gone, such as c after the drop case, does
  // not halt the loop.
  for (const QString& id : std::as_const(g_written)) awaitTask(db().deleteDocument(pathOf(id)));
  setCloudServices(nullptr, nullptr);
}

void GenreSectionsPanelStackTest::aDropWritesTheRowsAsLastStored() {
  // Three rows of this run at the end of the list.
  const QString a = QStringLiteral("HS %1 drop a").arg(g_stamp);
  const QString b = QStringLiteral("HS %1 drop b").arg(g_stamp);
  const QString c = QStringLiteral("HS %1 drop c").arg(g_stamp);
  // Orders far above ordinary rows put the three seeded rows at the end of the list, at base, base
  // + 1 and base + 2.
  const qint64 base = 2000000000;
  for (const auto& [id, step] : std::vector<std::pair<QString, int>>{{a, 0}, {b, 1}, {c, 2}}) {
    // Recorded before the write so cleanupTestCase removes the row even if the write or a later
    // check fails.
    g_written << id;
    awaitResult(db().setDocument(pathOf(id), Value{{"title", id.toStdString()}, {"order", base + step}}));
  }

  QWidget page;
  auto* column = new QVBoxLayout(&page);
  TextField newGenre;
  auto* panel = new GenreSectionsPanel(newGenre, {}, &page);
  column->addWidget(panel);
  page.resize(1000, 900);
  page.show();
  SectionOrderList* list = panel->list();
  // c is the last row seeded, so waiting for it waits for a snapshot that holds all three rows;
  // the wait is up to 10 s.
  QTRY_VERIFY_WITH_TIMEOUT(listed(list->sections(), c), 10000);
  // The seeded rows sit at the bottom of the list, so scrolling to the maximum puts the handle and
  // the drop point on screen.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();

  // Drag a below c.
  HomeSectionRow* dragged = rowOf(list, a);
  HomeSectionRow* last = rowOf(list, c);
  QVERIFY(dragged && last);
  QWidget* handle = dragged->dragHandle();
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  // Two pixels above c's bottom edge, which is in c's lower half, so the drop means "below c".
  const QPoint end = last->mapToGlobal(QPoint(last->width() / 2, last->height() - 2));
  sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
  // Pressing on the handle alone must start the drag, before any move is sent.
  QVERIFY(list->isDragging());
  sendMouse(handle, QEvent::MouseMove, end, Qt::LeftButton);
  // Meanwhile another administrator deletes c and renames b.
  awaitResult(db().deleteDocument(pathOf(c)));
  // Changes only b's title, so the case can check that the drop writes this new title rather than
  // the one shown when the drag began.
  awaitResult(db().setDocument(pathOf(b), Value{{"title", "Renamed meanwhile"}}, cloud::SetOptions{true}));
  // sections() is what the list shows; latestSections() is the last snapshot. The wait ends when
  // the snapshot reflects both changes while the drag is still held.
  QTRY_VERIFY_WITH_TIMEOUT(!listed(list->latestSections(), c) &&
                               listed(list->latestSections(), b, QStringLiteral("Renamed meanwhile")),
                           10000);
  // A snapshot arriving mid-drag must not end the drag.
  QVERIFY(list->isDragging());
  sendMouse(handle, QEvent::MouseButtonRelease, end, Qt::NoButton);

  // Latest rows at the drop end with a, b, because c is gone. A drop below a deleted row goes to
  // the end, giving b then a with consecutive orders, so the wait is for a's stored order to pass
  // b's (up to 15 s).
  QTRY_VERIFY_WITH_TIMEOUT(section(a).data.value("order", qint64(0)) > section(b).data.value("order", qint64(0)), 15000);
  // The drop writes only rows of the latest snapshot, so c is not recreated.
  QVERIFY(!section(c).exists);  // not written back
  const Value stored = section(b).data;
  // b was written with the title from the latest snapshot, not the title it had when the drag
  // started.
  QCOMPARE(stored.at("title").get<std::string>(), std::string("Renamed meanwhile"));
  // Written orders are places, so a directly follows b: a's order is b's order plus one.
  QCOMPARE(section(a).data.at("order").get<qint64>(), stored.at("order").get<qint64>() + 1);
  page.close();
}

QTEST_MAIN(GenreSectionsPanelStackTest)
