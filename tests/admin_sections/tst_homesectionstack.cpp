/*
 * Drives the home-section write functions against the local stack's emulator. initTestCase signs
 * in the seeded admin and wraps the stack database in a CountingDatabase installed as the cloud
 * database. Its sets, commits and deletes counters show which road a write took. Cases about the
 * back-end point the studio client at a ScriptedHttpServer. init restores the real base URL,
 * resets the counters and signs the admin in again, because some cases switch to the moderator.
 * Every row id carries g_stamp, and written ids go into g_written for cleanupTestCase.
 */
#include "tst_homesectionstack.h"

#include <set>

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include "admin_sections/countingdatabase.h"
#include "admin_sections/memorydatabase.h"
#include "admin_sections/stackaccounts.h"
#include "cloud_database/firestoretestenv.h"
#include "cloudservices.h"
#include "core/scriptedhttpserver.h"
#include "homesectioncollection.h"
#include "homesectionrules.h"
#include "homesectionwrites.h"
#include "settings.h"
#include "studioclient.h"
#include "studioconsolestate.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;
using namespace testing_admin;

namespace {

StackClients g_clients;
// Only the functions under test see this wrapper; db() uses g_clients.database directly, so the
// test's own seeding, reads and cleanup never move the counters.
std::unique_ptr<CountingDatabase> g_counting;
QString g_stamp;
QStringList g_written;  // genre_sections ids to take out again
// Read before any case calls useStudioAt, so init can point the studio client back at it.
QString g_realStudioBase;

cloud::DocumentDatabase& db() { return *g_clients.database; }

cloud::DocumentSnapshot section(const QString& id) {
  return awaitResult(db().getDocument(QStringLiteral("genre_sections/") + id));
}

// The id is recorded before the write, so cleanup covers it even when the write fails.
void seedSection(const QString& id, const Value& fields) {
  g_written << id;
  awaitResult(db().setDocument(QStringLiteral("genre_sections/") + id, fields));
}

// A set, so rows added by a call can be found as the difference of two reads.
std::set<QString> sectionIds() {
  std::set<QString> ids;
  for (const auto& doc : awaitResult(db().getQuery(cloud::Query(QStringLiteral("genre_sections")))).docs)
    ids.insert(doc.id);
  return ids;
}

// The largest numeric order stored in genre_sections, -1 for none.
qint64 largestStoredOrder() {
  qint64 largest = -1;
  for (const auto& doc : awaitResult(db().getQuery(cloud::Query(QStringLiteral("genre_sections")))).docs) {
    const auto order = doc.data.find("order");
    // Non-number orders are skipped; a real order is truncated by the cast, for example 7.9 counts
    // as 7.
    if (order != doc.data.end() && order->is_number()) largest = std::max(largest, qint64(order->get<double>()));
  }
  return largest;
}

// The exact texts the sink must record for a failed save and for a refused account.
const QString kGeneralFailure = QStringLiteral("Save failed. Your form has been kept; please try again.");
const QString kNotAdministrator = QStringLiteral("Save failed. Sign in again with an administrator account.");

}  // namespace

void HomeSectionStackTest::initTestCase() {
  QVERIFY2(!seededPassword(QStringLiteral("admin")).isEmpty(),
           "no seeded password: start the local stack (devstack/stack.sh start) and eval its env");
  g_stamp = QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
            QString::number(QRandomGenerator::global()->bounded(100000), 36);
  g_realStudioBase = settings().studioApiBaseUrl;
  g_clients = stackClients();
  QVERIFY(g_clients.identity && g_clients.database);
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("admin")));
  // Installed for the whole run; init resets it before each case.
  g_counting = std::make_unique<CountingDatabase>(g_clients.database);
  setCloudServices(g_clients.identity, g_counting.get());
}

void HomeSectionStackTest::cleanupTestCase() {
  // Deleting the rows needs a signed-in administrator.
  if (g_clients.identity && !g_clients.identity->currentUser()) signInSeeded(g_clients.identity, QStringLiteral("admin"));
  for (const QString& id : std::as_const(g_written)) awaitTask(db().deleteDocument(QStringLiteral("genre_sections/") + id));
  setCloudServices(nullptr, nullptr);
}

