/*
 * Runs MediaLibraryState over the real studio client and real HTTP against a HeldReplyServer. That
 * server records every request and replies at once only when its answer function returns a reply.
 * Any other request is held until the test releases it, so replies can be returned in any order.
 * initTestCase installs a fake identity with an admin user and no database. Each test then points
 * the studio client at its own server with useStudioAt, starts the state, and checks which
 * requests went out and which reply's rows the list keeps.
 */
#include "tst_medialibraryheldreplies.h"

#include <QtCore/QElapsedTimer>

#include "app/core/cloudservices.h"
#include "app/core/settings.h"
#include "app/media/medialibrarystate.h"
#include "core/fakeidentity.h"
#include "core/heldreplyserver.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Lives for the whole run because setCloudServices keeps a pointer to it until cleanupTestCase
// clears it.
FakeIdentityClient g_identity;

// A reply body of `count` items with ids prefix-<first> ...
QByteArray pageBody(const QString& prefix, int first, int count, int total, bool hasMore) {
  // The body holds only ids and titles. For example, first 50 and count 30 give ids p-50 to p-79
  // and next_offset 80.
  cloud::Value items = cloud::Value::array();
  for (int i = first; i < first + count; ++i)
    items.push_back({{"id", (prefix + QStringLiteral("-%1").arg(i)).toStdString()}, {"title", "t"}});
  const cloud::Value reply{{"items", items}, {"total", total}, {"next_offset", first + count}, {"has_more", hasMore}};
  return QByteArray::fromStdString(reply.dump());
}

QStringList idsOf(const MediaLibraryState& state) {
  QStringList ids;
  for (const MediaLibraryRow& row : state.items()->rows()) ids << row.id;
  return ids;
}

// Holds every search; answers the totals at once.
std::optional<HeldReplyServer::Reply> holdSearches(const HeldReplyServer::Request& request) {
  // Stats requests get fixed counts at once; returning nullopt leaves every other request, each
  // search, held.
  if (request.target.startsWith("/api/studio/media/stats"))
    return HeldReplyServer::Reply{200, R"({"total":3,"movies":2,"series":1})"};
  return std::nullopt;
}

}  // namespace

void MediaLibraryHeldRepliesTest::initTestCase() {
  g_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-uid"), QStringLiteral("admin@velmora.test"),
                                                QStringLiteral("token-admin")));
  setCloudServices(&g_identity, nullptr);
}

void MediaLibraryHeldRepliesTest::cleanupTestCase() { setCloudServices(nullptr, nullptr); }

void MediaLibraryHeldRepliesTest::refreshDuringAHeldFirstPageShowsTheNewerPage() {
  HeldReplyServer server;
  server.setAnswer(&holdSearches);
  velmora::testing::useStudioAt(server.baseUrl());

  MediaLibraryState state(false);
  // start sends the first search, which the holding answer keeps waiting.
  state.start(0, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 1, 5000);

  // A save starts: the counter goes up while the first page is on its way.
  state.panelUpdated(1, std::nullopt);
  // Counter value 1 makes the state send a second first-page search, with an empty query, limit 50
  // and offset 0.
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 2, 5000);
  const QList<int> searches = server.requestsTo("/api/studio/media/search");
  QCOMPARE(server.requests()[searches[1]].target,
           QByteArray("/api/studio/media/search?q=&limit=50&offset=0&ongoing_only=false"));

  // The newer reply is released first. The older one, released after it, must be dropped: 300 ms
  // later the four "after" rows and total 4 remain, and loading has ended.
  server.release(searches[1], {200, pageBody(QStringLiteral("after"), 0, 4, 4, false)});
  QTRY_COMPARE_WITH_TIMEOUT(state.itemCount(), 4, 5000);
  server.release(searches[0], {200, pageBody(QStringLiteral("before"), 0, 3, 3, false)});
  QTest::qWait(300);
  QCOMPARE(idsOf(state), (QStringList{"after-0", "after-1", "after-2", "after-3"}));
  QCOMPARE(state.total(), 4);
  QVERIFY(!state.loading());
}

