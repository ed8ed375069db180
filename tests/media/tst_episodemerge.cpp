// Flattening of stored links and episodes, and the merges that rebuild them.
//
// Placeholders: T1, T2 are post links; S1, S2 addresses derived from a post;
// D1 to D3 direct addresses.

#include <QtTest/QtTest>

#include "core/errors.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "media/episodedraft.h"
#include "media/episodemerge.h"
#include "media/telegramlinks.h"
#include "telegramsettings.h"

using namespace velmora;

// Lets QFETCH carry cloud::Value in data columns.
Q_DECLARE_METATYPE(cloud::Value)

namespace {

// Expands the placeholders of a JSON fixture.
QString expand(QString text) {
  // Placeholder names and the addresses they expand to. Replacement is case-sensitive, so the
  // lower-case s1 and d inside already substituted addresses are not expanded again by later
  // pairs.
  const std::pair<const char*, const char*> links[] = {
      {"T1", "https://t.me/news/1"},       {"T2", "https://t.me/news/2"},
      {"S1", "https://cdn.example/s1.mp4"}, {"S2", "https://cdn.example/s2.mp4"},
      {"D1", "https://d.example/1.mp4"},    {"D2", "https://d.example/2.mp4"},
      {"D3", "https://d.example/3.mp4"}};
  for (const auto& [name, link] : links) text.replace(QLatin1String(name), QLatin1String(link));
  return text;
}

// fixture expands placeholders before parsing the JSON; lines expands them in plain draft or link
// text.
Value fixture(const char* text) { return Value::parse(expand(QString::fromUtf8(text)).toStdString()); }
QString lines(const char* text) { return expand(QString::fromUtf8(text)); }

// Compares two values as compact JSON, so that key order counts.
#define COMPARE_JSON(actual, expected) QCOMPARE(compactJsonText(actual), compactJsonText(expected))

}  // namespace

class TestEpisodeMerge : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Makes t.me the canonical post host that the expected values use.
  void initTestCase() { testing::useDefaultTelegramSettings(); }

  void joinsLinkLines_data();
  void joinsLinkLines();
  void listsEpisodeSources_data();
  void listsEpisodeSources();
  void keepsOnlyMapsInMapLists();
  void buildsServerLinks_data();
  void buildsServerLinks();
  void buildsTopLevelLinks_data();
  void buildsTopLevelLinks();

  void mergesEpisodes_data();
  void mergesEpisodes();
  void givesBackAnUntouchedSeries();
  void passesDraftErrorsThrough();
  void usesTheLoadedRecordOfTheConsole();
};

// joinLinkLines turns a list of links into text lines: strings and the url of maps, trimmed. Maps
// lacking a url, blank entries and exact repeats are dropped. The fallback is used only when the
// list is missing or empty. The first row gives only D1, because the map repeats it and the other
// two maps have no url.
void TestEpisodeMerge::joinsLinkLines_data() {
  QTest::addColumn<Value>("value");
  QTest::addColumn<Value>("fallback");
  QTest::addColumn<QString>("expected");

  QTest::addRow("text, map with the same url and map without url")
      << fixture(R"(["D1", {"label":"Server 1","url":"D1"}, {"label":"x"}, {"url":null}])") << Value("D2")
      << lines("D1");
  QTest::addRow("empty list takes the fallback") << Value::array() << fixture(R"(" D2 ")") << lines("D2");
  QTest::addRow("missing list takes the fallback") << Value() << fixture(R"("D2")") << lines("D2");
  QTest::addRow("a list with entries ignores the fallback")
      << fixture(R"([{"url":" D1 "}, "D3", 5])") << fixture(R"("D2")") << lines("D1\nD3\n5");
  // Repeats are compared as written, so t.me/news/1 stays beside T1 even though both name the same
  // post.
  QTest::addRow("repeats compared exactly, not canonically")
      << fixture(R"(["T1", "t.me/news/1", "T1"])") << Value() << lines("T1\nt.me/news/1");
  QTest::addRow("nothing at all") << fixture(R"(["", " "])") << Value(" ") << QString();
  QTest::addRow("numeric fallback in its printed form") << Value() << Value(42) << QStringLiteral("42");
}