void HomeSectionStackTest::init() {
  // Each case starts on the real back-end even if the previous case pointed the client at a
  // scripted server.
  velmora::testing::useStudioAt(g_realStudioBase);
  g_counting->reset();
  // A case that stops while the moderator is signed in would otherwise carry that account into the
  // next case.
  if (!g_clients.identity->currentUser() ||
      g_clients.identity->currentUser()->email() != QStringLiteral("admin@velmora.test")) {
    QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("admin")));
  }
}

void HomeSectionStackTest::addByNameThroughTheBackEnd() {
  StudioConsoleState console(true);
  const QString name = QStringLiteral("HS %1 Sci/Fi").arg(g_stamp);
  // The "/" of the name becomes a fullwidth slash in the id, since a plain "/" would split the
  // document path.
  const QString id = QStringLiteral("HS %1 Sci／Fi").arg(g_stamp);
  g_written << id;
  // The surrounding spaces must be trimmed: the stored title equals the name without them.
  console.newGenre.setText(QStringLiteral("  ") + name + QStringLiteral(" "));
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addGenreSection(console, sink));

  QCOMPARE(sink->messages, QStringList{});
  QCOMPARE(console.newGenre.text(), QString());
  // No direct set proves the back-end wrote the row.
  QCOMPARE(g_counting->sets, 0);  // the back-end wrote it, not the fallback
  const cloud::DocumentSnapshot doc = section(id);
  QVERIFY(doc.exists);
  QCOMPARE(doc.data.at("title").get<std::string>(), name.toStdString());
  QCOMPARE(doc.data.at("kind").get<std::string>(), std::string("genre"));
  QCOMPARE(doc.data.at("visible").get<bool>(), true);
  QVERIFY(doc.data.at("order").is_number_integer());
  QVERIFY(doc.data.at("order").get<qint64>() >= 0);
  // The back-end stores updatedAt as ISO text with a millisecond or microsecond fraction, not as a
  // timestamp value.
  QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"))
              .match(QString::fromStdString(doc.data.at("updatedAt").get<std::string>()))
              .hasMatch());
}

void HomeSectionStackTest::backEndAnswering503FallsBackOnDirectWriteOnce() {
  ScriptedHttpServer backEnd;
  // The orders 3 and "9" lead to order 4 in the fallback write, showing that the text "9" is
  // ignored and only numeric orders count.
  backEnd.setReplyFor("/api/studio/v1/collections/", ScriptedReply::json(200, R"({"items":[{"order":3},{"order":"9"}]})"));
  backEnd.setReplyFor("/api/studio/v1/documents/", ScriptedReply::json(503, R"({"detail":"down"})"));
  velmora::testing::useStudioAt(backEnd.baseUrl());
  StudioConsoleState console(true);
  const QString name = QStringLiteral("HS %1 fallback").arg(g_stamp);
  g_written << name;
  console.newGenre.setText(name);
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addGenreSection(console, sink));

  QCOMPARE(sink->messages, QStringList{});
  // One GET for the collection and one PUT refused with 503; the PUT is not retried.
  QCOMPARE(backEnd.requestCount(), 2);
  QCOMPARE(backEnd.requests().at(1).method, QByteArray("PUT"));
  // The spaces of the id are percent-encoded in the request path.
  QCOMPARE(backEnd.requests().at(1).target,
           QByteArray("/api/studio/v1/documents/genre_sections/HS%20") + g_stamp.toUtf8() + "%20fallback");
  // The fallback writes the row directly, exactly once.
  QCOMPARE(g_counting->sets, 1);
  const cloud::DocumentSnapshot doc = section(name);
  QVERIFY(doc.exists);
  // A plain write of the same fields, the order after the back-end's rows.
  QCOMPARE(doc.data.at("order").get<qint64>(), qint64(4));
  QCOMPARE(doc.data.at("kind").get<std::string>(), std::string("genre"));
  QCOMPARE(console.newGenre.text(), QString());
}

