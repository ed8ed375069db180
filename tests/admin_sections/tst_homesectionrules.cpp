/*
 * Table-driven checks of the pure home-section functions, with no database or widgets. Each _data
 * slot lists input and expected output, and its partner slot fetches one row and compares. Stored
 * collections are given as JSON objects keyed by id, or as arrays of documents, parsed with
 * Value::parse. Results are flattened by describe, or by the key order of the returned write
 * object, so a whole list compares in one QCOMPARE. The last two cases call genre reading and the
 * per-write field builders directly.
 */
#include "tst_homesectionrules.h"

#include "cloud/value.h"
#include "homesectionrules.h"

using namespace velmora;
using cloud::Value;

// QTest::addColumn and QFETCH need the column type registered as a metatype, and std::string is
// not by default.
Q_DECLARE_METATYPE(std::string)

namespace {

// "id:title:order:visible:kind" for each listed row, in order.
QStringList describe(const QList<HomeSection>& sections) {
  QStringList rows;
  for (const HomeSection& s : sections)
    rows << QStringLiteral("%1:%2:%3:%4:%5").arg(s.id, s.title).arg(s.order).arg(s.visible ? "shown" : "hidden", s.kind);
  return rows;
}

QList<HomeSection> rowsFrom(const QStringList& ids) {
  QList<HomeSection> rows;
  for (int i = 0; i < ids.size(); ++i) {
    // Ids starting with "__" get kind newestMovies whatever they are; every other id gets genre.
    const bool builtIn = ids[i].startsWith(QLatin1String("__"));
    // Orders 5, 15, 25 differ from the places 0, 1, 2, and visibility alternates shown, hidden, so
    // the checks can tell written values taken from the place from those copied from the row.
    rows.append({ids[i], ids[i] + QStringLiteral(" title"), qint64(10 * i + 5), i % 2 == 0,
                 builtIn ? QStringLiteral("newestMovies") : QStringLiteral("genre")});
  }
  return rows;
}

// Each element of the JSON array becomes one document's fields.
std::vector<Value> documents(const std::string& json) {
  std::vector<Value> docs;
  for (const Value& doc : Value::parse(json)) docs.push_back(doc);
  return docs;
}

}  // namespace

