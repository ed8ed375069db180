// The save road's pre-save rules: the form fingerprint, the Telegram link
// fields, the playable-link rule and the form reset.

#include <QtTest/QtTest>

#include "app/core/errors.h"
#include "app/core/studioconsolestate.h"
#include "app/media/mediaform.h"
#include "app/media/mediasave.h"
#include "app/media/telegramlinks.h"
#include "poster/fakeconsoleview.h"

using namespace velmora;

// Tests, without any network, the checks a media save runs before it writes: the form fingerprint,
// the Telegram post link parser that fills the chat and message id fields, the rule for whether a
// movie or series has a playable link, and the form reset. Each test builds its own
// StudioConsoleState, sets fields directly, calls one free function and compares the result. The
// data-driven tests pair a _data method that declares columns and rows with a body that reads one
// row through QFETCH. FakeConsoleView collects the messages a user would be shown, so tests can
// check what is said as well as what changes.
class TestMediaSaveRules : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void fingerprintOfAFreshForm() {
    StudioConsoleState console(true);
    // An untouched form gives a null id, the movie type, ongoing status, one default genre and
    // twelve field texts, of which only quality starts non-empty; the JSON is compact and the key
    // order is fixed.
    QCOMPARE(mediaFormFingerprint(console),
             QStringLiteral(R"({"id":null,"type":"movie","seriesStatus":"ongoing","genres":["Action"],"fields":["","1080p","","","","","","","","","",""]})"));
  }

  void fingerprintFollowsTheTwelveFieldsAsTyped() {
    StudioConsoleState console(true);
    console.mediaEditingId = QStringLiteral("m/42");
    console.mediaType = QStringLiteral("series");
    console.seriesStatus = QStringLiteral("completed");
    console.selectedGenres = {QStringLiteral("Drama"), QStringLiteral("ဇာတ်လမ်း")};
    // The order of this list is the order of the fingerprint's fields array. Field i gets the text
    // " fi ", so a misplaced field shows up as a wrong number.
    const QList<TextField*> fields = {&console.title, &console.quality, &console.description, &console.posterUrl,
                                      &console.posterBase64, &console.telegramUrl, &console.telegramChat,
                                      &console.telegramMessageId, &console.ingestBaseUrl, &console.watchLinks,
                                      &console.downloadLinks, &console.episodes};
    for (int i = 0; i < fields.size(); ++i) {
      // The surrounding blanks are kept in the expected string, which shows the fingerprint uses
      // texts as typed, not trimmed.
      fields[i]->setText(QStringLiteral(" f%1 ").arg(i));
    }
    // Quotes and a newline in the title check JSON escaping. Because the expected value is a raw
    // string, its \" and \n are the literal escapes the output must contain. The non-ASCII genre
    // is expected unescaped.
    fields[0]->setText(QStringLiteral(" Say \"hi\"\n"));
    const QString expected = QStringLiteral(
        R"({"id":"m/42","type":"series","seriesStatus":"completed","genres":["Drama","ဇာတ်လမ်း"],"fields":[" Say \"hi\"\n"," f1 "," f2 "," f3 "," f4 "," f5 "," f6 "," f7 "," f8 "," f9 "," f10 "," f11 "]})");
    QCOMPARE(mediaFormFingerprint(console), expected);

    // streamUrl and downloadUrl are not part of it.
    console.streamUrl.setText(QStringLiteral("https://cdn.example.com/a.mp4"));
    console.downloadUrl.setText(QStringLiteral("https://cdn.example.com/b.mp4"));
    QCOMPARE(mediaFormFingerprint(console), expected);
  }

  // Before each call the test fills chat with "@old" and message id with "1". Rows that fail and
  // still expect those values therefore prove that a refused link leaves both fields untouched.
  void telegramLinkFields_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("messageId");

    QTest::addRow("public channel") << QStringLiteral("https://t.me/velmora_films/125") << true
                                    << QStringLiteral("@velmora_films") << QStringLiteral("125");
    // A link of the form /c/<n>/<post> becomes chat "-100" followed by n, with the digits kept
    // whole.
    QTest::addRow("private channel keeps -100") << QStringLiteral("https://t.me/c/1987654321/77") << true
                                                << QStringLiteral("-1001987654321") << QStringLiteral("77");
    // Upper-case scheme, the telegram.me host, surrounding blanks and a query string are all
    // accepted. Only the channel name and the post number are taken from the link.
    QTest::addRow("non-canonical host and blanks") << QStringLiteral("  HTTP://telegram.me/velmora_films/9?single ")
                                                   << true << QStringLiteral("@velmora_films") << QStringLiteral("9");
    // Empty or blank input succeeds and clears both fields rather than being refused.
    QTest::addRow("empty clears chat and id") << QString() << true << QString() << QString();
    QTest::addRow("blanks only clear chat and id") << QStringLiteral("   ") << true << QString() << QString();
    QTest::addRow("not a post link") << QStringLiteral("https://example.com/watch/1") << false
                                     << QStringLiteral("@old") << QStringLiteral("1");
    QTest::addRow("channel without a post") << QStringLiteral("https://t.me/velmora_films") << false
                                            << QStringLiteral("@old") << QStringLiteral("1");
  }
  void telegramLinkFields() {
    QFETCH(QString, typed);
    QFETCH(bool, result);
    QFETCH(QString, chat);
    QFETCH(QString, messageId);

    StudioConsoleState console(true);
    console.telegramUrl.setText(typed);
    console.telegramChat.setText(QStringLiteral("@old"));
    console.telegramMessageId.setText(QStringLiteral("1"));
    FakeConsoleView view;

    // On success the function returns true; on a refused link it returns false and posts one
    // message.
    QCOMPARE(applyTelegramLinkFields(console, view), result);
    QCOMPARE(console.telegramChat.text(), chat);
    QCOMPARE(console.telegramMessageId.text(), messageId);
    // On refusal, the typed text is left exactly as it was and exactly one message is shown.
    if (!result) {
      QCOMPARE(console.telegramUrl.text(), typed);
      QCOMPARE(view.messages(), QStringList{QStringLiteral("Paste a valid Telegram post link")});
      return;
    }
    QVERIFY(view.messages().isEmpty());
    if (typed.trimmed().isEmpty()) {
      QCOMPARE(console.telegramUrl.text(), typed);
    } else {
      QCOMPARE(console.telegramUrl.text(), canonicalTelegramLink(typed));
      QVERIFY(console.telegramUrl.text().startsWith(QLatin1StringView("https://t.me/")));
    }
  }

  void playableLinks_data() {
    QTest::addColumn<QString>("type");
    // The list is flat: a field name, then its text, then the next name, and so on.
    QTest::addColumn<QStringList>("fieldsAndTexts");  // field name, text, ...
    QTest::addColumn<bool>("playable");

    const QString movie = QStringLiteral("movie");
    const QString series = QStringLiteral("series");
    QTest::addRow("movie, nothing") << movie << QStringList() << false;
    QTest::addRow("movie, Telegram link only") << movie << QStringList{"telegramUrl", "https://t.me/velmora/1"} << true;
    QTest::addRow("movie, watch link only") << movie << QStringList{"watchLinks", "https://cdn.example.com/a.mp4"} << true;
    QTest::addRow("movie, download link only") << movie << QStringList{"downloadLinks", "https://cdn.example.com/a.mp4"}
                                               << true;
    // For a movie, only telegramUrl, watchLinks and downloadLinks count; streamUrl and downloadUrl
    // alone give false.
    QTest::addRow("movie, streamUrl only is not enough")
        << movie << QStringList{"streamUrl", "https://cdn.example.com/a.mp4", "downloadUrl", "https://x.example/b"}
        << false;
    // Text made only of whitespace or newlines counts as empty.
    QTest::addRow("movie, blanks only") << movie << QStringList{"telegramUrl", "  ", "watchLinks", "\n \n"} << false;
    // For a movie the episodes field is not read, even when it holds a link.
    QTest::addRow("movie ignores an episode draft") << movie << QStringList{"episodes", "Episode 1 | https://t.me/v/1"}
                                                    << false;
    QTest::addRow("series, nothing") << series << QStringList() << false;
    // One "label | link" line is enough to make a series playable.
    QTest::addRow("series, one episode") << series << QStringList{"episodes", "Pilot | https://t.me/velmora/5"} << true;
    // For a series, streamUrl or downloadUrl counts when there are no episodes, but telegramUrl
    // does not.
    QTest::addRow("series, no episodes but downloadUrl")
        << series << QStringList{"downloadUrl", "https://cdn.example.com/s.mp4"} << true;
    QTest::addRow("series, no episodes but streamUrl") << series << QStringList{"streamUrl", "https://x.example/a"}
                                                       << true;
    QTest::addRow("series, Telegram link is not enough") << series << QStringList{"telegramUrl", "https://t.me/v/1"}
                                                         << false;
    // Blank lines in the draft produce no episode.
    QTest::addRow("series, blank draft") << series << QStringList{"episodes", " \n  \n"} << false;
  }
  void playableLinks() {
    QFETCH(QString, type);
    QFETCH(QStringList, fieldsAndTexts);
    QFETCH(bool, playable);

    StudioConsoleState console(true);
    console.mediaType = type;
    const QHash<QString, TextField*> fields{{"telegramUrl", &console.telegramUrl}, {"watchLinks", &console.watchLinks},
                                            {"downloadLinks", &console.downloadLinks}, {"streamUrl", &console.streamUrl},
                                            {"downloadUrl", &console.downloadUrl}, {"episodes", &console.episodes}};
    // Steps through the list two at a time; the i + 1 bound skips a trailing name that has no
    // text. Each name must be a key of the hash above.
    for (int i = 0; i + 1 < fieldsAndTexts.size(); i += 2) {
      fields.value(fieldsAndTexts[i])->setText(fieldsAndTexts[i + 1]);
    }
    QCOMPARE(hasPlayableLinks(console), playable);
  }

  // A JSON draft with an unsupported version makes hasPlayableLinks throw FormatError rather than
  // return false, and the parser's message reaches the caller unchanged.
  void playableLinksPassesTheDraftError() {
    StudioConsoleState console(true);
    console.mediaType = QStringLiteral("series");
    console.episodes.setText(QStringLiteral(R"({"version":3,"episodes":[]})"));
    try {
      (void)hasPlayableLinks(console);
      // This line is reached only when no exception was thrown.
      QFAIL("accepted");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), QStringLiteral("Episode draft format is not supported."));
    }
  }

  // The save's link rule reads the pasted draft: a deeply nested one is the
  // draft's format error, not a crash.
  void playableLinksRefusesADeeplyNestedDraft() {
    StudioConsoleState console(true);
    console.mediaType = QStringLiteral("series");
    // 200000 opening brackets followed by 200000 closing ones give a depth far beyond any real
    // draft.
    console.episodes.setText(QStringLiteral(R"({"version":2,"episodes":[{"label":"E1","sources":[)") +
                             QString(200000, u'[') + QString(200000, u']') + QStringLiteral("]}]}"));
    QVERIFY_THROWS_EXCEPTION(FormatError, hasPlayableLinks(console));
  }

  void resetRestoresTheNewItem() {
    StudioConsoleState console(true);
    const QString fresh = mediaFormFingerprint(console);
    console.mediaEditingId = QStringLiteral("m1");
    console.pendingNewMediaId = QStringLiteral("p1");
    console.loadedMediaRecord = Value::object({{"title", "Old"}});
    console.mediaType = QStringLiteral("series");
    console.seriesStatus = QStringLiteral("completed");
    console.selectedGenres = {QStringLiteral("Drama")};
    console.genreText.setText(QStringLiteral("Drama"));
    console.mediaSaving = true;
    // All fourteen form texts, including streamUrl and downloadUrl (which the fingerprint leaves
    // out), are set so the reset has to clear each of them.
    for (TextField* field : {&console.title, &console.quality, &console.description, &console.posterUrl,
                             &console.posterBase64, &console.streamUrl, &console.downloadUrl, &console.watchLinks,
                             &console.downloadLinks, &console.telegramUrl, &console.telegramChat,
                             &console.telegramMessageId, &console.ingestBaseUrl, &console.episodes}) {
      field->setText(QStringLiteral("x"));
    }
    // adTitle belongs to another form. It is set here so the test can show that the reset leaves
    // it alone.
    console.adTitle.setText(QStringLiteral("ad draft"));
    int changes = 0;
    // Counts emissions of changed; the reset must signal once in total, not once per field.
    connect(&console, &StudioConsoleState::changed, this, [&changes] { ++changes; });

    resetMediaForm(console);

    // Matching the fingerprint taken before any edits shows that id, type, status, genres and all
    // twelve fingerprint fields are back to their fresh values.
    QCOMPARE(mediaFormFingerprint(console), fresh);
    QVERIFY(!console.mediaEditingId && !console.pendingNewMediaId && !console.loadedMediaRecord);
    QCOMPARE(console.seriesStatus, QStringLiteral("ongoing"));
    // genreText returns to "Action", the same default genre that appears in the fresh fingerprint.
    QCOMPARE(console.genreText.text(), QStringLiteral("Action"));
    QVERIFY(console.streamUrl.text().isEmpty() && console.downloadUrl.text().isEmpty());
    QCOMPARE(changes, 1);
    // Other forms and the running save's flag are not the reset's business.
    QCOMPARE(console.adTitle.text(), QStringLiteral("ad draft"));
    QVERIFY(console.mediaSaving);
  }

  void resetAfterTheConsoleIsGoneDoesNothing() {
    StudioConsoleState console(true);
    console.title.setText(QStringLiteral("Kept"));
    // Once the console is unmounted, resetMediaForm must leave the form as it is.
    console.setMounted(false);
    resetMediaForm(console);
    QCOMPARE(console.title.text(), QStringLiteral("Kept"));
  }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestMediaSaveRules)
#include "tst_mediasaverules.moc"