// A 403 is not a back-end outage: there is no fallback, the general failure text is shown and the
// typed name stays.
void HomeSectionStackTest::backEndAnswering403WritesNothing() {
  ScriptedHttpServer backEnd;
  backEnd.setReplyFor("/api/studio/v1/collections/", ScriptedReply::json(200, R"({"items":[]})"));
  backEnd.setReplyFor("/api/studio/v1/documents/", ScriptedReply::json(403, R"({"detail":"no"})"));
  velmora::testing::useStudioAt(backEnd.baseUrl());
  StudioConsoleState console(true);
  const QString name = QStringLiteral("HS %1 refused").arg(g_stamp);
  console.newGenre.setText(name);
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addGenreSection(console, sink));

  QCOMPARE(sink->messages, QStringList{kGeneralFailure});
  QCOMPARE(g_counting->sets, 0);
  QVERIFY(!section(name).exists);
  QCOMPARE(console.newGenre.text(), name);  // kept for a retry
}

void HomeSectionStackTest::backEndDownTakesTheOrderFromTheDatabase_data() {
  QTest::addColumn<int>("status");  // 0: no answer within the time-outs; -1: the connection is dropped
  QTest::addRow("503 on both calls") << 503;
  QTest::addRow("connection dropped") << -1;
  QTest::addRow("no answer") << 0;
}

void HomeSectionStackTest::backEndDownTakesTheOrderFromTheDatabase() {
  QFETCH(int, status);
  // A stored row whose order the new one must follow.
  const QString last = QStringLiteral("HS %1 last %2").arg(g_stamp).arg(status);
  // Putting the seeded row above every stored order means lastOrder + 1 can only come from reading
  // the database.
  const qint64 lastOrder = largestStoredOrder() + 1000;
  seedSection(last, Value{{"title", "Last"}, {"order", lastOrder}, {"visible", true}});
  ScriptedHttpServer backEnd;
  if (status == 0) {
    backEnd.setDefaultReply(ScriptedReply::silent());
    setStudioTimeoutScale(0.01);  // the back-end's 12 s in 120 ms
  } else if (status < 0) {
    ScriptedReply dropped;
    dropped.dropConnection = true;
    backEnd.setDefaultReply(dropped);
  } else {
    backEnd.setDefaultReply(ScriptedReply::json(status, R"({"detail":"down"})"));
  }
  velmora::testing::useStudioAt(backEnd.baseUrl());
  StudioConsoleState console(true);
  const QString name = QStringLiteral("HS %1 back-end down %2").arg(g_stamp).arg(status);
  g_written << name;
  console.newGenre.setText(name);
  auto sink = std::make_shared<RecordingSink>();
  // The outcome is kept rather than required, so a failure can be printed through describe().
  const auto outcome = awaitTask(addGenreSection(console, sink));
  // Restored right after the call, so later requests use the full time-outs.
  setStudioTimeoutScale(1.0);
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));

  QCOMPARE(sink->messages, QStringList{});
  // The first request is the collection GET, even when the back-end then fails.
  QCOMPARE(backEnd.requests().first().method, QByteArray("GET"));
  QCOMPARE(g_counting->sets, 1);
  const cloud::DocumentSnapshot doc = section(name);
  QVERIFY(doc.exists);
  QCOMPARE(doc.data.at("order").get<qint64>(), lastOrder + 1);
  QCOMPARE(doc.data.at("kind").get<std::string>(), std::string("genre"));
  QCOMPARE(console.newGenre.text(), QString());
}

void HomeSectionStackTest::collectionReplyOfAnotherShapeWritesNothing() {
  ScriptedHttpServer backEnd;
  // The items are text rather than a list, so the add stops after its one GET with a message and
  // makes no write on either road.
  backEnd.setReplyFor("/api/studio/v1/collections/", ScriptedReply::json(200, R"({"items":"none"})"));
  backEnd.setReplyFor("/api/studio/v1/documents/", ScriptedReply::json(200, "{}"));
  velmora::testing::useStudioAt(backEnd.baseUrl());
  StudioConsoleState console(true);
  const QString name = QStringLiteral("HS %1 shapeless").arg(g_stamp);
  console.newGenre.setText(name);
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addGenreSection(console, sink));

  QCOMPARE(sink->messages,
           QStringList{QStringLiteral("The back-end sent a collection reply without its list of items.")});
  QCOMPARE(backEnd.requestCount(), 1);  // no write, through the back-end or directly
  QCOMPARE(g_counting->sets, 0);
  QVERIFY(!section(name).exists);
  QCOMPARE(console.newGenre.text(), name);
}