void HomeSectionRulesTest::mergeHomeSections_data() {
  QTest::addColumn<std::string>("stored");
  QTest::addColumn<QStringList>("listed");
  // With nothing stored, both built-in rows still appear, shown, at orders -2 and -1.
  QTest::addRow("empty collection: the two built-in rows")
      << std::string("{}")
      << QStringList{"__newest_movies:Newest Movies:-2:shown:newestMovies",
                     "__newest_series:Newest Series:-1:shown:newestSeries"};
  // The stored built-in ignores its stored kind "genre" and stays newestSeries, but takes order 5
  // and hidden. Sorting by order then gives -2 movies, 4 Action, 5 series, 6 Drama.
  QTest::addRow("stored built-in keeps its kind, takes order and visibility")
      << std::string(R"({"__newest_series": {"order": 5, "visible": false, "kind": "genre"},
                         "Action": {"title": "Action", "order": 4},
                         "Drama": {"title": "Drama", "order": 6}})")
      << QStringList{"__newest_movies:Newest Movies:-2:shown:newestMovies", "Action:Action:4:shown:genre",
                     "__newest_series:Newest Series:5:hidden:newestSeries", "Drama:Drama:6:shown:genre"};
  // Banner (carousel) and Odd (a number as kind) are both left out; only Plain, with no kind, is
  // listed, and as genre. Its visible "false" is text, so it counts as shown.
  QTest::addRow("other kinds are left out; no kind is a genre; a text visible counts as shown")
      << std::string(R"({"Banner": {"title": "Banner", "order": 1, "kind": "carousel"},
                         "Odd": {"title": "Odd", "order": 2, "kind": 7},
                         "Plain": {"title": "Plain", "order": 3, "visible": "false"}})")
      << QStringList{"__newest_movies:Newest Movies:-2:shown:newestMovies",
                     "__newest_series:Newest Series:-1:shown:newestSeries", "Plain:Plain:3:shown:genre"};
  // 2.9 becomes 2 and -1.7 becomes -1. Minus then ties __newest_series at -1 and sorts first
  // because 'M' (0x4D) comes before '_' (0x5F). Action and Drama tie at 2 and sort by id.
  QTest::addRow("equal orders sort by id; a real order is truncated")
      << std::string(R"({"Drama": {"title": "Drama", "order": 2.9}, "Action": {"title": "Action", "order": 2},
                         "Minus": {"title": "Minus", "order": -1.7}})")
      << QStringList{"__newest_movies:Newest Movies:-2:shown:newestMovies", "Minus:Minus:-1:shown:genre",
                     "__newest_series:Newest Series:-1:shown:newestSeries", "Action:Action:2:shown:genre",
                     "Drama:Drama:2:shown:genre"};
  // The id holds a fullwidth slash and becomes the title as is. The order "7" is text and counts
  // 0. __newest_movies keeps its built-in title but moves to order 9, after the other rows.
  QTest::addRow("missing title: the id, or the built-in title; a text order counts 0")
      << std::string(R"({"Sci／Fi": {"order": "7"}, "__newest_movies": {"order": 9}})")
      << QStringList{"__newest_series:Newest Series:-1:shown:newestSeries", "Sci／Fi:Sci／Fi:0:shown:genre",
                     "__newest_movies:Newest Movies:9:shown:newestMovies"};
  // 'A' is 0x41, 'Z' 0x5A and 'a' 0x61, so the tie at order 1 sorts Action, Zulu, action.
  QTest::addRow("ids compare by code units: capitals first")
      << std::string(R"({"action": {"order": 1}, "Zulu": {"order": 1}, "Action": {"order": 1}})")
      << QStringList{"__newest_movies:Newest Movies:-2:shown:newestMovies",
                     "__newest_series:Newest Series:-1:shown:newestSeries", "Action:Action:1:shown:genre",
                     "Zulu:Zulu:1:shown:genre", "action:action:1:shown:genre"};
}

void HomeSectionRulesTest::mergeHomeSections() {
  QFETCH(std::string, stored);
  QFETCH(QStringList, listed);
  // The qualifier is needed because the slot of the same name hides the free function inside this
  // member.
  QCOMPARE(describe(velmora::mergeHomeSections(Value::parse(stored))), listed);
}

void HomeSectionRulesTest::reorderSections_data() {
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<int>("oldIndex");
  QTest::addColumn<int>("newIndex");
  QTest::addColumn<QStringList>("expected");  // ids in their new order (order = place)
  // newIndex counts positions before the row is removed, so 3 means past the last row of three.
  QTest::addRow("first of three dragged below the last") << QStringList{"a", "b", "c"} << 0 << 3
                                                         << QStringList{"b", "c", "a"};
  QTest::addRow("last dragged to the top") << QStringList{"a", "b", "c"} << 2 << 0 << QStringList{"c", "a", "b"};
  QTest::addRow("move down by one (new index counted before removal)") << QStringList{"a", "b", "c"} << 0 << 2
                                                                        << QStringList{"b", "a", "c"};
  // Built-in rows get a write and a new order like any other row.
  QTest::addRow("built-in rows are renumbered too") << QStringList{"__newest_movies", "x", "y"} << 1 << 0
                                                    << QStringList{"x", "__newest_movies", "y"};
}