void TestEpisodeMerge::joinsLinkLines() {
  QFETCH(Value, value);
  QFETCH(Value, fallback);
  QFETCH(QString, expected);
  QCOMPARE(joinLinkLines(value, fallback), expected);
}

// episodeSourceLinks lists an episode's sources. Without a post link it takes watchLinks, then
// downloadLinks, then streamUrl, downloadUrl and url, once each, giving D1, D2, D3. With a post
// link, the post comes first in canonical form. In the third row S1, S2 and the single url D2 drop
// out, leaving T1 and D1.
void TestEpisodeMerge::listsEpisodeSources_data() {
  QTest::addColumn<Value>("episode");
  QTest::addColumn<QStringList>("sources");

  QTest::addRow("only url") << fixture(R"({"url":"D3"})") << QStringList{lines("D3")};
  QTest::addRow("no post link: links, then single addresses, no repeats")
      << fixture(R"({"watchLinks":[{"url":"D1"}],"downloadLinks":["D2"],"streamUrl":"D1","downloadUrl":"D3","url":"D2"})")
      << QStringList{lines("D1"), lines("D2"), lines("D3")};
  QTest::addRow("post link leaves out the addresses derived from it")
      << fixture(R"({"telegramUrl":"T1","watchLinks":[{"url":"S1"},{"url":"D1"}],"downloadLinks":[{"url":"S2"}],
                     "streamUrl":"S1","downloadUrl":"S2","url":"D2"})")
      << QStringList{lines("T1"), lines("D1")};
  QTest::addRow("post link in any written form comes out canonical")
      << fixture(R"({"telegramUrl":" telegram.dog/s/news/1?single ","watchLinks":[{"url":"@news/1"}]})")
      << QStringList{lines("T1")};
  QTest::addRow("derived address equal to the post stays")
      << fixture(R"({"telegramUrl":"T1","streamUrl":"T1","watchLinks":["T1"]})") << QStringList{lines("T1")};
  // A derived address is matched against the list as stored. " S1" differs from "S1", so S1 stays
  // as a source.
  QTest::addRow("derived address compared as stored, untrimmed")
      << fixture(R"({"telegramUrl":"T1","streamUrl":" S1","watchLinks":["S1"]})")
      << QStringList{lines("T1"), lines("S1")};
  QTest::addRow("nothing") << fixture(R"({"label":"x"})") << QStringList{};
}

void TestEpisodeMerge::listsEpisodeSources() {
  QFETCH(Value, episode);
  QFETCH(QStringList, sources);
  QCOMPARE(episodeSourceLinks(episode), sources);
}

// toMapList keeps only the objects of an array, in their order; a non-array yields nothing.
void TestEpisodeMerge::keepsOnlyMapsInMapLists() {
  const std::vector<Value> maps = toMapList(fixture(R"([{"a":1}, "x", 3, null, [1], {"b":2}])"));
  QCOMPARE(maps.size(), size_t(2));
  COMPARE_JSON(maps[0], fixture(R"({"a":1})"));
  COMPARE_JSON(maps[1], fixture(R"({"b":2})"));
  QVERIFY(toMapList(fixture(R"({"a":1})")).empty());
  QVERIFY(toMapList(Value()).empty());
}

