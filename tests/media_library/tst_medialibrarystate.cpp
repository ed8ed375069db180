/*
 * Unit tests for MediaLibraryState, run on a FakeLibraryBackend whose search, totals and remove
 * calls stay pending until the test settles them with succeed or fail. Table-driven cases check
 * how a reply is parsed into rows, counts and has_more, and which buttons a row gets. The rest
 * drive start, typing, paging, refresh, clearSearch and deleteMedia in set orders. They check that
 * only the latest request of each kind changes the state and that replies settled out of order or
 * late are dropped. Typing is debounced, so those tests wait in real time, and their time bounds
 * hold only while the event loop is not starved.
 */
#include "tst_medialibrarystate.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>

#include "core/awaittask.h"
#include "media_library/fakelibrarybackend.h"

using namespace velmora;
using namespace velmora::testing;
using Kind = PendingCall::Kind;

namespace {

// Each row is built from an item with only an id, which is all the duplicate checks compare.
QList<MediaLibraryRow> rowsWithIds(const QStringList& ids) {
  QList<MediaLibraryRow> rows;
  for (const QString& id : ids) rows.append(MediaLibraryRow::fromItem({{"id", id.toStdString()}}));
  return rows;
}

// A started state whose first page (ids p-0 ... p-<count-1>) is listed.
void startWithPage(MediaLibraryState& state, FakeLibraryBackend& fake, int count, int total, bool hasMore) {
  // start issues the totals request and the first search. Only the search is answered here, so the
  // totals request is left pending.
  state.start(0, std::nullopt);
  fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 0, count, total, hasMore));
  QCOMPARE(state.itemCount(), count);
}

}  // namespace

void MediaLibraryStateTest::applySearchPage_data() {
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<bool>("append");
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<int>("total");
  QTest::addColumn<int>("nextOffset");
  QTest::addColumn<bool>("hasMore");

  // Each row gives the rows already listed, the reply, whether it is appended, and the ids, total,
  // next offset and has_more expected afterwards.
  QTest::addRow("first page replaces the list")
      << QStringList{"old"} << QByteArray(R"({"items":[{"id":"a"},{"id":"b"}],"total":7,"next_offset":2,"has_more":true})")
      << false << QStringList{"a", "b"} << 7 << 2 << true;
  // When appending, "b" is skipped because it is already listed, while "c" is new. A first page
  // instead replaces the list outright.
  QTest::addRow("further page adds only ids not listed")
      << QStringList{"a", "b"} << QByteArray(R"({"items":[{"id":"b"},{"id":"c"}],"total":9,"next_offset":4,"has_more":false})")
      << true << QStringList{"a", "b", "c"} << 9 << 4 << false;
  // Duplicates are checked only against rows listed before the reply, so both "c" rows are kept.
  // The "a" row is dropped because it was already listed.
  QTest::addRow("repeats inside one reply are both kept")
      << QStringList{"a"} << QByteArray(R"({"items":[{"id":"c"},{"id":"c"},{"id":"a"}],"total":3,"next_offset":3})")
      << true << QStringList{"a", "c", "c"} << 3 << 3 << false;
  QTest::addRow("first page keeps its own repeats")
      << QStringList{} << QByteArray(R"({"items":[{"id":"a"},{"id":"a"}],"total":2})") << false
      << QStringList{"a", "a"} << 2 << 0 << false;
  QTest::addRow("missing counts are 0") << QStringList{} << QByteArray(R"({"items":[{"id":"a"}]})") << false
                                        << QStringList{"a"} << 0 << 0 << false;
  QTest::addRow("null counts are 0")
      << QStringList{} << QByteArray(R"({"items":[],"total":null,"next_offset":null,"has_more":null})") << false
      << QStringList{} << 0 << 0 << false;
  // Numbers are cut toward zero, so 50.7 becomes 50.
  QTest::addRow("fractional counts are made integers")
      << QStringList{} << QByteArray(R"({"items":[],"total":12.0,"next_offset":50.7,"has_more":true})") << false
      << QStringList{} << 12 << 50 << true;
  // Out-of-range counts are clamped rather than wrapped. 3000000000 and 1e20 both become
  // 2147483647.
  QTest::addRow("counts beyond int stay the largest int")
      << QStringList{} << QByteArray(R"({"items":[],"total":3000000000,"next_offset":1e20,"has_more":true})") << false
      << QStringList{} << 2147483647 << 2147483647 << true;
  QTest::addRow("counts beyond 64 bits stay the largest int")
      << QStringList{} << QByteArray(R"({"items":[],"total":18446744073709551615,"next_offset":9223372036854775807})")
      << false << QStringList{} << 2147483647 << 2147483647 << false;
  QTest::addRow("counts below int stay the smallest int")
      << QStringList{} << QByteArray(R"({"items":[],"total":-3000000000,"next_offset":-1e20})") << false
      << QStringList{} << -2147483647 - 1 << -2147483647 - 1 << false;
  // A string "true" or the number 1 leaves has_more false; only the JSON value true counts.
  QTest::addRow("has_more only when exactly true")
      << QStringList{} << QByteArray(R"({"items":[],"total":60,"next_offset":50,"has_more":"true"})") << false
      << QStringList{} << 60 << 50 << false;
  QTest::addRow("has_more 1 is not true")
      << QStringList{} << QByteArray(R"({"items":[],"total":60,"next_offset":50,"has_more":1})") << false
      << QStringList{} << 60 << 50 << false;
}