void HomeSectionRulesTest::reorderSections() {
  QFETCH(QStringList, ids);
  QFETCH(int, oldIndex);
  QFETCH(int, newIndex);
  QFETCH(QStringList, expected);
  const QList<HomeSection> rows = rowsFrom(ids);
  // The returned object keeps its keys in insertion order; the loop below reads the new order of
  // the ids from that key order.
  const Value writes = velmora::reorderSections(rows, oldIndex, newIndex);
  // One write per row, including rows that keep their place.
  QCOMPARE(int(writes.size()), ids.size());
  QStringList order;
  for (auto it = writes.begin(); it != writes.end(); ++it) {
    const HomeSection source = rows.at(ids.indexOf(QString::fromStdString(it.key())));
    // Exactly {title, order, visible, kind}, in this order, taken from the row.
    Value expectedFields = Value::object();
    expectedFields["title"] = source.title.toStdString();
    // The number of keys read so far is the row's place, which is the order written.
    expectedFields["order"] = int(order.size());
    expectedFields["visible"] = source.visible;
    expectedFields["kind"] = source.kind.toStdString();
    // Comparing dumps checks the field order as well as the values.
    QCOMPARE(it.value().dump(), expectedFields.dump());
    order << QString::fromStdString(it.key());
  }
  QCOMPARE(order, expected);
}

void HomeSectionRulesTest::dropTakesTheLatestRows_data() {
  QTest::addColumn<QStringList>("shown");   // the rows on screen while dragging
  QTest::addColumn<int>("oldIndex");
  QTest::addColumn<int>("place");
  QTest::addColumn<QStringList>("latest");  // the rows of the last snapshot at the drop
  QTest::addColumn<QStringList>("expected");  // ids in their new order; empty: no move
  QTest::addRow("nothing changed meanwhile") << QStringList{"a", "b", "c"} << 0 << 3 << QStringList{"a", "b", "c"}
                                             << QStringList{"b", "c", "a"};
  // a moves to before c, but the latest rows have no c, so a goes to the end: b, a.
  QTest::addRow("the row below the drop was deleted: to the end")
      << QStringList{"a", "b", "c"} << 0 << 2 << QStringList{"a", "b"} << QStringList{"b", "a"};
  // d is dropped where b stood; b is deleted in the latest rows, so d lands between a and c and b
  // gets no write.
  QTest::addRow("a deleted row is not written back") << QStringList{"a", "b", "c", "d"} << 3 << 1
                                                     << QStringList{"a", "c", "d"} << QStringList{"a", "d", "c"};
  QTest::addRow("the dragged row was deleted: no move")
      << QStringList{"a", "b", "c"} << 0 << 3 << QStringList{"b", "c"} << QStringList{};
  // c is dropped before b, so the row added meanwhile stays where the latest rows put it: a, new,
  // c, b.
  QTest::addRow("a row added meanwhile keeps its place")
      << QStringList{"a", "b", "c"} << 2 << 1 << QStringList{"a", "new", "b", "c"}
      << QStringList{"a", "new", "c", "b"};
  // a is dropped before c, and in the latest rows c is first, so a lands before it: a, c, b.
  QTest::addRow("rows reordered meanwhile: lands before the same row")
      << QStringList{"a", "b", "c"} << 0 << 2 << QStringList{"c", "b", "a"} << QStringList{"a", "c", "b"};
  // The latest rows already have a directly before c, so there is no move and nothing is written.
  QTest::addRow("already in its place in the latest rows: no move")
      << QStringList{"a", "b", "c"} << 0 << 2 << QStringList{"b", "a", "c"} << QStringList{};
}

void HomeSectionRulesTest::dropTakesTheLatestRows() {
  QFETCH(QStringList, shown);
  QFETCH(int, oldIndex);
  QFETCH(int, place);
  QFETCH(QStringList, latest);
  QFETCH(QStringList, expected);
  const QList<HomeSection> latestRows = rowsFrom(latest);
  // A move, when present, is a pair of old and new indices into latestRows, so the write is built
  // from the latest rows as the panel does.
  const auto move = dropOnLatestSections(rowsFrom(shown), oldIndex, place, latestRows);
  QStringList order;
  // With no move, order stays empty and matches an empty expected list.
  if (move) {
    const Value writes = velmora::reorderSections(latestRows, move->first, move->second);
    for (auto it = writes.begin(); it != writes.end(); ++it) order << QString::fromStdString(it.key());
  }
  QCOMPARE(order, expected);
}