// buildServerLinks reads one URL per line, split on \n, \r\n or \r, trimmed, with blanks and
// repeats dropped. A line whose URL matches an existing map entry reuses that entry with its
// fields and key order; other lines become new entries. A missing or null label becomes "Server
// n", where n is the position in the result, so D3 in third place is Server 3. Existing entries
// whose lines are gone are dropped.
void TestEpisodeMerge::buildsServerLinks_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<Value>("existing");
  QTest::addColumn<Value>("expected");

  QTest::addRow("repeats and empty lines") << lines("D1\nD1\n\n") << Value() << fixture(R"([{"label":"Server 1","url":"D1"}])");
  QTest::addRow("existing entry lends its label and fields")
      << lines("D1") << fixture(R"([{"quality":"720p","url":"D1","label":"Backup"}])")
      << fixture(R"([{"quality":"720p","url":"D1","label":"Backup"}])");
  QTest::addRow("entries named by position in the result")
      << lines("  D2 \r\n\r\nD1\rD3") << fixture(R"([{"label":"Main","url":"D1"}])")
      << fixture(R"([{"label":"Server 1","url":"D2"},{"label":"Main","url":"D1"},{"label":"Server 3","url":"D3"}])");
  // "@news/1" and the typed telegram.me form name the same post, so the entry keeps its label TG
  // and takes the canonical url T1.
  QTest::addRow("typed post link in canonical form matches a stored one")
      << QStringLiteral("https://telegram.me/news/1?single") << fixture(R"([{"label":"TG","url":"@news/1"}])")
      << fixture(R"([{"label":"TG","url":"T1"}])");
  QTest::addRow("empty label stays, null label is numbered")
      << lines("D1\nD2") << fixture(R"([{"label":"","url":"D1"},{"url":"D2","label":null}])")
      << fixture(R"([{"label":"","url":"D1"},{"url":"D2","label":"Server 2"}])");
  QTest::addRow("stored plain texts are not entries")
      << lines("D1") << fixture(R"(["D1"])") << fixture(R"([{"label":"Server 1","url":"D1"}])");
  QTest::addRow("dropped lines drop their entries")
      << lines("D2") << fixture(R"([{"label":"A","url":"D1"},{"label":"B","url":"D2"}])")
      << fixture(R"([{"label":"B","url":"D2"}])");
  QTest::addRow("no lines") << QString() << fixture(R"([{"label":"A","url":"D1"}])") << Value::array();
}

void TestEpisodeMerge::buildsServerLinks() {
  QFETCH(QString, text);
  QFETCH(Value, existing);
  QFETCH(Value, expected);
  COMPARE_JSON(buildServerLinks(text, existing), expected);
}

// buildTopLevelLinks builds a record's link fields from the three texts. streamUrl and downloadUrl
// become the first entry of each list, or empty. When the post link differs canonically from the
// loaded one, the loaded S1 and S2 leave the lists. " @news/1 " equals T1, so the second row keeps
// them. An empty post link counts as a change.
void TestEpisodeMerge::buildsTopLevelLinks_data() {
  QTest::addColumn<QString>("watch");
  QTest::addColumn<QString>("download");
  QTest::addColumn<QString>("telegram");
  QTest::addColumn<Value>("loaded");
  QTest::addColumn<Value>("expected");

  const Value stored = fixture(R"({"telegramUrl":"T1","streamUrl":"S1","downloadUrl":"S2",
      "watchLinks":[{"label":"Server 1","url":"S1"},{"label":"Mirror","url":"D1"}],
      "downloadLinks":[{"label":"Server 1","url":"S2"}]})");
  QTest::addRow("post link changed drops the derived addresses")
      << lines("S1\nD1") << lines("S2") << lines("T2") << stored
      << fixture(R"({"telegramUrl":"T2","watchLinks":[{"label":"Mirror","url":"D1"}],"downloadLinks":[],
                     "streamUrl":"D1","downloadUrl":""})");
  QTest::addRow("post link unchanged keeps them")
      << lines("S1\nD1") << lines("S2") << QStringLiteral(" @news/1 ") << stored
      << fixture(R"({"telegramUrl":"T1","watchLinks":[{"label":"Server 1","url":"S1"},{"label":"Mirror","url":"D1"}],
                     "downloadLinks":[{"label":"Server 1","url":"S2"}],"streamUrl":"S1","downloadUrl":"S2"})");
  QTest::addRow("removed post link counts as changed")
      << lines("S1\nD1") << lines("S2") << QString() << stored
      << fixture(R"({"telegramUrl":"","watchLinks":[{"label":"Mirror","url":"D1"}],"downloadLinks":[],
                     "streamUrl":"D1","downloadUrl":""})");
  QTest::addRow("new record")
      << lines("D2\nD1") << QString() << QStringLiteral("https://t.me/s/news/1") << Value::object()
      << fixture(R"({"telegramUrl":"T1","watchLinks":[{"label":"Server 1","url":"D2"},{"label":"Server 2","url":"D1"}],
                     "downloadLinks":[],"streamUrl":"D2","downloadUrl":""})");
  // Text that is not a post link is stored trimmed, not canonicalised.
  QTest::addRow("text that is not a post link is kept trimmed")
      << QString() << QString() << QStringLiteral(" https://t.me/joinchat/x ") << Value::object()
      << fixture(R"({"telegramUrl":"https://t.me/joinchat/x","watchLinks":[],"downloadLinks":[],"streamUrl":"","downloadUrl":""})");
}