void HomeSectionStackTest::refusedNamesWriteNothingOnEitherRoad_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");  // empty: nothing shown
  const QString reserved = QStringLiteral("Use the existing Newest section controls for this section.");
  const QString unusable = QStringLiteral("This name cannot be used for a home section. Choose another name.");
  // Names are trimmed before they are checked, so the padded built-in id is still reserved.
  QTest::addRow("newest movies") << QStringLiteral(" __newest_movies ") << reserved;
  QTest::addRow("newest series") << QStringLiteral("__newest_series") << reserved;
  QTest::addRow("dot") << QStringLiteral(".") << unusable;
  QTest::addRow("dot dot") << QStringLiteral(" .. ") << unusable;
  QTest::addRow("database-reserved id") << QStringLiteral("__hs__") << unusable;
  // A blank name shows nothing and writes nothing.
  QTest::addRow("blank") << QStringLiteral("   ") << QString();
}

void HomeSectionStackTest::refusedNamesWriteNothingOnEitherRoad() {
  QFETCH(QString, typed);
  QFETCH(QString, message);
  // The back-end would fall back on the direct write if it were asked.
  ScriptedHttpServer backEnd;
  // Any request would get 503 and trigger the direct write, so zero requests and zero sets prove
  // each name was refused before any call.
  backEnd.setDefaultReply(ScriptedReply::json(503, "{}"));
  velmora::testing::useStudioAt(backEnd.baseUrl());
  StudioConsoleState console(true);
  console.newGenre.setText(typed);
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addGenreSection(console, sink));
  QCOMPARE(sink->messages, message.isEmpty() ? QStringList{} : QStringList{message});
  QCOMPARE(backEnd.requestCount(), 0);
  QCOMPARE(g_counting->sets, 0);
  // The typed text stays unchanged, padding included, for another try.
  QCOMPARE(console.newGenre.text(), typed);
}

void HomeSectionStackTest::reorderIsOneBatch() {
  const QString a = QStringLiteral("HS %1 order a").arg(g_stamp);
  const QString b = QStringLiteral("HS %1 order b").arg(g_stamp);
  const QString c = QStringLiteral("HS %1 order c").arg(g_stamp);
  for (const auto& [id, order] : std::vector<std::pair<QString, int>>{{a, 0}, {b, 1}, {c, 2}})
    seedSection(id, Value{{"title", id.toStdString()}, {"order", order}, {"visible", true}});
  // b is hidden in this list but stored without visible, which counts as shown.
  const QList<HomeSection> rows{{a, a, 0, true, "genre"}, {b, b, 1, false, "genre"}, {c, c, 2, true, "genre"}};
  auto sink = std::make_shared<RecordingSink>();
  // a moves from place 0 past the end, giving b, c, a with orders 0, 1 and 2.
  awaitResult(saveSectionOrder(reorderSections(rows, 0, 3), sink));

  QCOMPARE(sink->messages, QStringList{});
  // The whole reorder is one batch commit, with no separate sets.
  QCOMPARE(g_counting->commits, 1);
  QCOMPARE(g_counting->sets, 0);
  QCOMPARE(section(b).data.at("order").get<int>(), 0);
  QCOMPARE(section(c).data.at("order").get<int>(), 1);
  QCOMPARE(section(a).data.at("order").get<int>(), 2);
  // The list says b is hidden, the stored row says shown (switched on
  // meanwhile): a reorder writes only the order and keeps the stored value.
  QCOMPARE(section(b).data.at("visible").get<bool>(), true);
  // A reorder stamps updatedAt as a timestamp value, unlike the text the back-end writes on an
  // add.
  QVERIFY(cloud::isTimestamp(section(a).data.at("updatedAt")));
  QCOMPARE(section(a).data.at("kind").get<std::string>(), std::string("genre"));
}

