// The episode draft text: both forms, their errors, the conversion of stored
// episodes and the season rule.

#include <QtTest/QtTest>

#include "core/errors.h"
#include "media/episodedraft.h"
#include "telegramsettings.h"

using namespace velmora;

// Registers the types with Qt's meta-type system so that QFETCH data columns can hold EpisodeDraft
// lists and cloud::Value.
Q_DECLARE_METATYPE(velmora::EpisodeDraft)
Q_DECLARE_METATYPE(cloud::Value)

namespace {

// Parses JSON text into a Value for the stored-episode fixtures.
Value json(const char* text) { return Value::parse(text); }

// Builds an expected row. The defaults (season 1, no original index) are what parsing yields when
// a row leaves those fields out.
EpisodeDraft row(const QString& label, const QStringList& sources, qint64 season = 1,
                 std::optional<qint64> originalIndex = std::nullopt) {
  return EpisodeDraft{label, sources, season, originalIndex};
}

// Renders rows one per line as "label [sources] sN iM", with "-" for a missing index. A failing
// comparison then prints readable text before the exact comparison of the lists.
QString describe(const QList<EpisodeDraft>& rows) {
  QStringList lines;
  for (const EpisodeDraft& r : rows) {
    lines.append(QStringLiteral("%1 [%2] s%3 i%4")
                     .arg(r.label, r.sources.join(QStringLiteral(", ")), QString::number(r.seasonNumber),
                          r.originalIndex ? QString::number(*r.originalIndex) : QStringLiteral("-")));
  }
  return lines.join(u'\n');
}

}  // namespace

class TestEpisodeDraft : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Sets the post-link hosts so that stored post links are rewritten to the first host, t.me, as
  // the conversion rows expect.
  void initTestCase() { testing::useDefaultTelegramSettings(); }

  void blankTextHasNoRows_data();
  void blankTextHasNoRows();
  void refusesUnusableStructuredText_data();
  void refusesUnusableStructuredText();
  void reportsTheJsonReadersMessage_data();
  void reportsTheJsonReadersMessage();
  void readsStructuredRows_data();
  void readsStructuredRows();
  void readsLineForm_data();
  void readsLineForm();
  void encodesCompactJsonInKeyOrder();
  void roundTripsRows();
  void convertsStoredEpisodes_data();
  void convertsStoredEpisodes();
  void readsSeasonNumbers_data();
  void readsSeasonNumbers();
};

void TestEpisodeDraft::blankTextHasNoRows_data() {
  QTest::addColumn<QString>("text");
  QTest::addRow("empty") << "";
  // Whitespace-only text counts as empty: there are no rows, and the draft is not marked
  // structured.
  QTest::addRow("blanks and line breaks") << " \n\t \r\n ";
}

void TestEpisodeDraft::blankTextHasNoRows() {
  QFETCH(QString, text);
  const ParsedEpisodeDraft draft = parseEpisodeDraft(text);
  QVERIFY(draft.rows.isEmpty());
  QVERIFY(!draft.structured);
}

// Two messages separate the cases. A top level that is not an object with version 2 and an
// episodes array is "not supported". Any episode that is not an object with an array of sources is
// an "invalid row". One bad row refuses the whole draft, even after a good one.
void TestEpisodeDraft::refusesUnusableStructuredText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  const QString unsupported = QStringLiteral("Episode draft format is not supported.");
  const QString invalidRow = QStringLiteral("Episode draft contains an invalid row.");

  QTest::addRow("empty object") << "{}" << unsupported;
  QTest::addRow("version 1") << R"({"version":1,"episodes":[]})" << unsupported;
  QTest::addRow("version as a string") << R"({"version":"2","episodes":[]})" << unsupported;
  QTest::addRow("version missing") << R"({"episodes":[]})" << unsupported;
  QTest::addRow("episodes missing") << R"({"version":2})" << unsupported;
  QTest::addRow("episodes an object") << R"({"version":2,"episodes":{}})" << unsupported;
  QTest::addRow("episodes a string") << R"({"version":2,"episodes":"[]"})" << unsupported;
  QTest::addRow("row a number") << R"({"version":2,"episodes":[5]})" << invalidRow;
  QTest::addRow("row without sources") << R"({"version":2,"episodes":[{"label":"A"}]})" << invalidRow;
  QTest::addRow("sources a string") << R"({"version":2,"episodes":[{"sources":"x"}]})" << invalidRow;
  QTest::addRow("sources null") << R"({"version":2,"episodes":[{"sources":null}]})" << invalidRow;
  QTest::addRow("bad row after a good one")
      << R"({"version":2,"episodes":[{"sources":["a"]},["b"]]})" << invalidRow;
}