void HomeSectionRulesTest::moveSectionTarget_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("step");
  QTest::addColumn<int>("newIndex");  // -1: nothing happens
  // newIndex counts before removal, so one step down from index 0 is 2 and one step up from index
  // 2 is 1.
  QTest::addRow("down from the first of three") << 3 << 0 << 1 << 2;
  QTest::addRow("up from the last of three") << 3 << 2 << -1 << 1;
  // Steps past either end, including every step in a list of one, give no index, which value_or
  // turns into -1.
  QTest::addRow("up from the first") << 3 << 0 << -1 << -1;
  QTest::addRow("down from the last") << 3 << 2 << 1 << -1;
  QTest::addRow("a list of one, down") << 1 << 0 << 1 << -1;
  QTest::addRow("a list of one, up") << 1 << 0 << -1 << -1;
}

void HomeSectionRulesTest::moveSectionTarget() {
  QFETCH(int, count);
  QFETCH(int, index);
  QFETCH(int, step);
  QFETCH(int, newIndex);
  QCOMPARE(moveSectionNewIndex(count, index, step).value_or(-1), newIndex);
  if (newIndex >= 0) {
    // The step swaps the row with its neighbour and nothing else.
    QStringList ids;
    for (int i = 0; i < count; ++i) ids << QStringLiteral("r%1").arg(i);
    const Value writes = velmora::reorderSections(rowsFrom(ids), index, newIndex);
    // With index 0, step +1 and newIndex 2: r0 gets order 1 and r1 gets order 0, which is a plain
    // swap.
    QCOMPARE(writes.at(ids[index].toStdString()).at("order").get<int>(), index + step);
    QCOMPARE(writes.at(ids[index + step].toStdString()).at("order").get<int>(), index);
  }
}

void HomeSectionRulesTest::nextSectionOrder_data() {
  QTest::addColumn<std::string>("docs");
  QTest::addColumn<qint64>("next");
  // The next order is the largest counted order plus one, and 0 for an empty collection.
  QTest::addRow("empty collection") << std::string("[]") << qint64(0);
  QTest::addRow("integers") << std::string(R"([{"order": 0}, {"order": 1}, {"order": 7}])") << qint64(8);
  // A decimal text counts as its number here, so max(3, 1) + 1 is 4.
  QTest::addRow("a decimal text counts") << std::string(R"([{"order": "3"}, {"order": 1}])") << qint64(4);
  // A real number counts as -1, so only the 1 counts and the result is 2.
  QTest::addRow("a real counts as -1") << std::string(R"([{"order": 7.5}, {"order": 1}])") << qint64(2);
  QTest::addRow("no order, null, bad text") << std::string(R"([{}, {"order": null}, {"order": "x"}])") << qint64(0);
  // -5 + 1 would be -4, but the result stays 0.
  QTest::addRow("negative orders only") << std::string(R"([{"order": -5}])") << qint64(0);
}

void HomeSectionRulesTest::nextSectionOrder() {
  QFETCH(std::string, docs);
  QFETCH(qint64, next);
  QCOMPARE(velmora::nextSectionOrder(documents(docs)), next);
}

void HomeSectionRulesTest::orderOfARowAddedByName_data() {
  QTest::addColumn<std::string>("rows");
  QTest::addColumn<qint64>("order");
  QTest::addRow("empty") << std::string("[]") << qint64(0);
  // Unlike nextSectionOrder, a real number counts here, so 0, 1 and 7.5 give 8.
  QTest::addRow("0, 1 and 7.5 give 8") << std::string(R"([{"order": 0}, {"order": 1}, {"order": 7.5}])") << qint64(8);
  // Unlike nextSectionOrder, text is ignored here, so only 1 counts and the result is 2, where
  // nextSectionOrder gave 4.
  QTest::addRow("the text 3 is ignored") << std::string(R"([{"order": "3"}, {"order": 1}])") << qint64(2);
  // The built-in orders -2 and -1 alone still give 0.
  QTest::addRow("built-in orders only") << std::string(R"([{"order": -2}, {"order": -1}])") << qint64(0);
}