void TestEpisodeMerge::buildsTopLevelLinks() {
  QFETCH(QString, watch);
  QFETCH(QString, download);
  QFETCH(QString, telegram);
  QFETCH(Value, loaded);
  QFETCH(Value, expected);
  COMPARE_JSON(buildTopLevelLinks(watch, download, telegram, loaded), expected);
}

// mergeEpisodes rebuilds the episode list from a draft and the stored episodes. The result follows
// the draft's row order, and stored episodes that no row matches are dropped. postEpisode is one
// episode from post T1 with its derived S1 and S2.
void TestEpisodeMerge::mergesEpisodes_data() {
  QTest::addColumn<QString>("draft");
  QTest::addColumn<Value>("stored");
  QTest::addColumn<Value>("expected");

  const Value postEpisode = fixture(R"([{"label":"Ep","seasonNumber":1,"telegramUrl":"T1","telegramChat":"news",
      "telegramMessageId":1,"watchLinks":[{"label":"Server 1","url":"S1"}],
      "downloadLinks":[{"label":"Server 1","url":"S2"}],"streamUrl":"S1","downloadUrl":"S2","url":"S1"}])");

  // Keeping the post and adding D1 keeps the post's chat, message id and single addresses, and
  // appends D1 to both lists as Server 2.
  QTest::addRow("direct link added to a post episode keeps the post's fields")
      << lines(R"({"version":2,"episodes":[{"label":"Ep","sources":["T1","D1"],"seasonNumber":1,"originalIndex":0}]})")
      << postEpisode
      << fixture(R"([{"label":"Ep","seasonNumber":1,"telegramUrl":"T1","telegramChat":"news","telegramMessageId":1,
          "watchLinks":[{"label":"Server 1","url":"S1"},{"label":"Server 2","url":"D1"}],
          "downloadLinks":[{"label":"Server 1","url":"S2"},{"label":"Server 2","url":"D1"}],
          "streamUrl":"S1","downloadUrl":"S2","url":"S1"}])");
  // With a different post, the old post's chat, message id, single addresses and derived entries
  // go, and T2 itself becomes the Server 1 entry of both lists.
  QTest::addRow("post link replaced drops what came from the old post")
      << lines(R"({"version":2,"episodes":[{"label":"Ep","sources":["T2"],"seasonNumber":1,"originalIndex":0}]})")
      << postEpisode
      << fixture(R"([{"label":"Ep","seasonNumber":1,"telegramUrl":"T2",
          "watchLinks":[{"label":"Server 1","url":"T2"}],"downloadLinks":[{"label":"Server 1","url":"T2"}]}])");
  // A matched row whose sources are all blank empties the episode, and its empty label becomes
  // Episode 1.
  QTest::addRow("structured row without sources empties a post episode")
      << lines(R"({"version":2,"episodes":[{"label":"","sources":[" "],"seasonNumber":1,"originalIndex":0}]})")
      << postEpisode
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"telegramUrl":"","watchLinks":[],"downloadLinks":[]}])");
  // Both sources are the stored post in other forms, and the label trims to Ep, so the stored
  // episode comes back unchanged.
  QTest::addRow("same post written differently is unchanged")
      << lines(R"({"version":2,"episodes":[{"label":" Ep ","sources":["telegram.me/news/1","@news/1"],"seasonNumber":1,"originalIndex":0}]})")
      << postEpisode << postEpisode;
  // Existing entries keep their labels: D2 stays Server 2, and D3, second in the result, is also
  // named Server 2. streamUrl D1 goes with D1.
  QTest::addRow("labels are not renumbered")
      << lines(R"({"version":2,"episodes":[{"label":"E","sources":["D2","D3"],"seasonNumber":1,"originalIndex":0}]})")
      << fixture(R"([{"label":"E","seasonNumber":1,"watchLinks":[{"label":"Server 1","url":"D1"},{"label":"Server 2","url":"D2"}],
                      "streamUrl":"D1"}])")
      << fixture(R"([{"label":"E","seasonNumber":1,"watchLinks":[{"label":"Server 2","url":"D2"},{"label":"Server 2","url":"D3"}],
                      "telegramUrl":"","downloadLinks":[{"label":"Server 1","url":"D3"}]}])");
  // Stored plain-text links are not reused as entries. The row matches through the shared D1, its
  // label E replaces Episode 1, and quality is kept.
  QTest::addRow("stored plain-text links become entries")
      << lines("E|D1|D3")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"watchLinks":[" D1 ","D2",7,""],"quality":"hd"}])")
      << fixture(R"([{"label":"E","seasonNumber":1,"watchLinks":[{"label":"Server 1","url":"D1"},{"label":"Server 2","url":"D3"}],
                      "quality":"hd","telegramUrl":"","downloadLinks":[{"label":"Server 1","url":"D3"}]}])");
  // url D1 stays because D1 is still a source; downloadUrl D3 is removed because D3 is not.
  QTest::addRow("single address kept while it is still a source")
      << lines(R"({"version":2,"episodes":[{"label":"E","sources":["D1","D2"],"seasonNumber":1,"originalIndex":0}]})")
      << fixture(R"([{"label":"E","seasonNumber":1,"url":"D1","downloadUrl":"D3"}])")
      << fixture(R"([{"label":"E","seasonNumber":1,"url":"D1","telegramUrl":"",
                      "watchLinks":[{"label":"Server 1","url":"D1"},{"label":"Server 2","url":"D2"}],
                      "downloadLinks":[{"label":"Server 1","url":"D2"}]}])");
  // A row with no index and no stored episodes becomes a new episode with both sources in both
  // lists.
  QTest::addRow("new row with a post link and a direct link")
      << lines(R"({"version":2,"episodes":[{"label":"New","sources":["T1","D1"],"seasonNumber":2,"originalIndex":null}]})")
      << Value()
      << fixture(R"([{"label":"New","seasonNumber":2,"telegramUrl":"T1",
          "watchLinks":[{"label":"Server 1","url":"T1"},{"label":"Server 2","url":"D1"}],
          "downloadLinks":[{"label":"Server 1","url":"T1"},{"label":"Server 2","url":"D1"}]}])");
  // Three written forms of one post collapse to the single canonical source T1.
  QTest::addRow("sources with the same canonical form count once")
      << lines("N|@news/1|https://telegram.dog/news/1|T1") << Value()
      << fixture(R"([{"label":"N","seasonNumber":1,"telegramUrl":"T1",
          "watchLinks":[{"label":"Server 1","url":"T1"}],"downloadLinks":[{"label":"Server 1","url":"T1"}]}])");
  // A's index 0 matches the stored episode with the same sources, which is kept as is. B's index 0
  // is already taken, so B is new. C's index 5 is out of range and C has no sources, so no episode
  // is made. D's index 7 matches nothing, so D becomes new.
  QTest::addRow("index out of range or taken matches nothing")
      << lines(R"({"version":2,"episodes":[{"label":"A","sources":["D1"],"originalIndex":0},)"
               R"({"label":"B","sources":["D2"],"originalIndex":0},{"label":"C","sources":[],"originalIndex":5},)"
               R"({"label":"D","sources":["D3"],"originalIndex":7}]})")
      << fixture(R"([{"label":"A","seasonNumber":1,"url":"D1","extra":true}])")
      << fixture(R"([{"label":"A","seasonNumber":1,"url":"D1","extra":true},
          {"label":"B","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D2"}],
           "downloadLinks":[{"label":"Server 1","url":"D2"}]},
          {"label":"D","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D3"}],
           "downloadLinks":[{"label":"Server 1","url":"D3"}]}])");
  // A structured row with a null index is never matched by its sources. A becomes a new episode,
  // and the stored one, extra field included, is dropped.
  QTest::addRow("structured rows are matched by index only")
      << lines(R"({"version":2,"episodes":[{"label":"A","sources":["D1"],"originalIndex":null}]})")
      << fixture(R"([{"label":"A","seasonNumber":1,"url":"D1","extra":true}])")
      << fixture(R"([{"label":"A","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
           "downloadLinks":[{"label":"Server 1","url":"D1"}]}])");
  // Line-form rows match stored episodes by shared sources. D2 picks B, which gets the label
  // Episode 1, has its text season "1" written as 1 and keeps x; Pilot|D1 picks A. The result
  // follows the draft's order.
  QTest::addRow("line form matches by overlap")
      << lines("D2\nPilot|D1")
      << fixture(R"([{"label":"A","seasonNumber":1,"url":"D1","x":1},{"label":"B","seasonNumber":"1","url":"D2","x":2}])")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"url":"D2","x":2},{"label":"Pilot","seasonNumber":1,"url":"D1","x":1}])");
  // E shares one source with "one" and two with "two" and "three". The most shared wins and the
  // earlier wins a tie, so "two" is taken: its D2 and D3 keep their order and D1 is appended as
  // Server 3. Stored episodes without a season are matched as season 1.
  QTest::addRow("overlap prefers the most shared, then the earliest")
      << lines("E|D1|D2|D3")
      << fixture(R"([{"label":"one","url":"D1"},{"label":"two","watchLinks":["D2","D3"]},{"label":"three","watchLinks":["D3","D2"]}])")
      << fixture(R"([{"label":"E","watchLinks":[{"label":"Server 1","url":"D2"},{"label":"Server 2","url":"D3"},
                      {"label":"Server 3","url":"D1"}],"seasonNumber":1,"telegramUrl":"",
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]}])");
  // With no shared source, a row labelled "Episode n" matches the stored episode with that label
  // in its season. D1 goes to id a and D2 to id b, and the stored url fields go.
  QTest::addRow("line form with new links matches by label")
      << lines("D1\nD2")
      << fixture(R"([{"label":"Episode 2","seasonNumber":1,"url":"D3","id":"b"},{"label":"Episode 1","seasonNumber":1,"url":"S1","id":"a"}])")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"id":"a","telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]},
                     {"label":"Episode 2","seasonNumber":1,"id":"b","telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D2"}],
                      "downloadLinks":[{"label":"Server 1","url":"D2"}]}])");
  // With no source or label match, rows match by position when the draft and the stored list are
  // both 2 long. Y gains seasonNumber 1 after its existing keys.
  QTest::addRow("line form with new links matches by position when the counts agree")
      << lines("D1\nD2")
      << fixture(R"([{"label":"X","seasonNumber":1,"url":"D3","id":"x"},{"label":"Y","url":"S1","id":"y"}])")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"id":"x","telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]},
                     {"label":"Episode 2","id":"y","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D2"}],
                      "downloadLinks":[{"label":"Server 1","url":"D2"}]}])");
  // Three rows face one stored episode, so there is no position match: all three rows are new and
  // X is dropped.
  QTest::addRow("no position match when the counts differ")
      << lines("D1\nD2\nD3")
      << fixture(R"([{"label":"X","seasonNumber":1,"url":"S1","id":"x"}])")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]},
                     {"label":"Episode 2","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D2"}],
                      "downloadLinks":[{"label":"Server 1","url":"D2"}]},
                     {"label":"Episode 3","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D3"}],
                      "downloadLinks":[{"label":"Server 1","url":"D3"}]}])");
  // A line-form row is season 1 and never matches an episode of season 2, even with the same
  // source.
  QTest::addRow("line form never matches another season")
      << lines("D1") << fixture(R"([{"label":"Episode 1","seasonNumber":2,"url":"D1","quality":"hd"}])")
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]}])");
  // Empty labels become Episode n counting the kept rows of each season. The row with a blank
  // source is dropped, so D2 is Episode 2 and D3 is Episode 1 of season 2. The season-0 row is
  // read as season 1 and becomes Episode 3 there. Blank labels count as empty.
  QTest::addRow("Episode n counts per season, dropped rows not counted")
      << lines(R"({"version":2,"episodes":[{"label":"","sources":["D1"],"seasonNumber":1},)"
               R"({"label":" ","sources":[""],"seasonNumber":1},{"label":"","sources":["D2"],"seasonNumber":1},)"
               R"({"label":"","sources":["D3"],"seasonNumber":2},{"label":"  ","sources":["S1"],"seasonNumber":0}]})")
      << Value()
      << fixture(R"([{"label":"Episode 1","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                      "downloadLinks":[{"label":"Server 1","url":"D1"}]},
                     {"label":"Episode 2","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D2"}],
                      "downloadLinks":[{"label":"Server 1","url":"D2"}]},
                     {"label":"Episode 1","seasonNumber":2,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D3"}],
                      "downloadLinks":[{"label":"Server 1","url":"D3"}]},
                     {"label":"Episode 3","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"S1"}],
                      "downloadLinks":[{"label":"Server 1","url":"S1"}]}])");
  // A blank draft gives an empty list and discards every stored episode.
  QTest::addRow("empty draft gives no episodes") << QStringLiteral("  ") << postEpisode << Value::array();
}