void MediaLibraryStateTest::applySearchPage() {
  QFETCH(QStringList, listed);
  QFETCH(QByteArray, reply);
  QFETCH(bool, append);
  QFETCH(QStringList, ids);
  QFETCH(int, total);
  QFETCH(int, nextOffset);
  QFETCH(bool, hasMore);

  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  state.items()->replaceRows(rowsWithIds(listed));
  const cloud::Value value = cloud::Value::parse(reply.toStdString());
  // The rows are parsed by searchPageRows separately and passed in, so this checks only how a page
  // is applied.
  state.applySearchPage(value, searchPageRows(value), append);
  QCOMPARE(listedIds(state), ids);
  QCOMPARE(state.total(), total);
  QCOMPARE(state.nextOffset(), nextOffset);
  QCOMPARE(state.hasMore(), hasMore);
}

void MediaLibraryStateTest::rowsOfAReply_data() {
  QTest::addColumn<QByteArray>("reply");
  // Each expected entry is the row's id, title and subtitle joined by "|". The subtitle is type •
  // quality • genre.
  QTest::addColumn<QStringList>("rows");  // id | title | subtitle

  QTest::addRow("all keys") << QByteArray(R"({"items":[{"id":"m1","title":"Night Train","type":"series","quality":"4K","genre":"Action"}]})")
                            << QStringList{"m1|Night Train|series \u2022 4K \u2022 Action"};
  // A missing or null value falls back: title to "Untitled", type to "movie", quality to "HD", and
  // id and genre to empty text.
  QTest::addRow("missing keys fall back")
      << QByteArray(R"({"items":[{"title":null}]})") << QStringList{"|Untitled|movie \u2022 HD \u2022 "};
  QTest::addRow("non-text values in their text form")
      << QByteArray(R"({"items":[{"id":42,"title":7,"quality":1080}]})") << QStringList{"42|7|movie \u2022 1080 \u2022 "};
  // Only map entries become rows. Numbers, strings, nulls and lists in "items" are skipped.
  QTest::addRow("non-map entries skipped")
      << QByteArray(R"({"items":[1,"x",null,[],{"id":"k"}]})") << QStringList{"k|Untitled|movie \u2022 HD \u2022 "};
  QTest::addRow("items not a list") << QByteArray(R"({"items":{"id":"k"}})") << QStringList{};
  QTest::addRow("no items") << QByteArray(R"({"total":3})") << QStringList{};
}

void MediaLibraryStateTest::rowsOfAReply() {
  QFETCH(QByteArray, reply);
  QFETCH(QStringList, rows);
  QStringList seen;
  for (const MediaLibraryRow& row : searchPageRows(cloud::Value::parse(reply.toStdString())))
    seen << row.id + "|" + row.title + "|" + row.subtitle;
  QCOMPARE(seen, rows);
}