void MediaLibraryHeldRepliesTest::refreshDuringAHeldFurtherPageNeverAppendsIt() {
  HeldReplyServer server;
  server.setAnswer(&holdSearches);
  velmora::testing::useStudioAt(server.baseUrl());

  MediaLibraryState state(false);
  state.start(0, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 1, 5000);
  // A first page of 50 out of 80, with more to come, enables the further-page request at offset
  // 50.
  server.release(server.requestsTo("/api/studio/media/search")[0], {200, pageBody(QStringLiteral("p"), 0, 50, 80, true)});
  QTRY_COMPARE_WITH_TIMEOUT(state.itemCount(), 50, 5000);

  state.loadSearchPage(true);  // "Load more results"
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 2, 5000);
  const int further = server.requestsTo("/api/studio/media/search")[1];
  QVERIFY(server.requests()[further].target.contains("offset=50"));

  state.panelUpdated(1, std::nullopt);  // the save ends
  // The refresh empties the list at once, before its own offset-0 search is answered.
  QCOMPARE(state.itemCount(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 3, 5000);
  const int fresh = server.requestsTo("/api/studio/media/search")[2];
  QVERIFY(server.requests()[fresh].target.contains("offset=0"));

  // The old list's offset-50 reply arrives while the fresh search is still held. It is discarded,
  // so the list stays empty and still loading.
  server.release(further, {200, pageBody(QStringLiteral("p"), 50, 30, 80, false)});
  QTest::qWait(300);
  QCOMPARE(state.itemCount(), 0);  // the further page of the old list is not appended
  QVERIFY(state.loading());
  server.release(fresh, {200, pageBody(QStringLiteral("n"), 0, 50, 81, true)});
  QTRY_COMPARE_WITH_TIMEOUT(state.itemCount(), 50, 5000);
  QCOMPARE(idsOf(state).first(), QStringLiteral("n-0"));
  // The fresh reply's next_offset of 50 and has_more of true replace the old paging state.
  QCOMPARE(state.nextOffset(), 50);
  QVERIFY(state.hasMore());
}

void MediaLibraryHeldRepliesTest::clearSearchRequestsTheUnfilteredFirstPageAtOnce() {
  HeldReplyServer server;
  // Answers by target: the "lantern" query gets one row, any other search gets nine rows, and
  // everything else gets the stats.
  server.setAnswer([](const HeldReplyServer::Request& request) -> std::optional<HeldReplyServer::Reply> {
    if (request.target.contains("q=lantern")) return HeldReplyServer::Reply{200, pageBody(QStringLiteral("l"), 0, 1, 1, false)};
    if (request.target.contains("/search")) return HeldReplyServer::Reply{200, pageBody(QStringLiteral("all"), 0, 9, 9, false)};
    return HeldReplyServer::Reply{200, R"({"total":9,"movies":5,"series":4})"};
  });
  velmora::testing::useStudioAt(server.baseUrl());

  MediaLibraryState state(false);
  state.start(0, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(state.itemCount(), 9, 5000);
  state.onSearchTextChanged(QStringLiteral("lantern"));
  QTRY_COMPARE_WITH_TIMEOUT(idsOf(state), QStringList{QStringLiteral("l-0")}, 5000);

  state.clearSearch();
  QCOMPARE(state.itemCount(), 0);
  QVERIFY(state.loading());  // the request started at once, not after the search delay
  QVERIFY(!state.searchPending());
  // The third search is the unfiltered first page, sent by clearSearch itself.
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 3, 5000);
  QCOMPARE(server.requests()[server.requestsTo("/api/studio/media/search")[2]].target,
           QByteArray("/api/studio/media/search?q=&limit=50&offset=0&ongoing_only=false"));
  QTRY_COMPARE_WITH_TIMEOUT(state.itemCount(), 9, 5000);
  QCOMPARE(idsOf(state).first(), QStringLiteral("all-0"));
}

void MediaLibraryHeldRepliesTest::typingSendsOneRequestAfterTheLastKeystroke() {
  HeldReplyServer server;  // answers everything at once with an empty page
  velmora::testing::useStudioAt(server.baseUrl());

  // A state built with true sends ongoing_only=true on every search.
  MediaLibraryState state(true);
  state.start(0, std::nullopt);
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 1, 5000);
  QElapsedTimer clock;
  clock.start();
  qint64 lastKeystroke = 0;
  for (const char* text : {"s", "sh", "sha"}) {
    lastKeystroke = clock.elapsed();
    // Three keystrokes come 40 ms apart, each with a trailing blank that the request drops, as
    // q=sha shows. Each one restarts the delay.
    state.onSearchTextChanged(QString::fromUtf8(text) + QStringLiteral(" "));
    QTest::qWait(40);
  }
  QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/api/studio/media/search").size(), 2, 5000);
  const qint64 after = clock.elapsed() - lastKeystroke;
  // The single request follows the last keystroke by at least 340 ms and less than a second. The
  // further 450 ms wait shows no third request follows.
  QVERIFY2(after >= 340 && after < 1000, qPrintable(QString::number(after)));
  QCOMPARE(server.requests()[server.requestsTo("/api/studio/media/search")[1]].target,
           QByteArray("/api/studio/media/search?q=sha&limit=50&offset=0&ongoing_only=true"));
  QTest::qWait(450);
  QCOMPARE(server.requestsTo("/api/studio/media/search").size(), 2);
}

// A QCoreApplication suffices: this test drives the state only, with no widgets.
QTEST_GUILESS_MAIN(MediaLibraryHeldRepliesTest)