void HomeSectionRulesTest::orderOfARowAddedByName() {
  QFETCH(std::string, rows);
  QFETCH(qint64, order);
  QCOMPARE(orderAfterNumericOrders(documents(rows)), order);
}

void HomeSectionRulesTest::readMediaGenres_data() {
  QTest::addColumn<std::string>("fields");
  QTest::addColumn<QStringList>("genres");
  // List items come first and are trimmed ("action " becomes "action"). The comma text is then
  // split, its blank piece dropped, and the second "Action" kept.
  QTest::addRow("list then comma text, trimmed, repeats kept")
      << std::string(R"({"genres": ["Action", "action ", "Sci/Fi"], "genre": "Drama, ,Action"})")
      << QStringList{"Action", "action", "Sci/Fi", "Drama", "Action"};
  QTest::addRow("no genres at all") << std::string(R"({"title": "x"})") << QStringList{};
  // A text under "genres" is ignored entirely; only the comma text under "genre" is read.
  QTest::addRow("genres not a list; items not texts")
      << std::string(R"({"genres": "Comedy", "genre": "Horror"})") << QStringList{"Horror"};
  // Empty and blank items and null are dropped, 7 becomes "7", and ",," yields nothing.
  QTest::addRow("empty items dropped, numbers as text")
      << std::string(R"({"genres": ["", "  ", 7, null], "genre": ",,"})") << QStringList{"7"};
}

void HomeSectionRulesTest::readMediaGenres() {
  QFETCH(std::string, fields);
  QFETCH(QStringList, genres);
  QCOMPARE(velmora::readMediaGenres(Value::parse(fields)), genres);
}

void HomeSectionRulesTest::syncKeepsTheFirstFormOfEachGenre() {
  const QStringList found = velmora::readMediaGenres(
      Value::parse(R"({"genres": ["Action", "action ", "Sci/Fi"], "genre": "Drama, ,Action"})"));
  // The comparison ignores case: "action" counts as a repeat of "Action", the first form is kept,
  // and the later "Action" is dropped.
  QCOMPARE(uniqueGenres(found), (QStringList{"Action", "Sci/Fi", "Drama"}));
}

void HomeSectionRulesTest::fieldsOfEachWrite() {
  const HomeSection row{QStringLiteral("__newest_series"), QStringLiteral("Newest Series"), 5, false,
                        QStringLiteral("newestSeries")};
  // A visibility write carries all four row fields with the new visible value, and no updatedAt.
  QCOMPARE(QString::fromStdString(visibilityFields(row, true).dump()),
           QStringLiteral(R"({"title":"Newest Series","order":5,"visible":true,"kind":"newestSeries"})"));
  Value renamed = renameFields(row, QStringLiteral("Fresh series"));
  // A rename adds a server timestamp sentinel, which is replaced by a placeholder so the dump can
  // be compared.
  QVERIFY(cloud::isServerTimestamp(renamed.at("updatedAt")));
  renamed["updatedAt"] = "SERVER";
  QCOMPARE(QString::fromStdString(renamed.dump()),
           QStringLiteral(R"({"title":"Fresh series","order":5,"visible":false,"kind":"newestSeries","updatedAt":"SERVER"})"));
  // The given timestamp text is written as updatedAt unchanged; an added row is always visible
  // with kind genre.
  QCOMPARE(QString::fromStdString(
               addedSectionFields(QStringLiteral("Action"), 8, QStringLiteral("2026-01-02T03:04:05.006Z")).dump()),
           QStringLiteral(
               R"({"title":"Action","order":8,"visible":true,"kind":"genre","updatedAt":"2026-01-02T03:04:05.006Z"})"));
}

QTEST_GUILESS_MAIN(HomeSectionRulesTest)