void MediaLibraryStateTest::rowActions_data() {
  QTest::addColumn<bool>("saving");
  QTest::addColumn<bool>("moderator");
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("deleting");
  QTest::addColumn<bool>("edit");
  QTest::addColumn<bool>("deleteShown");
  QTest::addColumn<bool>("deleteEnabled");

  // Edit needs an id and no save running. Delete is shown to everyone except moderators. It is
  // enabled only when shown, with an id, no save running and no delete of that row running.
  QTest::addRow("administrator, idle") << false << false << "m1" << false << true << true << true;
  QTest::addRow("moderator: no delete") << false << true << "m1" << false << true << false << false;
  QTest::addRow("save running") << true << false << "m1" << false << false << true << false;
  QTest::addRow("moderator, save running") << true << true << "m1" << false << false << false << false;
  QTest::addRow("delete of the row running") << false << false << "m1" << true << true << true << false;
  QTest::addRow("row without id") << false << false << "" << false << false << true << false;
}

void MediaLibraryStateTest::rowActions() {
  QFETCH(bool, saving);
  QFETCH(bool, moderator);
  QFETCH(QString, id);
  QFETCH(bool, deleting);
  QFETCH(bool, edit);
  QFETCH(bool, deleteShown);
  QFETCH(bool, deleteEnabled);
  // A row without an id is built from a title-only item.
  const MediaLibraryRow row = MediaLibraryRow::fromItem(id.isEmpty() ? cloud::Value{{"title", "t"}}
                                                                      : cloud::Value{{"id", id.toStdString()}});
  // "other" is always in the set, so only whether this row's own id is being deleted can change
  // the result.
  const QSet<QString> ids = deleting ? QSet<QString>{id, QStringLiteral("other")} : QSet<QString>{QStringLiteral("other")};
  const MediaLibraryRowActions actions = mediaLibraryRowActions(row, saving, moderator, ids);
  QCOMPARE(actions.editEnabled, edit);
  QCOMPARE(actions.deleteShown, deleteShown);
  QCOMPARE(actions.deleteEnabled, deleteEnabled);
}

void MediaLibraryStateTest::startAsksTotalsThenFirstPage() {
  FakeLibraryBackend fake;
  MediaLibraryState ongoing(true, fake.backend());
  ongoing.start(3, std::nullopt);
  // Totals are requested even in the ongoing section, where the panel hides them.
  QCOMPARE(fake.totalsCalls().size(), 1);  // asked in the section ongoing too
  QCOMPARE(fake.searches().size(), 1);
  const CallPtr first = fake.searches().first();
  QCOMPARE(first->offset, 0);
  QCOMPARE(first->ongoingOnly, true);
  QCOMPARE(first->query, QString());
  QVERIFY(ongoing.loading());

  first->succeed(searchPage(QStringLiteral("s"), 0, 50, 120, true));
  QCOMPARE(ongoing.itemCount(), 50);
  QVERIFY(!ongoing.loading());
  QVERIFY(ongoing.hasMore());

  // Each further page asks from the offset the last reply gave: 50, and then 100 after the second
  // page.
  ongoing.loadSearchPage(true);
  QCOMPARE(fake.lastSearch()->offset, 50);
  QCOMPARE(fake.lastSearch()->ongoingOnly, true);
  fake.lastSearch()->succeed(searchPage(QStringLiteral("s"), 50, 50, 120, true));
  QCOMPARE(ongoing.itemCount(), 100);
  QCOMPARE(ongoing.nextOffset(), 100);

  // A next offset beyond int is asked for as the largest int, never as a
  // negative one.
  ongoing.loadSearchPage(true);
  // The clamped next_offset of 2147483647 is used as the next request offset, as the following
  // check shows.
  fake.lastSearch()->succeed(cloud::Value::parse(R"({"items":[],"total":3000000000,"next_offset":1e20,"has_more":true})"));
  ongoing.loadSearchPage(true);
  QCOMPARE(fake.lastSearch()->offset, 2147483647);
}