void TestEpisodeMerge::mergesEpisodes() {
  QFETCH(QString, draft);
  QFETCH(Value, stored);
  QFETCH(Value, expected);
  // isTelegramPostLink decides which sources are treated as post links.
  COMPARE_JSON(mergeEpisodes(draft, isTelegramPostLink, stored), expected);
}

// A draft made from the stored episodes merges back to them apart from normalisation. Non-objects
// are dropped, labels are trimmed, and seasons become positive integers (2.5 and -3 become 1).
// Missing or blank labels are numbered per season counting labelled rows too, so the label-less
// season-1 row after Pilot is Episode 2. The post link stays as written, and unknown fields are
// kept.
void TestEpisodeMerge::givesBackAnUntouchedSeries() {
  const Value stored = fixture(R"([
      {"label":"  Pilot ","seasonNumber":"1","telegramUrl":"telegram.me/news/1","telegramChat":"news","telegramMessageId":"1",
       "watchLinks":[{"label":"Server 1","url":"S1","size":3}],"streamUrl":"S1","custom":{"a":[1,2]}},
      "not an episode",
      {"seasonNumber":2,"watchLinks":["D1"],"downloadLinks":[{"label":"HD","url":"D2"}]},
      {"label":null,"seasonNumber":2.5,"url":"D3"},
      {"label":"   ","seasonNumber":2,"url":"D1"},
      {"label":"Finale","seasonNumber":-3,"watchLinks":[]}])");
  const Value merged = mergeEpisodes(draftFromStoredEpisodes(stored), isTelegramPostLink, stored);
  const Value expected = fixture(R"([
      {"label":"Pilot","seasonNumber":1,"telegramUrl":"telegram.me/news/1","telegramChat":"news","telegramMessageId":"1",
       "watchLinks":[{"label":"Server 1","url":"S1","size":3}],"streamUrl":"S1","custom":{"a":[1,2]}},
      {"seasonNumber":2,"watchLinks":["D1"],"downloadLinks":[{"label":"HD","url":"D2"}],"label":"Episode 1"},
      {"label":"Episode 2","seasonNumber":1,"url":"D3"},
      {"label":"Episode 2","seasonNumber":2,"url":"D1"},
      {"label":"Finale","seasonNumber":1,"watchLinks":[]}])");
  COMPARE_JSON(merged, expected);
}