void HomeSectionStackTest::stepMoveSwapsNeighbours() {
  // The last two rows of the collection: a step is told against all of it.
  const qint64 base = largestStoredOrder() + 1;
  const QString a = QStringLiteral("HS %1 step a").arg(g_stamp);
  const QString b = QStringLiteral("HS %1 step b").arg(g_stamp);
  seedSection(a, Value{{"title", "A"}, {"order", base}});
  seedSection(b, Value{{"title", "B"}, {"order", base + 1}});
  Value stored = Value::object();
  for (const auto& doc : awaitResult(db().getQuery(cloud::Query(QStringLiteral("genre_sections")))).docs)
    stored[doc.id.toStdString()] = doc.data;
  // Merged as the panel lists them, built-in rows included.
  const QList<HomeSection> rows = mergeHomeSections(stored);
  QCOMPARE(rows.at(rows.size() - 2).id, a);
  QCOMPARE(rows.last().id, b);
  auto sink = std::make_shared<RecordingSink>();
  // One step down from the second-to-last row swaps a and b.
  awaitResult(moveSection(rows, int(rows.size()) - 2, +1, sink));
  QVERIFY(section(a).data.at("order").get<qint64>() > section(b).data.at("order").get<qint64>());
  // The counters are reset so the second call can be seen to commit nothing.
  g_counting->reset();
  // Now a is the last row: it has no neighbour below.
  awaitResult(moveSection(rows, int(rows.size()) - 2, +1, sink));
  QCOMPARE(g_counting->commits, 0);
  QCOMPARE(sink->messages, QStringList{});
}

// Two administrators: B deletes one row and renames another through the
// cloud kit of a second app while A's list still shows them; A's "Move down"
// then swaps its row with the neighbour as stored now, brings no deleted row
// back and keeps B's title.
void HomeSectionStackTest::aMoveAfterAnotherOperatorsWritesKeepsThem() {
  // A second app with its own identity and database, standing in for another administrator's
  // console.
  cloud::CloudApp* otherApp = awaitResult(
      cloud::coreService().initializeApp(QStringLiteral("operator-b"), settings().cloudAppOptions));
  cloud::IdentityClient* otherIdentity = cloud::authService().identityFor(otherApp);
  cloud::DocumentDatabase* other = cloud::firestoreService().databaseFor(otherApp);
  // The same admin account, signed in separately on the second app.
  QVERIFY(signInSeeded(otherIdentity, QStringLiteral("admin")));

  const qint64 base = largestStoredOrder() + 1;
  const QString a = QStringLiteral("HS %1 lag a").arg(g_stamp);
  const QString b = QStringLiteral("HS %1 lag b").arg(g_stamp);
  const QString c = QStringLiteral("HS %1 lag c").arg(g_stamp);
  seedSection(a, Value{{"title", "A"}, {"order", base}});
  seedSection(b, Value{{"title", "B"}, {"order", base + 1}});
  seedSection(c, Value{{"title", "C"}, {"order", base + 2}});
  // A's list as its panel showed it.
  Value stored = Value::object();
  for (const auto& doc : awaitResult(db().getQuery(cloud::Query(QStringLiteral("genre_sections")))).docs)
    stored[doc.id.toStdString()] = doc.data;
  const QList<HomeSection> shown = mergeHomeSections(stored);
  const auto at = [&shown](const QString& id) {
    for (int i = 0; i < shown.size(); ++i)
      if (shown.at(i).id == id) return i;
    return -1;
  };
  // In the stale list, b is a's neighbour below.
  QCOMPARE(at(b), at(a) + 1);

  awaitResult(other->deleteDocument(QStringLiteral("genre_sections/") + b));
  // Only c's title changes; its order stays after a.
  awaitResult(other->setDocument(QStringLiteral("genre_sections/") + c, Value{{"title", "C renamed"}},
                                 cloud::SetOptions{true}));
  g_counting->reset();
  auto sink = std::make_shared<RecordingSink>();
  // The step starts from the stale list, but stored now c follows a, so a swaps with c.
  awaitResult(moveSection(shown, at(a), +1, sink));
  // Signed out so the second app's session does not outlive the case.
  awaitResult(otherIdentity->signOut());

  QCOMPARE(sink->messages, QStringList{});
  QVERIFY(!section(b).exists);  // no stub came back
  QCOMPARE(section(c).data.at("title").get<std::string>(), std::string("C renamed"));
  // a's stored order now passes c's.
  QVERIFY(section(a).data.at("order").get<qint64>() > section(c).data.at("order").get<qint64>());
  QCOMPARE(section(a).data.at("title").get<std::string>(), std::string("A"));
}