void MediaLibraryStateTest::quickTypingSearchesOnceAfterTheLastKeystroke() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 3, 3, false);
  QElapsedTimer clock;
  clock.start();
  qint64 lastKeystroke = 0;
  // Three keystrokes 40 ms apart. Each one restarts the search delay, so none of them searches on
  // its own.
  for (const char* text : {"n", "ni", "nig"}) {
    lastKeystroke = clock.elapsed();
    state.onSearchTextChanged(QString::fromLatin1(text));
    QTest::qWait(40);
  }
  // Meanwhile the list is empty and nothing loads: "No matching media ...".
  QCOMPARE(state.itemCount(), 0);
  QVERIFY(!state.loading());
  QCOMPARE(fake.searches().size(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
  const qint64 startedAfter = clock.elapsed() - lastKeystroke;
  // The search starts at least 340 ms after the last keystroke, and well within a second of it.
  QVERIFY2(startedAfter >= 340, qPrintable(QString::number(startedAfter)));
  QVERIFY2(startedAfter < 1000, qPrintable(QString::number(startedAfter)));
  QCOMPARE(fake.lastSearch()->query, QStringLiteral("nig"));
  QTest::qWait(400);
  QCOMPARE(fake.searches().size(), 2);
  // Typing sends a new search only; the totals request from start is not repeated.
  QCOMPARE(fake.totalsCalls().size(), 1);  // typing does not reload the totals
}

void MediaLibraryStateTest::blanksSearchTheWholeCatalogue() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 2, 2, false);
  state.onSearchTextChanged(QStringLiteral("   "));
  // A blank text is trimmed to an empty query, which lists the whole catalogue from offset 0.
  QCOMPARE(state.query(), QString());
  QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
  QCOMPARE(fake.lastSearch()->query, QString());
  QCOMPARE(fake.lastSearch()->offset, 0);
}

void MediaLibraryStateTest::olderReplyAfterTypingIsDropped() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  state.start(0, std::nullopt);
  const CallPtr old = fake.lastSearch();
  state.onSearchTextChanged(QStringLiteral("river"));
  QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
  const CallPtr current = fake.lastSearch();
  QVERIFY(state.loading());

  // This reply belongs to the first page from before the typing, so it is ignored. loading stays
  // true because the newer search is still running.
  old->succeed(searchPage(QStringLiteral("old"), 0, 5, 5, false));
  QCOMPARE(state.itemCount(), 0);
  QVERIFY(state.loading());  // left as the newer request set it

  current->succeed(searchPage(QStringLiteral("river"), 0, 2, 2, false));
  QCOMPARE(listedIds(state), (QStringList{"river-0", "river-1"}));
  QVERIFY(!state.loading());
}

void MediaLibraryStateTest::pageRequestsRunOneAtATime() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 50, 80, true);
  state.loadSearchPage(true);
  state.loadSearchPage(true);
  state.loadSearchPage(false);
  // While a page request is running, both append and first-page requests are ignored, not queued.
  QCOMPARE(fake.searches().size(), 2);  // the later calls are ignored, not queued
  fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 50, 30, 80, false));
  QCOMPARE(state.itemCount(), 80);
  QCOMPARE(fake.searches().size(), 2);
}

void MediaLibraryStateTest::refreshReloadsOnlyWhenItsValuesChange() {
  FakeLibraryBackend fake;
  // Every call is answered as soon as it is made, so each refresh is counted by its requests
  // alone.
  fake.autoReply = [](PendingCall& call) {
    if (call.kind == Kind::search) call.succeed(searchPage(QStringLiteral("p"), 0, 3, 3, false));
    if (call.kind == Kind::totals) call.succeedTotals({3, 2, 1});
  };
  MediaLibraryState state(false, fake.backend());
  state.start(4, QStringLiteral("mod-1"));
  QCOMPARE(fake.searches().size(), 1);
  // Identical values send nothing. A change to either value reloads both the first page and the
  // totals. Two changes of the second value alone, to mod-2 and then to none, give the fourth
  // search.
  state.panelUpdated(4, QStringLiteral("mod-1"));
  QCOMPARE(fake.searches().size(), 1);
  QCOMPARE(fake.totalsCalls().size(), 1);
  state.panelUpdated(5, QStringLiteral("mod-1"));
  QCOMPARE(fake.searches().size(), 2);
  QCOMPARE(fake.totalsCalls().size(), 2);
  state.panelUpdated(5, QStringLiteral("mod-2"));
  QCOMPARE(fake.searches().size(), 3);
  state.panelUpdated(5, std::nullopt);
  QCOMPARE(fake.searches().size(), 4);
  QCOMPARE(fake.totalsCalls().size(), 4);
}