// A draft error reaches the caller of mergeEpisodes with its message unchanged.
void TestEpisodeMerge::passesDraftErrorsThrough() {
  try {
    mergeEpisodes(QString::fromUtf8(R"({"version":3,"episodes":[]})"), isTelegramPostLink, Value());
    QFAIL("the draft was accepted");
  } catch (const FormatError& error) {
    QCOMPARE(error.message(), QStringLiteral("Episode draft format is not supported."));
  }
}

// mergeEditorEpisodes takes the stored episodes from the state's loaded media record; a fresh
// state has none.
void TestEpisodeMerge::usesTheLoadedRecordOfTheConsole() {
  StudioConsoleState state;
  const QString draft = lines("Pilot|D1");
  // A new record has no stored episodes to match.
  COMPARE_JSON(mergeEditorEpisodes(state, draft),
               fixture(R"([{"label":"Pilot","seasonNumber":1,"telegramUrl":"","watchLinks":[{"label":"Server 1","url":"D1"}],
                            "downloadLinks":[{"label":"Server 1","url":"D1"}]}])"));
  // With a record loaded, Pilot|D1 shares D1 with Old, so Old is kept with its url and id and only
  // its label changes.
  state.loadedMediaRecord = fixture(R"({"title":"S","episodes":[{"label":"Old","seasonNumber":1,"url":"D1","id":7}]})");
  COMPARE_JSON(mergeEditorEpisodes(state, draft), fixture(R"([{"label":"Pilot","seasonNumber":1,"url":"D1","id":7}])"));
}

QTEST_GUILESS_MAIN(TestEpisodeMerge)
#include "tst_episodemerge.moc"