void HomeSectionStackTest::switchRenameAndDeleteWriteTheRow() {
  const QString id = QStringLiteral("HS %1 row").arg(g_stamp);
  // The extra source field shows whether the visibility write keeps fields it does not name.
  seedSection(id, Value{{"title", "Row"}, {"order", 4}, {"source", "media"}});
  const HomeSection row{id, QStringLiteral("Row"), 4, true, QStringLiteral("genre")};
  auto sink = std::make_shared<RecordingSink>();

  // True means the switch was stored; the moderator case gets false.
  QVERIFY(awaitResult(setHomeSectionVisible(row, false, sink)));
  Value data = section(id).data;
  QCOMPARE(data.at("visible").get<bool>(), false);
  QCOMPARE(data.at("source").get<std::string>(), std::string("media"));  // a merge
  // A visibility switch does not stamp updatedAt; a rename does.
  QVERIFY(!data.contains("updatedAt"));

  awaitResult(renameHomeSection(row, QStringLiteral("Renamed row")));
  data = section(id).data;
  QCOMPARE(data.at("title").get<std::string>(), std::string("Renamed row"));
  // A rename keeps the row's order.
  QCOMPARE(data.at("order").get<int>(), 4);
  QVERIFY(cloud::isTimestamp(data.at("updatedAt")));

  const HomeSection builtIn{QStringLiteral("__newest_movies"), QStringLiteral("Newest Movies"), -2, true,
                            QStringLiteral("newestMovies")};
  // A built-in row is never deleted: no delete reaches the database and the sink stays empty.
  awaitResult(deleteHomeSection(builtIn, sink));
  QCOMPARE(g_counting->deletes, 0);
  awaitResult(deleteHomeSection(row, sink));
  QVERIFY(!section(id).exists);
  QCOMPARE(sink->messages, QStringList{});
}

void HomeSectionStackTest::refusedWritesShowTheirFailureText() {
  const QString id = QStringLiteral("HS %1 guarded").arg(g_stamp);
  seedSection(id, Value{{"title", "Guarded"}, {"order", 3}});
  const HomeSection row{id, QStringLiteral("Guarded"), 3, true, QStringLiteral("genre")};
  // A moderator reads the home sections but may not change them.
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("moderator")));
  auto sink = std::make_shared<RecordingSink>();
  QVERIFY(!awaitResult(setHomeSectionVisible(row, false, sink)));
  awaitResult(deleteHomeSection(row, sink));
  // A one-row batch, so the check is the refusal itself, not the new order.
  awaitResult(saveSectionOrder(reorderSections({row}, 0, 0), sink));
  QCOMPARE(sink->messages, (QStringList{kNotAdministrator, kNotAdministrator, kNotAdministrator}));
  // The default list writes only rows that are missing: take one out first.
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("admin")));
  // The stored document is kept so it can be put back after the refused default list.
  const QString myanmar = QStringLiteral("genre_sections/Myanmar");
  const cloud::DocumentSnapshot kept = awaitResult(db().getDocument(myanmar));
  awaitResult(db().deleteDocument(myanmar));
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("moderator")));
  // Run as the moderator, with at least one default row missing, so the call must attempt a write.
  awaitResult(addDefaultGenres(sink));
  // The three earlier refusals plus one from the default list.
  QCOMPARE(sink->messages.size(), 4);
  QCOMPARE(sink->messages.last(), kNotAdministrator);
  // The rename takes no sink; its refusal comes back in the outcome as a CloudError with code
  // permission-denied.
  const auto rename = awaitTask(renameHomeSection(row, QStringLiteral("Nope")));
  QVERIFY(rename.failedWith<cloud::CloudError>());
  QCOMPARE(rename.errorAs<cloud::CloudError>()->code(), QStringLiteral("permission-denied"));
  QVERIFY(signInSeeded(g_clients.identity, QStringLiteral("admin")));
  // Restored only if it existed before it was taken out.
  if (kept.exists) awaitResult(db().setDocument(myanmar, kept.data));
  const Value data = section(id).data;
  QCOMPARE(data.at("title").get<std::string>(), std::string("Guarded"));
  // The refused switch never wrote visible.
  QVERIFY(!data.contains("visible"));
}