void MediaLibraryStateTest::refreshWhileFirstPageRunsStartsAFreshGeneration() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  state.start(0, std::nullopt);
  const CallPtr beforeSave = fake.lastSearch();

  // A save ends while the first page is on its way: the catalogue changed.
  state.panelUpdated(1, std::nullopt);
  QCOMPARE(fake.searches().size(), 2);
  const CallPtr afterSave = fake.lastSearch();
  QCOMPARE(afterSave->offset, 0);
  QVERIFY(state.loading());

  afterSave->succeed(searchPage(QStringLiteral("new"), 0, 4, 4, false));
  QCOMPARE(state.itemCount(), 4);
  // The older reply, arriving last, is not the list.
  beforeSave->succeed(searchPage(QStringLiteral("old"), 0, 3, 3, false));
  QCOMPARE(listedIds(state), (QStringList{"new-0", "new-1", "new-2", "new-3"}));
  QCOMPARE(state.total(), 4);
  QVERIFY(!state.loading());
}

void MediaLibraryStateTest::refreshWhileFurtherPageRunsNeverAppendsToTheEmptiedList() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 50, 120, true);
  state.loadSearchPage(true);
  const CallPtr further = fake.lastSearch();
  QCOMPARE(further->offset, 50);

  // The refresh empties the list at once and asks for offset 0 again, while the further page from
  // offset 50 is still pending.
  state.panelUpdated(1, std::nullopt);
  QCOMPARE(state.itemCount(), 0);
  const CallPtr fresh = fake.lastSearch();
  QVERIFY(fresh != further);
  QCOMPARE(fresh->offset, 0);

  // The late further page neither lands in the emptied list nor ends the loading that belongs to
  // the fresh request. A late failure of that page sets no error either.
  further->succeed(searchPage(QStringLiteral("p"), 50, 50, 120, true));
  QCOMPARE(state.itemCount(), 0);  // not appended to the emptied list
  QVERIFY(state.loading());
  further->fail(QStringLiteral("late"));
  QVERIFY(!state.searchError());

  fresh->succeed(searchPage(QStringLiteral("q"), 0, 50, 121, true));
  QCOMPARE(state.itemCount(), 50);
  QCOMPARE(listedIds(state).first(), QStringLiteral("q-0"));
  QCOMPARE(state.nextOffset(), 50);
  QVERIFY(!state.loading());
}

void MediaLibraryStateTest::clearSearchLoadsTheUnfilteredFirstPage() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 10, 10, false);
  state.onSearchTextChanged(QStringLiteral(" night "));
  QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
  QCOMPARE(fake.lastSearch()->query, QStringLiteral("night"));
  fake.lastSearch()->succeed(searchPage(QStringLiteral("night"), 0, 2, 2, false));
  QCOMPARE(state.itemCount(), 2);

  // clearSearch emits searchTextReset once, so the panel can empty its field. The state resets its
  // own text and query and searches at once.
  QSignalSpy reset(&state, &MediaLibraryState::searchTextReset);
  state.clearSearch();
  QCOMPARE(reset.size(), 1);
  QCOMPARE(state.searchText(), QString());
  QCOMPARE(state.query(), QString());
  QCOMPARE(state.itemCount(), 0);  // the old query's rows are not left standing
  QCOMPARE(fake.searches().size(), 3);  // at once, not after the search delay
  QCOMPARE(fake.lastSearch()->query, QString());
  QCOMPARE(fake.lastSearch()->offset, 0);
  fake.lastSearch()->succeed(searchPage(QStringLiteral("all"), 0, 10, 10, false));
  QCOMPARE(state.itemCount(), 10);
  QCOMPARE(state.total(), 10);
}

void MediaLibraryStateTest::clearSearchDropsTheOldQuerysRunningReply() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  startWithPage(state, fake, 10, 10, false);
  state.onSearchTextChanged(QStringLiteral("kingdom"));
  QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
  const CallPtr kingdom = fake.lastSearch();
  // The second text starts the search delay while the "kingdom" search is still running.
  // clearSearch stops both of them.
  state.onSearchTextChanged(QStringLiteral("kingdom of"));  // a search is pending
  QVERIFY(state.searchPending());
  state.clearSearch();
  QVERIFY(!state.searchPending());
  const CallPtr all = fake.lastSearch();
  QCOMPARE(all->query, QString());
  // The old query's reply arrives after the clear and is dropped.
  kingdom->succeed(searchPage(QStringLiteral("kingdom"), 0, 1, 1, false));
  QCOMPARE(state.itemCount(), 0);
  all->succeed(searchPage(QStringLiteral("all"), 0, 10, 10, false));
  QCOMPARE(state.itemCount(), 10);
  // This waits past the search delay, so a search from the cancelled typing would have shown up by
  // now.
  QTest::qWait(450);
  QCOMPARE(fake.searches().size(), 3);  // the typed search was cancelled with the text
}

