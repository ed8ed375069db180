// The media editor's rules without a window: the Myanmar-script test, the
// genre chooser's options, the link list text, the episodes editor's rows
// and its write rule, and the form's own edits of the console state.

#include <QtTest/QtTest>

#include "app/core/studioconsolestate.h"
#include "app/media/episodedraft.h"
#include "app/media/episodeseditorstate.h"
#include "app/media/mediaformedits.h"
#include "app/media/videolinklines.h"
#include "app/media/videolinkseditorstate.h"
#include "app/media/screens/genreoptions.h"

using namespace velmora;

namespace {

// Builds an existing snapshot under genre_sections/<id>, so each genre case only varies the data
// map.
cloud::DocumentSnapshot section(const QString& id, cloud::Value data) {
  cloud::DocumentSnapshot doc;
  doc.id = id;
  doc.path = QStringLiteral("genre_sections/") + id;
  doc.exists = true;
  doc.data = std::move(data);
  return doc;
}

// Reads the fields' texts in their current order, so a comparison checks both the content and the
// order of the fields.
QStringList textsOf(const QList<TextField*>& fields) {
  QStringList texts;
  for (const TextField* field : fields) texts.append(field->text());
  return texts;
}

// One episode row as a case wants it: its title text, its links text as typed, its season, and the
// index it had in stored data (none for a new row).
struct RowSpec {
  QString title;
  QString links;
  qint64 season;
  std::optional<qint64> originalIndex;
};

// Each row starts from newEpisodeRow for its season; the title and links are then set through the
// controllers, as typing would set them.
std::vector<EpisodeRowPtr> makeRows(const QList<RowSpec>& specs) {
  std::vector<EpisodeRowPtr> rows;
  for (const RowSpec& spec : specs) {
    auto row = newEpisodeRow(1, spec.season);
    row->titleController->setText(spec.title);
    row->linksController->setText(spec.links);
    row->originalIndex = spec.originalIndex;
    rows.push_back(std::move(row));
  }
  return rows;
}

EpisodeDraft draft(QString label, QStringList sources, qint64 season, std::optional<qint64> originalIndex = {}) {
  return EpisodeDraft{std::move(label), std::move(sources), season, originalIndex};
}

QList<qint64> seasonsOf(const EpisodesEditorState& state) { return state.seasonNumbers(); }

// Only rows of the selected season are listed, which is what the season selector puts on screen.
QStringList titlesShown(const EpisodesEditorState& state) {
  QStringList titles;
  for (const EpisodeRow* row : state.rowsOfSelectedSeason()) titles.append(row->titleController->text());
  return titles;
}

}  // namespace

// Registering these types lets them serve as QTest data columns read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<cloud::DocumentSnapshot>)
Q_DECLARE_METATYPE(QList<EpisodeDraft>)
Q_DECLARE_METATYPE(RowSpec)