void HomeSectionStackTest::defaultListAddsMissingRowsOnce() {
  const std::set<QString> before = sectionIds();
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(addDefaultGenres(sink));
  const std::set<QString> after = sectionIds();
  // Every id new after the call is recorded for cleanup.
  for (const QString& id : after)
    if (!before.count(id)) g_written << id;
  for (const QString& name : defaultGenreNames()) QVERIFY2(after.count(name), qPrintable(name));
  const int added = int(after.size() - before.size());
  QCOMPARE(sink->messages.size(), 1);
  // The message counts the rows actually added, or says that all already existed.
  QCOMPARE(sink->messages.first(), added > 0 ? QStringLiteral("Added %1 genres").arg(added)
                                             : QStringLiteral("Genres already exist"));
  // The added rows go in one commit; with nothing to add there is no commit.
  QCOMPARE(g_counting->commits, added > 0 ? 1 : 0);
  sink->messages.clear();
  // A second run finds every default row and adds nothing.
  awaitResult(addDefaultGenres(sink));
  QCOMPARE(sink->messages, QStringList{QStringLiteral("Genres already exist")});
}

void HomeSectionStackTest::syncAddsEachMediaGenreOnce() {
  const QString mediaId = QStringLiteral("hs-sync-%1").arg(g_stamp);
  const QString alpha = QStringLiteral("HS%1 Alpha").arg(g_stamp);
  Value media{{"title", "Sync fixture"}, {"type", "movie"}};
  // The lowercase, space-padded form of alpha is the same genre after trimming and case folding;
  // the comma text adds Drama, a blank piece and alpha again.
  media["genres"] = Value::array({alpha.toStdString(), alpha.toLower().toStdString() + " ",
                                  QStringLiteral("HS%1 Sci/Fi").arg(g_stamp).toStdString()});
  media["genre"] = QStringLiteral("HS%1 Drama, ,%2").arg(g_stamp, alpha).toStdString();
  awaitResult(db().setDocument(QStringLiteral("media/") + mediaId, media));
  const std::set<QString> before = sectionIds();
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(syncMediaGenreSections(sink));
  // The media fixture is deleted right after the sync so other cases do not read it.
  awaitTask(db().deleteDocument(QStringLiteral("media/") + mediaId));
  const std::set<QString> after = sectionIds();
  for (const QString& id : after)
    if (!before.count(id)) g_written << id;

  QCOMPARE(sink->messages.size(), 1);
  QVERIFY2(sink->messages.first().startsWith(QLatin1String("Loaded ")), qPrintable(sink->messages.first()));
  QVERIFY(sink->messages.first().endsWith(QLatin1String(" existing genres")));
  // The id takes a fullwidth slash while the title keeps the plain slash.
  const cloud::DocumentSnapshot sciFi = section(QStringLiteral("HS%1 Sci／Fi").arg(g_stamp));
  QVERIFY(sciFi.exists);
  QCOMPARE(sciFi.data.at("title").get<std::string>(), QStringLiteral("HS%1 Sci/Fi").arg(g_stamp).toStdString());
  // Rows from a sync carry source "media" and no kind.
  QCOMPARE(sciFi.data.at("source").get<std::string>(), std::string("media"));
  QVERIFY(!sciFi.data.contains("kind"));
  const qint64 alphaOrder = section(alpha).data.at("order").get<qint64>();
  // Orders follow the order of first appearance: Alpha, then Sci/Fi at +1, then Drama at +2.
  QCOMPARE(sciFi.data.at("order").get<qint64>(), alphaOrder + 1);
  QCOMPARE(section(QStringLiteral("HS%1 Drama").arg(g_stamp)).data.at("order").get<qint64>(), alphaOrder + 2);
  // The lowercase repeat of alpha gets no row of its own.
  QVERIFY(!section(alpha.toLower()).exists);
}