void MediaLibraryStateTest::failedPagesKeepRowsAndStaleFailuresAreDropped() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  state.start(0, std::nullopt);
  // A failed first page sets the error and ends loading.
  fake.lastSearch()->fail(QStringLiteral("Could not search the complete media library."));
  QCOMPARE(state.searchError(), std::optional<QString>(QStringLiteral("Could not search the complete media library.")));
  QVERIFY(!state.loading());

  // Called with no arguments, it reloads the first page, as the retry action does, and clears the
  // error.
  state.loadSearchPage();  // "Retry search"
  QVERIFY(!state.searchError());
  fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 0, 50, 70, true));
  state.loadSearchPage(true);
  fake.lastSearch()->fail(QStringLiteral("Invalid search response."));
  // A failed further page keeps the 50 listed rows and hasMore, so the panel can still offer the
  // next page.
  QCOMPARE(state.itemCount(), 50);  // the rows stay
  QCOMPARE(state.searchError(), std::optional<QString>(QStringLiteral("Invalid search response.")));
  QVERIFY(state.hasMore());  // "Load more results" stays offered

  state.loadSearchPage(true);
  const CallPtr stale = fake.lastSearch();
  // Typing starts a new generation, so the still-running further page's failure is dropped, and
  // loading stays false while the search waits for its delay.
  state.onSearchTextChanged(QStringLiteral("x"));
  stale->fail(QStringLiteral("late failure"));
  QVERIFY(!state.searchError());
  QVERIFY(!state.loading());
}

void MediaLibraryStateTest::totalsKeepTheLastResultAndOnlyTheLatestRequestCounts() {
  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  state.start(0, std::nullopt);
  // Totals start as waiting until the first totals reply arrives.
  QCOMPARE(state.totals().shown, MediaLibraryTotals::Shown::waiting);
  fake.totalsCalls().at(0)->succeedTotals({12, 5, 7});
  QCOMPARE(state.totals().shown, MediaLibraryTotals::Shown::ready);
  QCOMPARE(state.totals().totals.total, 12);

  state.panelUpdated(1, std::nullopt);
  state.panelUpdated(2, std::nullopt);
  QCOMPARE(fake.totalsCalls().size(), 3);
  // Reloads keep showing the last totals received.
  QCOMPARE(state.totals().totals.total, 12);  // shown while the reloads run
  // The latest request fails and shows failed. The earlier reload's success arrives after it and
  // is dropped, because only the newest totals request counts.
  fake.totalsCalls().at(2)->fail(QStringLiteral("Could not load media totals."));
  QCOMPARE(state.totals().shown, MediaLibraryTotals::Shown::failed);
  fake.totalsCalls().at(1)->succeedTotals({99, 50, 49});  // older: dropped
  QCOMPARE(state.totals().shown, MediaLibraryTotals::Shown::failed);

  state.panelUpdated(3, std::nullopt);
  fake.totalsCalls().at(3)->succeedTotals({13, 6, 7});
  QCOMPARE(state.totals().shown, MediaLibraryTotals::Shown::ready);
  QCOMPARE(state.totals().totals.movies, 6);
}

void MediaLibraryStateTest::deleteRoad_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<bool>("succeeds");
  QTest::addColumn<int>("rowsAfter");
  QTest::addColumn<int>("newPageRequests");
  QTest::addColumn<int>("newTotalsRequests");

  // Columns: the query to be active, whether the remove succeeds, rows left afterwards, and the
  // new page and totals requests made by the outcome.
  QTest::addRow("deleted, no query: first page again") << QString() << true << 9 << 1 << 1;
  // With a query active, the row is removed from the list and no page is reloaded. The totals are
  // still refreshed. With no query, the first page is also requested again, and the pending
  // request leaves 9 rows listed.
  QTest::addRow("deleted while searching: row goes, no reload") << QStringLiteral("title") << true << 9 << 0 << 1;
  QTest::addRow("refused: nothing changes") << QString() << false << 10 << 0 << 0;
}