void TestEpisodeDraft::refusesUnusableStructuredText() {
  QFETCH(QString, text);
  QFETCH(QString, message);
  try {
    parseEpisodeDraft(text);
    QFAIL("the draft was accepted");
  } catch (const FormatError& error) {
    QCOMPARE(error.message(), message);
  }
  // episodeDraftRows must refuse the same text with the same exception type.
  QVERIFY_THROWS_EXCEPTION(FormatError, episodeDraftRows(text));
}

// JSON syntax and range errors surface as a FormatError carrying the reader's own message; each
// row checks only that a fragment of it is present.
void TestEpisodeDraft::reportsTheJsonReadersMessage_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("fragment");  // part of the reader's message
  const QString syntax = QStringLiteral("parse error");
  QTest::addRow("unquoted key") << "{version:2}" << syntax;
  QTest::addRow("cut short after blanks") << "  \n {\"version\":2,\"episodes\":[" << syntax;
  QTest::addRow("trailing garbage") << R"({"version":2,"episodes":[]} x)" << syntax;
  QTest::addRow("number beyond the reader's range")
      << R"({"version":2,"episodes":[{"sources":[],"seasonNumber":1e999}]})" << "number overflow";
  // A pasted draft nested far deeper than a draft can be: refused before the
  // reader builds it (copying or printing it would exhaust the stack).
  QTest::addRow("200,000 nested lists in sources")
      << QStringLiteral(R"({"version":2,"episodes":[{"sources":[)") + QString(200000, u'[') + QString(200000, u']') +
             QStringLiteral("]}]}")
      << "nested deeper than 128 levels";
  // Nesting counts from the outer object: object 1, episodes 2, row 3 and sources 4, plus 125
  // lists, gives 129. That is one level past the limit of 128.
  QTest::addRow("129 levels")
      << QStringLiteral(R"({"version":2,"episodes":[{"sources":[)") + QString(125, u'[') + QString(125, u']') +
             QStringLiteral("]}]}")
      << "nested deeper than 128 levels";
}

void TestEpisodeDraft::reportsTheJsonReadersMessage() {
  QFETCH(QString, text);
  QFETCH(QString, fragment);
  try {
    parseEpisodeDraft(text);
    QFAIL("the draft was accepted");
  } catch (const FormatError& error) {
    QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
    // The reported message is passed on without a leading '['.
    QVERIFY(!error.message().startsWith(u'['));
  }
}

// The structured form keeps labels and sources untrimmed and turns non-text values into text: null
// becomes empty, 1 becomes "1", true becomes "true" and a label 7 becomes "7". Version 2.0 counts
// as 2. A season is kept only as a positive integer or digit text ("3"); 0, -1, "x" and 2.5 all
// give 1. An original index is kept only as a non-negative integer; -1, 1.5, "2" and null leave it
// absent.
void TestEpisodeDraft::readsStructuredRows_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<EpisodeDraft>>("rows");

  QTest::addRow("no episodes") << R"({"version":2,"episodes":[]})" << QList<EpisodeDraft>{};
  QTest::addRow("version written as 2.0") << R"({"version":2.0,"episodes":[{"sources":[]}]})"
                                          << QList<EpisodeDraft>{row({}, {})};
  QTest::addRow("only an empty sources array") << R"({"version":2,"episodes":[{"sources":[]}]})"
                                               << QList<EpisodeDraft>{row({}, {})};
  QTest::addRow("leading blanks, every field")
      << "\n  " R"({"version":2,"episodes":[{"label":" Pilot ","sources":["a"," b ",""],"seasonNumber":3,"originalIndex":2}]})"
      << QList<EpisodeDraft>{row(QStringLiteral(" Pilot "), {"a", " b ", ""}, 3, 2)};
  QTest::addRow("labels and sources in their text form")
      << R"({"version":2,"episodes":[{"label":null,"sources":[1,null,true]},{"label":7,"sources":[]}]})"
      << QList<EpisodeDraft>{row({}, {"1", "", "true"}), row(QStringLiteral("7"), {})};
  QTest::addRow("season numbers")
      << R"({"version":2,"episodes":[{"sources":[],"seasonNumber":"3"},{"sources":[],"seasonNumber":0},)"
         R"({"sources":[],"seasonNumber":-1},{"sources":[],"seasonNumber":"x"},{"sources":[],"seasonNumber":2.5}]})"
      << QList<EpisodeDraft>{row({}, {}, 3), row({}, {}, 1), row({}, {}, 1), row({}, {}, 1), row({}, {}, 1)};
  QTest::addRow("original indexes")
      << R"({"version":2,"episodes":[{"sources":[],"originalIndex":0},{"sources":[],"originalIndex":-1},)"
         R"({"sources":[],"originalIndex":1.5},{"sources":[],"originalIndex":"2"},{"sources":[],"originalIndex":null}]})"
      << QList<EpisodeDraft>{row({}, {}, 1, 0), row({}, {}), row({}, {}), row({}, {}), row({}, {})};
}