// The genre chooser stores a section's title: a movie tagged with the title
// of a row whose id differs gets no second row of that title.
void HomeSectionStackTest::syncAddsNoRowForAGenreNamedByASectionTitle() {
  const QString rowId = QStringLiteral("hs-%1-romance-row").arg(g_stamp);
  const QString romance = QStringLiteral("HS%1 Romance").arg(g_stamp);
  // The title is padded with spaces, so the match against the media genre must compare trimmed
  // titles.
  seedSection(rowId, Value{{"title", " " + romance.toStdString() + " "}, {"order", largestStoredOrder() + 1}});
  const QString mediaId = QStringLiteral("hs-sync-title-%1").arg(g_stamp);
  Value media{{"title", "Sync by title"}, {"type", "movie"}};
  media["genres"] = Value::array({romance.toStdString()});
  awaitResult(db().setDocument(QStringLiteral("media/") + mediaId, media));
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(syncMediaGenreSections(sink));
  awaitTask(db().deleteDocument(QStringLiteral("media/") + mediaId));
  // Recorded before the check, so a wrongly created row is still deleted by cleanup.
  if (section(romance).exists) g_written << romance;
  QVERIFY(!section(romance).exists);
  QCOMPARE(sink->messages.size(), 1);
}

void HomeSectionStackTest::syncReadsOnlyTheGenresOfLargeMedia() {
  // A project of its own on the emulator keeps these posters out of the
  // catalogue that the other tests read. The owner passes every rule.
  const QString project = QStringLiteral("demo-velmora-sync-%1").arg(g_stamp.toLower());
  cloud::FirestoreClient large(project, firestoreEmulatorHost(),
                               []() -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
  // The client's 32 MiB reply cap, scaled down with the posters: six media
  // items with 300 KB posters inline are past it together.
  large.setMaxReplyBytes(1024 * 1024);
  // Six posters of 300 × 1024 = 307200 bytes make 1843200 bytes together, past the 1048576-byte
  // cap.
  const std::string poster = "data:image/jpeg;base64," + std::string(300 * 1024, 'A');
  QStringList expected;
  for (int i = 0; i < 6; ++i) {
    const QString genre = QStringLiteral("Large %1").arg(i);
    expected << genre;
    awaitResult(large.setDocument(QStringLiteral("media/m%1").arg(i),
                                  Value{{"title", "Poster"}, {"posterBase64", poster}, {"genre", genre.toStdString()}}));
  }
  // A whole-document query must fail with resource-exhausted; otherwise the fixture would prove
  // nothing.
  const auto whole = awaitTask(large.getQuery(cloud::Query(QStringLiteral("media"))));
  QVERIFY2(whole.failedWith<cloud::CloudError>(), "the whole documents fit the cap: the fixture shows nothing");
  QCOMPARE(whole.errorAs<cloud::CloudError>()->code(), QStringLiteral("resource-exhausted"));

  // The sync runs on the large client alone and uncounted; the counting wrapper is put back right
  // after.
  setCloudServices(g_clients.identity, &large);
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(syncMediaGenreSections(sink));
  setCloudServices(g_clients.identity, g_counting.get());

  // The sync succeeds where the whole-document query failed and finds all six genres.
  QCOMPARE(sink->messages, QStringList{QStringLiteral("Loaded 6 existing genres")});
  QStringList written;
  // The written rows are collected and deleted in the same pass, so the separate project is left
  // empty.
  for (const auto& doc : awaitResult(large.getQuery(cloud::Query(QStringLiteral("genre_sections")))).docs) {
    written << doc.id;
    awaitResult(large.deleteDocument(doc.path));
  }
  for (int i = 0; i < 6; ++i) awaitResult(large.deleteDocument(QStringLiteral("media/m%1").arg(i)));
  // Sorted so the comparison does not depend on the order the query returns.
  written.sort();
  QCOMPARE(written, expected);
}

QTEST_GUILESS_MAIN(HomeSectionStackTest)