void MediaLibraryStateTest::deleteRoad() {
  QFETCH(QString, query);
  QFETCH(bool, succeeds);
  QFETCH(int, rowsAfter);
  QFETCH(int, newPageRequests);
  QFETCH(int, newTotalsRequests);

  FakeLibraryBackend fake;
  MediaLibraryState state(false, fake.backend());
  // The query case lists a 10-row page for the query, so p-4 is listed in both setups.
  if (query.isEmpty()) {
    startWithPage(state, fake, 10, 10, false);
  } else {
    state.start(0, std::nullopt);
    fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 0, 3, 3, false));
    state.onSearchTextChanged(query);
    QTRY_COMPARE_WITH_TIMEOUT(fake.searches().size(), 2, 2000);
    fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 0, 10, 10, false));
  }
  const int searchesBefore = int(fake.searches().size());
  const int totalsBefore = int(fake.totalsCalls().size());

  auto task = state.deleteMedia(QStringLiteral("p-4"));
  QVERIFY(state.isDeleting(QStringLiteral("p-4")));
  QCOMPARE(fake.removes().size(), 1);
  QCOMPARE(fake.removes().first()->id, QStringLiteral("p-4"));
  // A second delete of an id whose delete is running sends no request. It resolves at once as
  // gone.
  auto again = state.deleteMedia(QStringLiteral("p-4"));  // one delete per id at a time
  QCOMPARE(fake.removes().size(), 1);
  QCOMPARE(awaitResult(std::move(again)), MediaLibraryState::DeleteOutcome::gone);

  if (succeeds) {
    fake.removes().first()->succeed();
  } else {
    fake.removes().first()->fail(QStringLiteral("Delete failed. Please retry."));
  }
  QCOMPARE(awaitResult(std::move(task)),
           succeeds ? MediaLibraryState::DeleteOutcome::deleted : MediaLibraryState::DeleteOutcome::failed);
  QVERIFY(!state.isDeleting(QStringLiteral("p-4")));
  QCOMPARE(state.itemCount(), rowsAfter);
  QVERIFY(listedIds(state).contains(QStringLiteral("p-4")) == !succeeds);
  QCOMPARE(int(fake.searches().size()) - searchesBefore, newPageRequests);
  QCOMPARE(int(fake.totalsCalls().size()) - totalsBefore, newTotalsRequests);
  // A delete does not change total; only an applied page sets it.
  QCOMPARE(state.total(), 10);  // until a page is applied again
}

void MediaLibraryStateTest::replyOrDeleteAfterTheStateIsGoneChangesNothing() {
  FakeLibraryBackend fake;
  // Allocated on the heap so it can be destroyed while its search, totals and remove calls are
  // still pending.
  auto* state = new MediaLibraryState(false, fake.backend());
  state->start(0, std::nullopt);
  fake.lastSearch()->succeed(searchPage(QStringLiteral("p"), 0, 5, 5, false));
  // Called with no arguments, it requests the first page again, which is the second search. The
  // typed text then only starts the delayed search.
  state->loadSearchPage();
  auto removal = state->deleteMedia(QStringLiteral("p-1"));
  state->onSearchTextChanged(QStringLiteral("typed"));
  // Every call is settled after the state is destroyed. The state must not be touched, and the
  // pending delete resolves as gone.
  delete state;
  fake.searches().last()->succeed(searchPage(QStringLiteral("p"), 0, 5, 5, false));
  fake.totalsCalls().first()->succeedTotals({1, 1, 0});
  fake.removes().first()->succeed();
  QCOMPARE(awaitResult(std::move(removal)), MediaLibraryState::DeleteOutcome::gone);
  QTest::qWait(400);  // the typed search's timer went with the state
  // Still 2 searches, because the typed search's timer was destroyed along with the state.
  QCOMPARE(fake.searches().size(), 2);
}

// The state needs no widgets, so it runs under the test main without a GUI.
QTEST_GUILESS_MAIN(MediaLibraryStateTest)