void TestEpisodeDraft::readsStructuredRows() {
  QFETCH(QString, text);
  QFETCH(QList<EpisodeDraft>, rows);
  const ParsedEpisodeDraft draft = parseEpisodeDraft(text);
  QVERIFY(draft.structured);
  // Comparing the described text first shows a mismatch as readable lines.
  QCOMPARE(describe(draft.rows), describe(rows));
  QCOMPARE(draft.rows, rows);
}

// Each non-blank line is a row, split on '|' with every part trimmed. With a '|', the first part
// is the label and the rest are sources, empty ones included, so "Pilot|" gives one empty source.
// Without a '|', the whole line is a single source. A missing or empty label becomes "Episode n",
// where n counts non-blank lines, so "linkC" after a blank line is Episode 2. JSON that is not an
// object, such as "[1,2]", is read as a line.
void TestEpisodeDraft::readsLineForm_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<EpisodeDraft>>("rows");

  QTest::addRow("label with two links, blank line not counted")
      << "Pilot|linkA|linkB\n\n  \nlinkC"
      << QList<EpisodeDraft>{row("Pilot", {"linkA", "linkB"}), row("Episode 2", {"linkC"})};
  QTest::addRow("a single word is a source") << "Pilot" << QList<EpisodeDraft>{row("Episode 1", {"Pilot"})};
  QTest::addRow("empty label is numbered") << "|linkA" << QList<EpisodeDraft>{row("Episode 1", {"linkA"})};
  QTest::addRow("label with an empty source") << "Pilot|" << QList<EpisodeDraft>{row("Pilot", {""})};
  QTest::addRow("empty parts stay") << "a||b" << QList<EpisodeDraft>{row("a", {"", "b"})};
  QTest::addRow("parts are trimmed") << "  Finale |  https://x.example/v.mp4  "
                                     << QList<EpisodeDraft>{row("Finale", {"https://x.example/v.mp4"})};
  QTest::addRow("carriage returns") << "one\r\ntwo|three\r\n"
                                    << QList<EpisodeDraft>{row("Episode 1", {"one"}), row("two", {"three"})};
  QTest::addRow("text that is not an object") << "[1,2]" << QList<EpisodeDraft>{row("Episode 1", {"[1,2]"})};
}

void TestEpisodeDraft::readsLineForm() {
  QFETCH(QString, text);
  QFETCH(QList<EpisodeDraft>, rows);
  const ParsedEpisodeDraft draft = parseEpisodeDraft(text);
  QVERIFY(!draft.structured);
  QCOMPARE(describe(draft.rows), describe(rows));
  QCOMPARE(draft.rows, rows);
}

// Encoding writes compact JSON with keys in the order label, sources, seasonNumber, originalIndex.
// A season below 1 is written as 1 (0 here) and a missing index as null. Quotes and backslashes
// are escaped, while '/' and non-ASCII text stay as they are. An empty list still gives the
// version and an empty array.
void TestEpisodeDraft::encodesCompactJsonInKeyOrder() {
  const QString text = encodeEpisodeDraft({row(QStringLiteral("Pilot \"1\"/\\"), {"https://t.me/a/1", ""}, 0),
                                           row(QString::fromUtf8("ဇာတ်လမ်း"), {}, 2, 4)});
  const QString expected = QString::fromUtf8(
      R"({"version":2,"episodes":[{"label":"Pilot \"1\"/\\","sources":["https://t.me/a/1",""],)"
      R"("seasonNumber":1,"originalIndex":null},{"label":"ဇာတ်လမ်း","sources":[],"seasonNumber":2,)"
      R"("originalIndex":4}]})");
  QCOMPARE(text, expected);
  const QString empty = QString::fromUtf8(R"({"version":2,"episodes":[]})");
  QCOMPARE(encodeEpisodeDraft({}), empty);
}

// Encoding and then parsing returns every field unchanged, including untrimmed labels and the '|'
// and line break inside sources. The one exception is a season below 1, which comes back as 1.
void TestEpisodeDraft::roundTripsRows() {
  const QList<EpisodeDraft> rows{row(QStringLiteral(" Pilot "), {" a ", "", "b|c"}, 1, 0),
                                 row({}, {QString::fromUtf8("https://x.example/ä\n")}, 3),
                                 row(QStringLiteral("Low"), {"x"}, -4, 9)};
  const ParsedEpisodeDraft draft = parseEpisodeDraft(encodeEpisodeDraft(rows));
  QVERIFY(draft.structured);
  QList<EpisodeDraft> expected = rows;
  expected[2].seasonNumber = 1;
  QCOMPARE(draft.rows, expected);
}