class TestMediaEditorLogic : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Myanmar script ------------------------------------------------------------
  void myanmarScript_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("myanmar");
    // The rows probe both edges of three ranges (U+1000–U+109F, U+A9E0–U+A9FF, U+AA60–U+AA7F),
    // each with its neighbour one past the end.
    QTest::newRow("latin") << QStringLiteral("Action") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("first of the block U+1000") << QString(QChar(0x1000)) << true;
    QTest::newRow("last of the block U+109F") << QString(QChar(0x109F)) << true;
    QTest::newRow("just past the block U+10A0 (Georgian)") << QString(QChar(0x10A0)) << false;
    QTest::newRow("just before the block U+0FFF") << QString(QChar(0x0FFF)) << false;
    QTest::newRow("extended-B U+A9E0") << QString(QChar(0xA9E0)) << true;
    QTest::newRow("extended-B U+A9FF") << QString(QChar(0xA9FF)) << true;
    QTest::newRow("U+A9DF (Javanese)") << QString(QChar(0xA9DF)) << false;
    QTest::newRow("extended-A U+AA60") << QString(QChar(0xAA60)) << true;
    QTest::newRow("extended-A U+AA7F") << QString(QChar(0xAA7F)) << true;
    QTest::newRow("U+AA80 (Tai Viet)") << QString(QChar(0xAA80)) << false;
    // One Myanmar character anywhere in the text is enough; it need not come first.
    QTest::newRow("mixed, Myanmar last") << QStringLiteral("Drama ဇာတ်လမ်း") << true;
    QTest::newRow("Thai is not Myanmar") << QStringLiteral("ละคร") << false;
  }
  void myanmarScript() {
    QFETCH(QString, text);
    QFETCH(bool, myanmar);
    QCOMPARE(containsMyanmarScript(text), myanmar);
  }

  // Genre options ---------------------------------------------------------------
  void genreSectionOptions_data() {
    QTest::addColumn<std::vector<cloud::DocumentSnapshot>>("documents");
    QTest::addColumn<QStringList>("options");
    // Only "Action" and "Null kind" are offered. The newestMovies kind, the ids __newest_series
    // and __newest_movies (even with kind genre or no kind), an unknown kind and a numeric kind
    // are all left out, while a null kind is kept.
    QTest::newRow("kinds and built-in ids")
        << std::vector<cloud::DocumentSnapshot>{
               section("a", {{"title", "Action"}, {"kind", "genre"}}),
               section("nm", {{"title", "Newest Movies"}, {"kind", "newestMovies"}}),
               section("__newest_series", {{"title", "Latest series row"}, {"kind", "genre"}}),
               section("__newest_movies", {{"title", "Movies row"}}),
               section("odd", {{"title", "Odd kind"}, {"kind", "carousel"}}),
               section("num", {{"title", "Numeric kind"}, {"kind", 3}}),
               section("nullkind", {{"title", "Null kind"}, {"kind", nullptr}})}
        << QStringList{QStringLiteral("Action"), QStringLiteral("Null kind")};
    // A document without a usable title offers its id instead, whether the title is missing or
    // null.
    QTest::newRow("no title offers the id; a null title too")
        << std::vector<cloud::DocumentSnapshot>{section("Horror", {{"order", 3}}),
                                                section("Thriller", {{"title", nullptr}})}
        << QStringList{QStringLiteral("Horror"), QStringLiteral("Thriller")};
    // Visibility plays no part: a hidden section is still offered.
    QTest::newRow("a hidden row still offers its title")
        << std::vector<cloud::DocumentSnapshot>{section("k", {{"title", "Korean"}, {"visible", false}})}
        << QStringList{QStringLiteral("Korean")};
    // Titles of spaces or empty text are dropped; the rest pass as stored, untrimmed and with
    // repeats, because repeats are removed later by genreDropdownEntries.
    QTest::newRow("blank titles dropped, others kept untrimmed, repeats kept")
        << std::vector<cloud::DocumentSnapshot>{section("b", {{"title", "   "}}), section("c", {{"title", " Crime "}}),
                                                section("c2", {{"title", " Crime "}}), section("e", {{"title", ""}})}
        << QStringList{QStringLiteral(" Crime "), QStringLiteral(" Crime ")};
    // A numeric title becomes its decimal text.
    QTest::newRow("a numeric title is printed") << std::vector<cloud::DocumentSnapshot>{section("n", {{"title", 1990}})}
                                                << QStringList{QStringLiteral("1990")};
  }
  void genreSectionOptions() {
    QFETCH(std::vector<cloud::DocumentSnapshot>, documents);
    QFETCH(QStringList, options);
    QCOMPARE(velmora::genreSectionOptions(documents), options);
  }

  void chooserOptionsFallBackToTheDefaults() {
    // No data yet (or a stream error), and stored sections that offer nothing.
    for (const std::optional<QStringList>& stored : {std::optional<QStringList>{}, std::optional<QStringList>{QStringList{}}}) {
      // An absent list (no data yet or a stream error) and an empty one both fall back to the
      // built-in defaults.
      const QStringList options = genreChooserOptions(stored, {QStringLiteral("Action")});
      // The defaults hold 35 names; taking out the selected "Action" leaves 34.
      QCOMPARE(options.size(), 34);
      QCOMPARE(options.first(), QStringLiteral("Latest Movies"));
      QCOMPARE(options.last(), QStringLiteral("Myanmar"));
      QVERIFY(!options.contains(QStringLiteral("Action")));
    }
    // A non-empty stored list is used as it is, and its own order and spacing are kept.
    const QStringList stored{QStringLiteral("Drama"), QStringLiteral(" Crime "), QStringLiteral("Crime")};
    // Selected genres leave the options by exact text: a trimmed "Crime" does
    // not take the untrimmed option away.
    QCOMPARE(genreChooserOptions(stored, {QStringLiteral("Crime")}), (QStringList{QStringLiteral("Drama"), QStringLiteral(" Crime ")}));
  }

  void everyDefaultSelectedLeavesNothing() {
    // With nothing selected all 35 defaults come back, and passing them all back as selected
    // empties the list.
    QStringList all = genreChooserOptions(std::nullopt, {});
    QCOMPARE(all.size(), 35);
    QVERIFY(genreChooserOptions(std::nullopt, all).isEmpty());
  }

  void dropdownEntriesWithoutRepeats() {
    // Repeats go by exact, case-sensitive text, and the first of each is kept in place: "Drama",
    // "Action", "Drama", "drama" gives "Drama", "Action", "drama".
    QCOMPARE(genreDropdownEntries({QStringLiteral("Drama"), QStringLiteral("Action"), QStringLiteral("Drama"),
                                   QStringLiteral("drama")}),
             (QStringList{QStringLiteral("Drama"), QStringLiteral("Action"), QStringLiteral("drama")}));
  }

  // Link list text -------------------------------------------------------------
  void linkLinesRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    // Empty text reads as no fields at all; the editor state adds the single empty field itself.
    QTest::newRow("empty") << QString() << QStringList{};
    // Reading splits on CR LF and drops lines that are blank once trimmed, but a kept line keeps
    // its own text untrimmed.
    QTest::newRow("two CR LF pairs and a line of blanks")
        << QStringLiteral("https://a.example/1.mp4\r\n\r\nhttps://t.me/c/1/2\r\n   ")
        << QStringList{QStringLiteral("https://a.example/1.mp4"), QStringLiteral("https://t.me/c/1/2")};
    QTest::newRow("parts keep their blanks") << QStringLiteral("  a  \nb")
                                             << QStringList{QStringLiteral("  a  "), QStringLiteral("b")};
    // In "a\rb\r\r\nc" the pair "\r\r\n" leaves an empty piece between its breaks, and that piece
    // is dropped, giving a, b, c.
    QTest::newRow("lone carriage returns split too") << QStringLiteral("a\rb\r\r\nc")
                                                     << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  }
  void linkLinesRead() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QCOMPARE(readVideoLinkLines(text), fields);
  }

  void linkLinesWrite_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");
    QTest::newRow("no fields") << QStringList{} << QString();
    // A single empty field writes empty text, not a lone line break.
    QTest::newRow("one empty field") << QStringList{QString()} << QString();
    // Writing trims each field, drops the empty ones and joins the rest with "\n".
    QTest::newRow("trimmed, empty ones dropped")
        << QStringList{QStringLiteral("  https://a.example/1.mp4 "), QStringLiteral("   "), QStringLiteral("b")}
        << QStringLiteral("https://a.example/1.mp4\nb");
    // A break inside a field is not escaped, so it becomes a break in the written text.
    QTest::newRow("a line break inside a field passes") << QStringList{QStringLiteral("a\nb"), QStringLiteral("c")}
                                                        << QStringLiteral("a\nb\nc");
  }
  void linkLinesWrite() {
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QCOMPARE(writeVideoLinkLines(fields), text);
  }

  // Video links editor state ---------------------------------------------------------
  void linksEditorFollowsItsParent() {
    // The parent's CR LF pairs, blank line and trailing spaces reduce to two fields.
    TextField parent(QStringLiteral("https://a.example/1.mp4\r\n\r\nhttps://a.example/2.mp4\n  "));
    VideoLinksEditorState state(&parent);
    QCOMPARE(textsOf(state.linkFields()),
             (QStringList{QStringLiteral("https://a.example/1.mp4"), QStringLiteral("https://a.example/2.mp4")}));

    // Typing writes the trimmed list without building the fields anew.
    const QList<TextField*> before = state.linkFields();
    // The spy counts rebuilds, so a zero count shows that typing kept the same field objects.
    QSignalSpy rebuilt(&state, &VideoLinksEditorState::linkFieldsChanged);
    before.at(1)->setText(QStringLiteral("  https://a.example/two.mp4  "));
    // One edit rewrites the whole parent text in its normalised form: CR LF and the blank line are
    // gone and the edited link is trimmed.
    QCOMPARE(parent.text(), QStringLiteral("https://a.example/1.mp4\nhttps://a.example/two.mp4"));
    QCOMPARE(state.linkFields(), before);
    QCOMPARE(rebuilt.count(), 0);
    // The flag reads false again once the edit has returned.
    QVERIFY(!state.writingToParent());

    // An empty added field leaves the parent text alone.
    state.addLinkField();
    // An added field is empty, and empty fields are dropped on writing, so the parent text stays
    // as it was.
    QCOMPARE(state.linkFields().size(), 3);
    QCOMPARE(parent.text(), QStringLiteral("https://a.example/1.mp4\nhttps://a.example/two.mp4"));

    // A change made elsewhere (opening another item) replaces every field.
    parent.setText(QStringLiteral("https://b.example/x.mp4"));
    // A parent change that did not come from the fields replaces them all from the new text.
    QCOMPARE(textsOf(state.linkFields()), QStringList{QStringLiteral("https://b.example/x.mp4")});

    // A line break typed inside a field reaches the parent; the next rebuild
    // shows each line as a field of its own.
    state.linkFields().first()->setText(QStringLiteral("https://b.example/x.mp4\nhttps://b.example/y.mp4"));
    // The write back does not rebuild, so one field still holds two lines until rebuildLinkFields
    // reads the parent again.
    QCOMPARE(state.linkFields().size(), 1);
    state.rebuildLinkFields();
    QCOMPARE(state.linkFields().size(), 2);
  }

  void removingTheLastFieldLeavesOneEmpty() {
    TextField parent(QStringLiteral("https://a.example/1.mp4"));
    VideoLinksEditorState state(&parent);
    // Removing the only field writes empty text, yet the editor keeps one empty field to type in.
    state.removeLinkField(state.linkFields().first());
    QCOMPARE(textsOf(state.linkFields()), QStringList{QString()});
    QCOMPARE(parent.text(), QString());

    TextField empty;
    // An empty parent starts the same way, with one empty field.
    VideoLinksEditorState fresh(&empty);
    QCOMPARE(textsOf(fresh.linkFields()), QStringList{QString()});
  }

  void removingARowKeepsTheOtherFields() {
    TextField parent(QStringLiteral("a\nb\nc"));
    VideoLinksEditorState state(&parent);
    const QList<TextField*> before = state.linkFields();
    state.removeLinkField(before.at(1));
    // The other fields stay the same objects, so widgets bound to them keep their state.
    QCOMPARE(state.linkFields(), (QList<TextField*>{before.at(0), before.at(2)}));
    QCOMPARE(parent.text(), QStringLiteral("a\nc"));
  }

  void anotherParentBuildsAnew() {
    TextField watch(QStringLiteral("w1"));
    TextField download(QStringLiteral("d1\nd2"));
    VideoLinksEditorState state(&watch);
    const QList<TextField*> before = state.linkFields();
    // Setting the parent already held is a no-op: the field objects stay the same.
    state.setParentField(&watch);
    QCOMPARE(state.linkFields(), before);
    state.setParentField(&download);
    QCOMPARE(textsOf(state.linkFields()), (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
    // After a parent switch the old parent's changes are no longer followed.
    watch.setText(QStringLiteral("changed"));  // no longer heard
    QCOMPARE(textsOf(state.linkFields()), (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
  }

  // Episodes: the write rule -------------------------------------------------------------
  void episodesWriteRule_data() {
    QTest::addColumn<QList<RowSpec>>("rows");
    QTest::addColumn<QList<EpisodeDraft>>("drafts");
    // A title that is empty or only spaces becomes "Episode N", where N is the row's place among
    // its season's rows so far. "Pilot" is row 1 of season 1, so the blank after it is "Episode
    // 2", and the first row of season 2 is "Episode 1".
    QTest::newRow("labels counted per season")
        << QList<RowSpec>{{QStringLiteral("Pilot"), {}, 1, {}}, {QString(), {}, 1, {}}, {QStringLiteral("  "), {}, 2, {}}}
        << QList<EpisodeDraft>{draft(QStringLiteral("Pilot"), {}, 1), draft(QStringLiteral("Episode 2"), {}, 1),
                               draft(QStringLiteral("Episode 1"), {}, 2)};
    // With seasons 2, 1, 2, 2 the counts run per season in list order: Episode 1 (s2), Episode 1
    // (s1), Episode 2 (s2); a given title such as " Finale " is trimmed.
    QTest::newRow("interleaved seasons count in list order")
        << QList<RowSpec>{{QString(), {}, 2, {}}, {QString(), {}, 1, {}}, {QString(), {}, 2, {}}, {QStringLiteral(" Finale "), {}, 2, {}}}
        << QList<EpisodeDraft>{draft(QStringLiteral("Episode 1"), {}, 2), draft(QStringLiteral("Episode 1"), {}, 1),
                               draft(QStringLiteral("Episode 2"), {}, 2), draft(QStringLiteral("Finale"), {}, 2)};
    // Links split on "\n" and "\r\n" and are trimmed; empty pieces are dropped, and the repeated
    // "c" stays twice.
    QTest::newRow("links split, trimmed, empty pieces dropped, repeats kept")
        << QList<RowSpec>{{QStringLiteral("E"), QStringLiteral("  a  \n\nb\r\nc\nc"), 1, {}}}
        << QList<EpisodeDraft>{draft(QStringLiteral("E"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                            QStringLiteral("c")}, 1)};
    // The original index passes through unchanged, and a new row's missing index stays missing.
    QTest::newRow("originalIndex kept, none stays none")
        << QList<RowSpec>{{QStringLiteral("Old"), QStringLiteral("x"), 1, 3}, {QStringLiteral("New"), {}, 1, {}}}
        << QList<EpisodeDraft>{draft(QStringLiteral("Old"), {QStringLiteral("x")}, 1, 3), draft(QStringLiteral("New"), {}, 1)};
  }
  void episodesWriteRule() {
    QFETCH(QList<RowSpec>, rows);
    QFETCH(QList<EpisodeDraft>, drafts);
    QCOMPARE(episodeDraftsOf(makeRows(rows)), drafts);
  }

  void emptyDraftShowsEpisodeOneAndWritesNothing() {
    TextField text;
    // An empty draft shows one "Episode 1" row in season 1 but writes nothing, so an untouched
    // form leaves the field empty.
    EpisodesEditorState state(&text);
    QCOMPARE(titlesShown(state), QStringList{QStringLiteral("Episode 1")});
    QCOMPARE(seasonsOf(state), QList<qint64>{1});
    // The only row cannot be removed.
    QVERIFY(!state.canRemoveEpisode());
    QCOMPARE(text.text(), QString());

    // The first keystroke writes the structured form.
    state.rows().front()->titleController->setText(QStringLiteral("Pilot"));
    // The written form is versioned JSON with every row's label, sources, season and
    // originalIndex, null for a new row.
    QCOMPARE(text.text(), QStringLiteral(
                              "{\"version\":2,\"episodes\":[{\"label\":\"Pilot\",\"sources\":[],\"seasonNumber\":1,"
                              "\"originalIndex\":null}]}"));
  }

  void seasonsAddAndSelect() {
    TextField text(encodeEpisodeDraft({draft(QStringLiteral("S5E1"), {QStringLiteral("https://t.me/c/1/5")}, 5, 0),
                                       draft(QStringLiteral("S2E1"), {}, 2, 1)}));
    EpisodesEditorState state(&text);
    // Seasons come out ascending whatever their order in the draft, and the lowest is selected
    // first.
    QCOMPARE(seasonsOf(state), (QList<qint64>{2, 5}));
    QCOMPARE(state.selectedSeason(), 2);
    const QString unchanged = text.text();
    // Selecting a season only changes which rows are shown.
    state.selectSeason(5);
    QCOMPARE(titlesShown(state), QStringList{QStringLiteral("S5E1")});
    QCOMPARE(text.text(), unchanged);  // selecting writes nothing
    state.selectSeason(3);             // no such season
    // An unknown season is ignored and the current selection stays.
    QCOMPARE(state.selectedSeason(), 5);

    // The new season is one past the highest (5 gives 6). It gets one "Episode 1" row, is
    // selected, is written at once, and lands at the end of the list.
    state.addSeason();
    QCOMPARE(state.selectedSeason(), 6);
    QCOMPARE(titlesShown(state), QStringList{QStringLiteral("Episode 1")});
    const QList<EpisodeDraft> written = episodeDraftRows(text.text());
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.last(), draft(QStringLiteral("Episode 1"), {}, 6));
    QCOMPARE(written.first(), draft(QStringLiteral("S5E1"), {QStringLiteral("https://t.me/c/1/5")}, 5, 0));
  }

  void addEpisodeKeepsItsSeasonTogether() {
    TextField text(encodeEpisodeDraft({draft(QStringLiteral("A"), {}, 2), draft(QStringLiteral("B"), {}, 2),
                                       draft(QStringLiteral("C"), {}, 2), draft(QStringLiteral("S3"), {}, 3)}));
    EpisodesEditorState state(&text);
    QCOMPARE(state.selectedSeason(), 2);
    // The new row goes after the last row of the selected season, not at the end of the list, and
    // is the season's fourth row, hence "Episode 4".
    state.addEpisode();
    QStringList order;
    for (const EpisodeRowPtr& row : state.rows()) order.append(row->titleController->text());
    QCOMPARE(order, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Episode 4"),
                                 QStringLiteral("S3")}));
    QCOMPARE(episodeDraftRows(text.text()).at(3), draft(QStringLiteral("Episode 4"), {}, 2));
  }

  void removingASeasonsLastRow() {
    TextField text(encodeEpisodeDraft({draft(QStringLiteral("One"), {}, 1), draft(QStringLiteral("Two"), {}, 2)}));
    EpisodesEditorState state(&text);
    state.selectSeason(2);
    // Removing a season's only row removes the season too, and the selection moves to a season
    // that is left.
    state.removeEpisode(state.rowsOfSelectedSeason().first());
    QCOMPARE(state.rows().size(), size_t(1));
    QCOMPARE(state.selectedSeason(), 1);
    QCOMPARE(seasonsOf(state), QList<qint64>{1});
    QVERIFY(!state.canRemoveEpisode());
    QCOMPARE(episodeDraftRows(text.text()), QList<EpisodeDraft>{draft(QStringLiteral("One"), {}, 1)});
    // The only row stays.
    state.removeEpisode(state.rows().front().get());
    QCOMPARE(state.rows().size(), size_t(1));
  }

  void typingDoesNotRebuildTheRows() {
    TextField text(encodeEpisodeDraft({draft(QStringLiteral("One"), {}, 1)}));
    EpisodesEditorState state(&text);
    EpisodeRow* row = state.rows().front().get();
    QSignalSpy changed(&state, &EpisodesEditorState::rowsChanged);
    // Edits inside a row write the draft but emit no rowsChanged, and the row object stays the
    // same, so its widgets keep focus and caret.
    row->linksController->setText(QStringLiteral("https://t.me/c/1/2"));
    row->titleController->setText(QStringLiteral("One!"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state.rows().front().get(), row);
    QCOMPARE(episodeDraftRows(text.text()),
             QList<EpisodeDraft>{draft(QStringLiteral("One!"), {QStringLiteral("https://t.me/c/1/2")}, 1)});
  }

  void anotherSeriesReplacesTheRows() {
    TextField text(encodeEpisodeDraft({draft(QStringLiteral("A1"), {}, 1), draft(QStringLiteral("A2"), {}, 2)}));
    EpisodesEditorState state(&text);
    state.selectSeason(2);
    // The new draft still has season 2: it stays selected.
    text.setText(encodeEpisodeDraft({draft(QStringLiteral("B1"), {}, 2, 0), draft(QStringLiteral("B3"), {}, 3, 1)}));
    QCOMPARE(state.selectedSeason(), 2);
    QCOMPARE(titlesShown(state), QStringList{QStringLiteral("B1")});
    QCOMPARE(state.rows().front()->originalIndex, std::optional<qint64>(0));
    // One without it: the lowest is selected.
    text.setText(encodeEpisodeDraft({draft(QStringLiteral("C4"), {}, 4)}));
    QCOMPARE(state.selectedSeason(), 4);
    // A reset clears the draft: one new row.
    text.clear();
    QCOMPARE(titlesShown(state), QStringList{QStringLiteral("Episode 1")});
    QCOMPARE(state.selectedSeason(), 1);
  }

  // The form's edits ---------------------------------------------------------------------
  void addAndRemoveGenres() {
    // As the checks below show, this state starts with "Action" selected.
    StudioConsoleState console(true);
    QSignalSpy changed(&console, &StudioConsoleState::changed);
    // The name is trimmed before it is added; a successful add returns true and emits changed.
    QVERIFY(addSelectedGenre(console, QStringLiteral("  Drama ")));
    QCOMPARE(console.selectedGenres, (QStringList{QStringLiteral("Action"), QStringLiteral("Drama")}));
    // A duplicate and a blank name both return false and emit nothing, so the count stays 1.
    QVERIFY(!addSelectedGenre(console, QStringLiteral("Drama")));
    QVERIFY(!addSelectedGenre(console, QStringLiteral("   ")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(removeSelectedGenre(console, QStringLiteral("Action")));
    QCOMPARE(console.selectedGenres, QStringList{QStringLiteral("Drama")});
    // Removing a genre that is not selected returns false.
    QVERIFY(!removeSelectedGenre(console, QStringLiteral("Comedy")));
  }

  void typeSwitchClearsTheLinks() {
    StudioConsoleState console(true);
    console.seriesStatus = QStringLiteral("completed");
    // Each of these link and episode fields is filled so that the switch can be seen to clear it.
    for (TextField* field : {&console.streamUrl, &console.downloadUrl, &console.watchLinks, &console.downloadLinks,
                             &console.telegramUrl, &console.telegramChat, &console.telegramMessageId, &console.episodes}) {
      field->setText(QStringLiteral("x"));
    }
    console.title.setText(QStringLiteral("Kept"));
    // A real type switch resets the series status to "ongoing" and clears every link field and the
    // episode draft, but leaves the title alone.
    QVERIFY(changeFormMediaType(console, QStringLiteral("series")));
    QCOMPARE(console.mediaType, QStringLiteral("series"));
    QCOMPARE(console.seriesStatus, QStringLiteral("ongoing"));
    for (TextField* field : {&console.streamUrl, &console.downloadUrl, &console.watchLinks, &console.downloadLinks,
                             &console.telegramUrl, &console.telegramChat, &console.telegramMessageId, &console.episodes}) {
      QCOMPARE(field->text(), QString());
    }
    QCOMPARE(console.title.text(), QStringLiteral("Kept"));
    QVERIFY(!changeFormMediaType(console, QStringLiteral("series")));  // same type

    console.episodes.setText(QStringLiteral("draft"));
    console.mediaSaving = true;
    // While a save runs, the switch is refused and the episode draft survives.
    QVERIFY(!changeFormMediaType(console, QStringLiteral("movie")));
    QCOMPARE(console.episodes.text(), QStringLiteral("draft"));
    console.mediaSaving = false;
    QVERIFY(changeFormMediaType(console, QStringLiteral("movie")));
    QCOMPARE(console.episodes.text(), QString());
  }

  void seriesStatusAndTitle() {
    StudioConsoleState console(true);
    // An absent status is refused.
    QVERIFY(!setFormSeriesStatus(console, std::nullopt));
    QVERIFY(setFormSeriesStatus(console, QStringLiteral("completed")));
    QCOMPARE(console.seriesStatus, QStringLiteral("completed"));
    // Validation trims whitespace (tabs too) before it checks for an empty title.
    QCOMPARE(validateMediaTitle(QStringLiteral("  \t ")), std::optional<QString>(QStringLiteral("Title is required")));
    QCOMPARE(validateMediaTitle(QStringLiteral(" A ")), std::nullopt);
  }
};


// The logic needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMediaEditorLogic)
#include "tst_mediaeditorlogic.moc"