// Only an array is converted; a missing value, a map or a text gives an empty draft. Non-object
// entries are skipped and not counted, so originalIndex numbers the objects 0, 1, 2. A missing or
// null label becomes "Episode n" counted per season; the third object is in season 1, so it is
// Episode 1. Other labels are kept untrimmed: an empty label stays empty, and 12 becomes "12".
void TestEpisodeDraft::convertsStoredEpisodes_data() {
  QTest::addColumn<Value>("stored");
  QTest::addColumn<QString>("draft");

  QTest::addRow("missing") << Value() << "";
  QTest::addRow("a map") << json(R"({"label":"A"})") << "";
  QTest::addRow("a text") << Value("[]") << "";
  QTest::addRow("empty list") << Value::array() << R"({"version":2,"episodes":[]})";
  QTest::addRow("list without objects") << json(R"(["a",1])") << R"({"version":2,"episodes":[]})";
  QTest::addRow("numbering per season, non-objects not counted")
      << json(R"([{"seasonNumber":2,"url":"https://v.example/1.mp4"},"junk",
                  {"seasonNumber":"2","label":"Finale"},{"label":null}])")
      << R"({"version":2,"episodes":[{"label":"Episode 1","sources":["https://v.example/1.mp4"],"seasonNumber":2,"originalIndex":0},)"
         R"({"label":"Finale","sources":[],"seasonNumber":2,"originalIndex":1},)"
         R"({"label":"Episode 1","sources":[],"seasonNumber":1,"originalIndex":2}]})";
  QTest::addRow("labels kept untrimmed, empty and numeric")
      << json(R"([{"label":"  Pilot "},{"label":""},{"label":12}])")
      << R"({"version":2,"episodes":[{"label":"  Pilot ","sources":[],"seasonNumber":1,"originalIndex":0},)"
         R"({"label":"","sources":[],"seasonNumber":1,"originalIndex":1},)"
         R"({"label":"12","sources":[],"seasonNumber":1,"originalIndex":2}]})";
  // A post link is written in its canonical form on the first host. Addresses derived from the
  // post, namely its stream address and the watch entry with the same URL, are left out, leaving
  // the post and the mirror.
  QTest::addRow("sources in canonical form, derived addresses left out")
      << json(R"([{"telegramUrl":"telegram.me/news/5","streamUrl":"https://cdn.example/s.mp4",
                   "watchLinks":[{"label":"Server 1","url":"https://cdn.example/s.mp4"},"https://mirror.example/m.mp4"]}])")
      << R"({"version":2,"episodes":[{"label":"Episode 1","sources":["https://t.me/news/5","https://mirror.example/m.mp4"],)"
         R"("seasonNumber":1,"originalIndex":0}]})";
}

void TestEpisodeDraft::convertsStoredEpisodes() {
  QFETCH(Value, stored);
  QFETCH(QString, draft);
  QCOMPARE(draftFromStoredEpisodes(stored), draft);
}

// Seasons are positive whole numbers, given as an integer or as digit text with an optional '+';
// 9,000,000,000 shows that 64-bit values are kept. Everything else gives 1: zero, negatives, text
// with a blank or without digits, any double (even 3.0), booleans and missing values.
void TestEpisodeDraft::readsSeasonNumbers_data() {
  QTest::addColumn<Value>("value");
  QTest::addColumn<qint64>("season");
  QTest::addRow("integer") << Value(3) << qint64(3);
  QTest::addRow("numeric text") << Value("3") << qint64(3);
  QTest::addRow("signed text") << Value("+4") << qint64(4);
  QTest::addRow("large integer") << Value(9'000'000'000LL) << qint64(9'000'000'000LL);
  QTest::addRow("zero") << Value(0) << qint64(1);
  QTest::addRow("negative") << Value(-2) << qint64(1);
  QTest::addRow("negative text") << Value("-2") << qint64(1);
  QTest::addRow("empty text") << Value("") << qint64(1);
  QTest::addRow("text without digits") << Value("two") << qint64(1);
  QTest::addRow("text with blanks") << Value(" 4") << qint64(1);
  QTest::addRow("fraction") << Value(2.5) << qint64(1);
  QTest::addRow("whole double") << Value(3.0) << qint64(1);
  QTest::addRow("boolean") << Value(true) << qint64(1);
  QTest::addRow("missing") << Value() << qint64(1);
}

void TestEpisodeDraft::readsSeasonNumbers() {
  QFETCH(Value, value);
  QFETCH(qint64, season);
  QCOMPARE(readSeasonNumber(value), season);
}

QTEST_GUILESS_MAIN(TestEpisodeDraft)
#include "tst_episodedraft.moc"
