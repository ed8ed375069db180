// The media document: reading a stored record into the editor and building
// the document at save time (check order, payload keys, size guard).

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "core/awaittask.h"
#include "core/cloudservices.h"
#include "core/errors.h"
#include "core/fakeidentity.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "media/mediadocument.h"
#include "telegramsettings.h"

using namespace velmora;

// Tests two directions of the media editor. fillMediaForm copies a stored record into the
// StudioConsoleState fields, and buildMediaDocument or assembleMediaDocument turns the form back
// into an ordered document for saving. Each test starts from a fresh state made in init(), with a
// signed-in fake user. The identity client that provides that user is registered once in
// initTestCase and removed in cleanupTestCase. The build task is awaited synchronously, and the
// helpers build and buildFailure separate a finished document from a thrown FormatError or
// MessageError. The tests pin key order, how fields are normalised, what is kept from a loaded
// record, and the order of checks: sign-in, draft, sources, then size.
Q_DECLARE_METATYPE(cloud::Value)

namespace {

// Parses literal JSON text into a Value so records and expected results can be written inline.
Value json(const char* text) { return Value::parse(text); }

// Collects keys in the map's iteration order, so comparing the result with a QStringList asserts
// the document's key order, not just its key set.
QStringList keysOf(const Value& map) {
  QStringList keys;
  for (const auto& [key, value] : map.items()) keys.append(QString::fromStdString(key));
  return keys;
}

// The message of the error that building throws, and whether it is a format error.
struct Failure {
  // Empty when building succeeded, which is why tests assert success by comparing it with
  // QString().
  QString message;
  // True only for a FormatError; a MessageError or any other error leaves it false.
  bool format = false;
};

// Awaits the build task and reduces its outcome to a Failure. FormatError is tried first so that
// it is recorded with format set. An unfinished task yields the text "still running", so a stalled
// build fails a comparison instead of passing as success.
Failure buildFailure(const StudioConsoleState& state) {
  const auto outcome = testing::awaitTask(buildMediaDocument(state));
  if (!outcome.finished) return {QStringLiteral("still running")};
  if (const auto error = outcome.errorAs<FormatError>()) return {error->message(), true};
  if (const auto error = outcome.errorAs<MessageError>()) return {error->message(), false};
  if (outcome.error) return {outcome.describe()};
  return {};
}

// Used where a test needs the document itself; any failure stops the whole run through qFatal,
// with the outcome's description.
MediaDocument build(const StudioConsoleState& state) {
  auto outcome = testing::awaitTask(buildMediaDocument(state));
  if (!outcome.ok()) qFatal("building failed: %s", qPrintable(outcome.describe()));
  return *outcome.value;
}

// Expected text of the FormatError thrown when a watch, download, Telegram or episode source is
// refused.
const QString kSourceError = QStringLiteral(
    "Use a Telegram message/post link or a complete http:// or https:// media URL. Channel invitations and plain "
    "text are not playable sources.");
// Expected text of the FormatError thrown when the measured document exceeds
// kMediaDocumentByteLimit.
const QString kTooLarge = QStringLiteral(
    "This media entry is too large to save. Use a smaller poster or shorten/remove duplicate episode links.");

// Minimal form snapshot for calling assembleMediaDocument directly, bypassing the console state
// and the sign-in check. Its single direct watch link passes the source checks.
MediaFormSnapshot plainMovie() {
  MediaFormSnapshot form;
  form.title = QStringLiteral("Movie");
  form.mediaType = QStringLiteral("movie");
  form.seriesStatus = QStringLiteral("ongoing");
  form.selectedGenres = {QStringLiteral("Drama")};
  form.watchLinks = QStringLiteral("https://cdn.example/m.mp4");
  return form;
}

// Same uid and email as the fake user that init() signs in.
const MediaAuthor kAuthor{QStringLiteral("uid-1"), QStringLiteral("staff@example.com")};

}  // namespace

// One object runs every slot in order; the Q_SLOTS with a _data suffix feed rows to the slot of
// the same name.
class TestMediaDocument : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  // Unregisters the services so that nothing global keeps pointing at m_identity once the test
  // object is destroyed.
  void cleanupTestCase() { setCloudServices(nullptr, nullptr); }

  void readsGenreLists_data();
  void readsGenreLists();
  void fillsTheFormFromARecord();
  void fillMediaFormReadingRules_data();
  void fillMediaFormReadingRules();
  void doesNotFillTheFormWhileSaving();

  void buildsAMovieInKeyOrder();
  void buildsASeriesInKeyOrder();
  void readsFieldsOfTheForm_data();
  void readsFieldsOfTheForm();
  void keepsTheCreatorOfAnEditedRecord();
  void requiresASignedInUser();
  void refusesUnplayableMovieSources_data();
  void refusesUnplayableMovieSources();
  void checksEpisodeSourcesOfASeries();
  void reportsDraftErrors();
  void checksInOrderSignInDraftSourcesSize();
  void guardsTheSizeInUtf8Bytes_data();
  void guardsTheSizeInUtf8Bytes();
  void reencodesADataUrlPoster();
  void savesAnOpenedSeriesUnchanged();

private:
  // Recreated in init() before every test, so field edits and a loaded record never carry over
  // between tests.
  std::unique_ptr<StudioConsoleState> m_state;
  // Registered once as the identity client; only the user it reports is swapped per test.
  testing::FakeIdentityClient m_identity;
};

// Registers the identity client for all tests; init() never re-registers it, so any test that
// removes the services must restore them itself.
void TestMediaDocument::initTestCase() {
  testing::useDefaultTelegramSettings();
  setCloudServices(&m_identity, nullptr);
}

// Resets the user, because several tests sign out or switch to a user without an email.
void TestMediaDocument::init() {
  m_state = std::make_unique<StudioConsoleState>(true);
  m_identity.setUser(std::make_shared<testing::FakeUser>(QStringLiteral("uid-1"), QStringLiteral("staff@example.com"),
                                                         QStringLiteral("token")));
}

// Rows for readGenreList. A list that yields entries wins: entries are trimmed, blanks and exact
// repeats are dropped, and numbers become text. Otherwise the genre text is split on commas. When
// both give nothing, the result is General.
void TestMediaDocument::readsGenreLists_data() {
  QTest::addColumn<Value>("genres");
  QTest::addColumn<Value>("genre");
  QTest::addColumn<QStringList>("expected");
  // Example: [" Drama ","","Action","Drama",5] gives Drama, Action, 5; the genre "Ignored" is
  // unused because the list already produced entries.
  QTest::addRow("list trimmed, empty ones and repeats skipped")
      << json(R"([" Drama ","","Action","Drama",5])") << Value("Ignored") << QStringList{"Drama", "Action", "5"};
  // Repeats are compared case-sensitively, so "drama" and "Drama" both stay.
  QTest::addRow("repeats compared exactly") << json(R"(["drama","Drama"])") << Value() << QStringList{"drama", "Drama"};
  // "Action, Drama,Action ,, " is split on commas and trimmed; empty pieces and the second Action
  // are dropped.
  QTest::addRow("missing list takes the genre text")
      << Value() << Value("Action, Drama,Action ,, ") << QStringList{"Action", "Drama"};
  // A list whose only entry is blank counts as empty, so the genre text is used instead.
  QTest::addRow("list of blanks takes the genre text") << json(R"(["  "])") << Value("Horror") << QStringList{"Horror"};
  QTest::addRow("empty list without genre") << Value::array() << Value() << QStringList{"General"};
  // A string in place of the list is ignored, and the blank genre text leaves only the General
  // default.
  QTest::addRow("genres not a list") << Value("Action") << Value(" ") << QStringList{"General"};
}

void TestMediaDocument::readsGenreLists() {
  QFETCH(Value, genres);
  QFETCH(Value, genre);
  QFETCH(QStringList, expected);
  QCOMPARE(readGenreList(genres, genre), expected);
}

// Opens a full series record and checks every field. The stored record is kept whole, including
// the unknown key. An empty downloadLinks list falls back to downloadUrl, and the number 42 is
// shown as text. Episodes become a version 2 draft.
void TestMediaDocument::fillsTheFormFromARecord() {
  const Value record = json(R"({"title":"Night Train","type":"series","genres":["Drama","Ongoing Series"],
      "quality":"4K","description":"About trains","posterUrl":"https://img.example/p.jpg","posterBase64":"",
      "streamUrl":"https://cdn.example/s.mp4","downloadUrl":"https://cdn.example/d.mp4",
      "watchLinks":[{"label":"A","url":"https://cdn.example/w1.mp4"},"https://cdn.example/w2.mp4"],
      "downloadLinks":[],"telegramUrl":"https://t.me/news/4","telegramChat":"news","telegramMessageId":42,
      "ingestBaseUrl":"http://ingest.example/","episodes":[{"label":"Pilot","url":"https://cdn.example/e1.mp4"}],
      "unknown":"kept only in the loaded record"})");
  // Set beforehand to show that opening an existing record clears the id reserved for a new one.
  m_state->pendingNewMediaId = QStringLiteral("drawn-before");
  int changes = 0;
  // Counts changed signals; the whole fill must emit exactly one, not one per field.
  connect(m_state.get(), &StudioConsoleState::changed, this, [&] { ++changes; });

  fillMediaForm(*m_state, QStringLiteral("m1"), record);

  QCOMPARE(m_state->mediaEditingId, std::optional<QString>(QStringLiteral("m1")));
  QCOMPARE(m_state->pendingNewMediaId, std::nullopt);
  QCOMPARE(compactJsonText(*m_state->loadedMediaRecord), compactJsonText(record));
  QCOMPARE(m_state->title.text(), QStringLiteral("Night Train"));
  QCOMPARE(m_state->mediaType, QStringLiteral("series"));
  QCOMPARE(m_state->selectedGenres, (QStringList{"Drama", "Ongoing Series"}));
  QCOMPARE(m_state->genreText.text(), QStringLiteral("Drama, Ongoing Series"));
  QCOMPARE(m_state->seriesStatus, QStringLiteral("ongoing"));
  QCOMPARE(m_state->quality.text(), QStringLiteral("4K"));
  QCOMPARE(m_state->description.text(), QStringLiteral("About trains"));
  QCOMPARE(m_state->posterUrl.text(), QStringLiteral("https://img.example/p.jpg"));
  QCOMPARE(m_state->streamUrl.text(), QStringLiteral("https://cdn.example/s.mp4"));
  QCOMPARE(m_state->downloadUrl.text(), QStringLiteral("https://cdn.example/d.mp4"));
  // The map's url and the plain string each become one line, in list order.
  QCOMPARE(m_state->watchLinks.text(), QStringLiteral("https://cdn.example/w1.mp4\nhttps://cdn.example/w2.mp4"));
  QCOMPARE(m_state->downloadLinks.text(), QStringLiteral("https://cdn.example/d.mp4"));
  QCOMPARE(m_state->telegramUrl.text(), QStringLiteral("https://t.me/news/4"));
  QCOMPARE(m_state->telegramChat.text(), QStringLiteral("news"));
  QCOMPARE(m_state->telegramMessageId.text(), QStringLiteral("42"));
  QCOMPARE(m_state->ingestBaseUrl.text(), QStringLiteral("http://ingest.example/"));
  // The draft gives each episode a sources list, seasonNumber 1 when the record has none, and
  // originalIndex as its position in the stored list.
  const QString expectedDraft =
      QString::fromUtf8(R"({"version":2,"episodes":[{"label":"Pilot","sources":["https://cdn.example/e1.mp4"],)"
                     R"("seasonNumber":1,"originalIndex":0}]})");
  QCOMPARE(m_state->episodes.text(), expectedDraft);
  QCOMPARE(changes, 1);
}

// Rows pinning edge cases of fillMediaForm. Type is series only for exactly "series". A stored
// status other than the exact string "ongoing" reads as completed and overrides the genres. With
// no stored status, an "Ongoing Series" genre makes a series ongoing, and completed is the
// default.
void TestMediaDocument::fillMediaFormReadingRules_data() {
  QTest::addColumn<Value>("record");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("genreText");
  QTest::addColumn<QString>("watchLines");
  QTest::addColumn<QString>("episodes");

  QTest::addRow("Series with a capital S is a movie")
      << json(R"({"type":"Series"})") << "movie" << "completed" << "General" << "" << "";
  QTest::addRow("missing type is a movie, numbers read in their printed form")
      << json(R"({"title":7,"genre":"Action"})") << "movie" << "completed" << "Action" << "" << "";
  QTest::addRow("no stored status, genres name Ongoing Series")
      << json(R"({"type":"series","genres":["Drama","Ongoing Series"]})") << "series" << "ongoing"
      << "Drama, Ongoing Series" << "" << "";
  QTest::addRow("stored completed wins over the genre")
      << json(R"({"type":"series","seriesStatus":"completed","genres":["Drama","Ongoing Series"]})") << "series"
      << "completed" << "Drama, Ongoing Series" << "" << "";
  QTest::addRow("paused and Ongoing read as completed")
      << json(R"({"type":"series","seriesStatus":"Ongoing","genres":["Ongoing Series"]})") << "series" << "completed"
      << "Ongoing Series" << "" << "";
  QTest::addRow("genres from the genre text without repeats")
      << json(R"({"genre":"Action, Drama,Action"})") << "movie" << "completed" << "Action, Drama" << "" << "";
  // The second entry repeats the first url and the third has no url, so only one line remains.
  // streamUrl is ignored because the list already produced a line.
  QTest::addRow("watch list: text, same url in a map, map without url")
      << json(R"({"watchLinks":["https://a.example/1.mp4",{"url":"https://a.example/1.mp4"},{"label":"x"}],
                  "streamUrl":"https://a.example/other.mp4"})")
      << "movie" << "completed" << "General" << "https://a.example/1.mp4" << "";
  // With no usable watch entry, the trimmed streamUrl becomes the single line.
  QTest::addRow("empty watch list falls back to streamUrl")
      << json(R"({"watchLinks":[],"streamUrl":" https://a.example/s.mp4 "})") << "movie" << "completed" << "General"
      << "https://a.example/s.mp4" << "";
  // Episodes that are a map rather than a list give an empty text, unlike an empty list, which
  // gives a structured draft.
  QTest::addRow("episodes not a list give an empty draft")
      << json(R"({"episodes":{"label":"x"}})") << "movie" << "completed" << "General" << "" << "";
  QTest::addRow("empty episode list gives an empty structured draft")
      << json(R"({"episodes":[]})") << "movie" << "completed" << "General" << ""
      << R"({"version":2,"episodes":[]})";
}

void TestMediaDocument::fillMediaFormReadingRules() {
  QFETCH(Value, record);
  QFETCH(QString, type);
  QFETCH(QString, status);
  QFETCH(QString, genreText);
  QFETCH(QString, watchLines);
  QFETCH(QString, episodes);

  fillMediaForm(*m_state, QStringLiteral("id"), record);
  QCOMPARE(m_state->mediaType, type);
  QCOMPARE(m_state->seriesStatus, status);
  QCOMPARE(m_state->genreText.text(), genreText);
  QCOMPARE(m_state->watchLinks.text(), watchLines);
  QCOMPARE(m_state->episodes.text(), episodes);
  // The expected title is derived from the record, so the number 7 must read as "7" and a missing
  // title as whatever textForm gives for a missing value.
  QCOMPARE(m_state->title.text(), textForm(valueAt(record, "title")));
  // Fields the record lacks are emptied, not left from the form's defaults.
  QCOMPARE(m_state->quality.text(), QString());
}

// A fill that arrives while a save is in progress is ignored entirely: typed text, editing id and
// loaded record stay untouched.
void TestMediaDocument::doesNotFillTheFormWhileSaving() {
  m_state->title.setText(QStringLiteral("Being saved"));
  m_state->mediaSaving = true;
  fillMediaForm(*m_state, QStringLiteral("other"), json(R"({"title":"Other"})"));
  QCOMPARE(m_state->title.text(), QStringLiteral("Being saved"));
  QCOMPARE(m_state->mediaEditingId, std::nullopt);
  QVERIFY(!m_state->loadedMediaRecord);
}

void TestMediaDocument::buildsAMovieInKeyOrder() {
  m_state->title.setText(QStringLiteral("  Movie  "));
  m_state->watchLinks.setText(QStringLiteral("https://cdn.example/a.mp4\nhttps://cdn.example/b.mp4"));
  m_state->downloadLinks.setText(QStringLiteral("@news/9"));
  m_state->telegramUrl.setText(QStringLiteral("telegram.me/news/8"));
  m_state->ingestBaseUrl.setText(QStringLiteral(" http://ingest.example:9000// "));
  m_state->posterBase64.setText(QStringLiteral("  https://img.example/p.jpg "));

  const MediaDocument document = build(*m_state);
  // A movie has no seriesStatus key; compare the series test, where it sits between updatedByEmail
  // and streamUrl.
  QCOMPARE(keysOf(document),
           (QStringList{"title", "type", "genre", "genres", "quality", "description", "posterUrl", "posterBase64",
                        "telegramChat", "telegramMessageId", "updatedAt", "createdByUid", "createdByEmail",
                        "updatedByUid", "updatedByEmail", "streamUrl", "downloadUrl", "watchLinks", "downloadLinks",
                        "telegramUrl", "ingestBaseUrl", "episodes"}));
  QCOMPARE(textForm(document["title"]), QStringLiteral("Movie"));
  QCOMPARE(textForm(document["type"]), QStringLiteral("movie"));
  QCOMPARE(textForm(document["posterBase64"]), QStringLiteral("https://img.example/p.jpg"));
  QVERIFY(cloud::isServerTimestamp(document["updatedAt"]));
  QCOMPARE(textForm(document["streamUrl"]), QStringLiteral("https://cdn.example/a.mp4"));
  QCOMPARE(textForm(document["downloadUrl"]), QStringLiteral("https://t.me/news/9"));
  // Watch lines are labelled "Server N" by their position, starting at 1.
  const QString expectedLinks = QString::fromUtf8(R"([{"label":"Server 1","url":"https://cdn.example/a.mp4"},)"
                                               R"({"label":"Server 2","url":"https://cdn.example/b.mp4"}])");
  QCOMPARE(compactJsonText(document["watchLinks"]), expectedLinks);
  QCOMPARE(textForm(document["telegramUrl"]), QStringLiteral("https://t.me/news/8"));
  QCOMPARE(textForm(document["ingestBaseUrl"]), QStringLiteral("http://ingest.example:9000"));
  QVERIFY(document["episodes"].is_array() && document["episodes"].empty());
}

// A draft line "label|url" becomes one episode. Its Telegram post link is copied into telegramUrl
// and also into both the watch and download lists as Server 1, with seasonNumber defaulting to 1.
void TestMediaDocument::buildsASeriesInKeyOrder() {
  m_state->mediaType = QStringLiteral("series");
  m_state->seriesStatus = QStringLiteral("completed");
  m_state->episodes.setText(QStringLiteral("Pilot|https://t.me/news/1"));
  const MediaDocument document = build(*m_state);
  QCOMPARE(keysOf(document),
           (QStringList{"title", "type", "genre", "genres", "quality", "description", "posterUrl", "posterBase64",
                        "telegramChat", "telegramMessageId", "updatedAt", "createdByUid", "createdByEmail",
                        "updatedByUid", "updatedByEmail", "seriesStatus", "streamUrl", "downloadUrl", "watchLinks",
                        "downloadLinks", "telegramUrl", "ingestBaseUrl", "episodes"}));
  QCOMPARE(textForm(document["seriesStatus"]), QStringLiteral("completed"));
  const QString expectedEpisodes =
      QString::fromUtf8(R"([{"label":"Pilot","seasonNumber":1,"telegramUrl":"https://t.me/news/1",)"
                     R"("watchLinks":[{"label":"Server 1","url":"https://t.me/news/1"}],)"
                     R"("downloadLinks":[{"label":"Server 1","url":"https://t.me/news/1"}]}])");
  QCOMPARE(compactJsonText(document["episodes"]), expectedEpisodes);
}

// Rows for genre and message id. genre is the first selected entry, or General, and genres mirrors
// the selection, or ["General"]. The message id is trimmed and read as a signed 64-bit integer;
// text that is not a whole number gives null.
void TestMediaDocument::readsFieldsOfTheForm_data() {
  QTest::addColumn<QStringList>("genres");
  QTest::addColumn<QString>("messageId");
  QTest::addColumn<QString>("expectedGenre");
  QTest::addColumn<Value>("expectedGenres");
  QTest::addColumn<Value>("expectedMessageId");

  QTest::addRow("no genre selected") << QStringList{} << "" << "General" << json(R"(["General"])") << Value();
  QTest::addRow("two genres, id with blanks")
      << QStringList{"Drama", "Action"} << " 42 " << "Drama" << json(R"(["Drama","Action"])") << Value(42);
  QTest::addRow("id that does not read") << QStringList{"Drama"} << "42x" << "Drama" << json(R"(["Drama"])") << Value();
  QTest::addRow("negative id reads") << QStringList{"Drama"} << "-7" << "Drama" << json(R"(["Drama"])") << Value(-7);
  // 9223372036854775808 is one more than the largest signed 64-bit value, so it overflows and is
  // stored as null rather than clamped.
  QTest::addRow("id beyond 64 bits") << QStringList{"Drama"} << "9223372036854775808" << "Drama"
                                     << json(R"(["Drama"])") << Value();
}

void TestMediaDocument::readsFieldsOfTheForm() {
  QFETCH(QStringList, genres);
  QFETCH(QString, messageId);
  QFETCH(QString, expectedGenre);
  QFETCH(Value, expectedGenres);
  QFETCH(Value, expectedMessageId);

  m_state->selectedGenres = genres;
  m_state->telegramMessageId.setText(messageId);
  // The chat is only trimmed and stays text, even though it looks numeric.
  m_state->telegramChat.setText(QStringLiteral("  -100123 "));
  const MediaDocument document = build(*m_state);
  QCOMPARE(textForm(document["genre"]), expectedGenre);
  QCOMPARE(compactJsonText(document["genres"]), compactJsonText(expectedGenres));
  QCOMPARE(compactJsonText(document["telegramMessageId"]), compactJsonText(expectedMessageId));
  // Guards the type as well as the text form: an id must be stored as an integer, never as a
  // string or a float.
  QVERIFY(document["telegramMessageId"].is_null() || document["telegramMessageId"].is_number_integer());
  QCOMPARE(textForm(document["telegramChat"]), QStringLiteral("-100123"));
}

// The creator comes from the loaded record, while updatedBy always comes from the signed-in user.
// A null creator email is filled from the current user, and a numeric uid is saved as its string.
void TestMediaDocument::keepsTheCreatorOfAnEditedRecord() {
  fillMediaForm(*m_state, QStringLiteral("m1"),
                json(R"({"title":"Old","createdByUid":"founder","createdByEmail":null,"updatedByUid":"someone"})"));
  MediaDocument document = build(*m_state);
  QCOMPARE(textForm(document["createdByUid"]), QStringLiteral("founder"));
  QCOMPARE(textForm(document["createdByEmail"]), QStringLiteral("staff@example.com"));
  QCOMPARE(textForm(document["updatedByUid"]), QStringLiteral("uid-1"));
  QCOMPARE(textForm(document["updatedByEmail"]), QStringLiteral("staff@example.com"));

  fillMediaForm(*m_state, QStringLiteral("m2"), json(R"({"createdByUid":12,"createdByEmail":"first@example.com"})"));
  // A user without an email makes updatedByEmail an empty string.
  m_identity.setUser(std::make_shared<testing::FakeUser>(QStringLiteral("uid-2"), std::nullopt, QString()));
  document = build(*m_state);
  QCOMPARE(textForm(document["createdByUid"]), QStringLiteral("12"));
  QVERIFY(document["createdByUid"].is_string());
  QCOMPARE(textForm(document["createdByEmail"]), QStringLiteral("first@example.com"));
  QCOMPARE(textForm(document["updatedByUid"]), QStringLiteral("uid-2"));
  QCOMPARE(textForm(document["updatedByEmail"]), QString());
  // A new record is created by the signed-in user.
  m_state->loadedMediaRecord.reset();
  document = build(*m_state);
  QCOMPARE(textForm(document["createdByUid"]), QStringLiteral("uid-2"));
  // Even with no email, the creator email is written as an empty string, not null.
  QVERIFY(document["createdByEmail"].is_string());
  QCOMPARE(textForm(document["createdByEmail"]), QString());
}

// Sign-in is checked before the draft is read: the broken draft would otherwise produce a
// FormatError. A missing user is reported as a MessageError.
void TestMediaDocument::requiresASignedInUser() {
  m_identity.setUser(nullptr);
  m_state->episodes.setText(QStringLiteral("{broken"));
  const Failure failure = buildFailure(*m_state);
  QCOMPARE(failure.message, QStringLiteral("Sign in before saving media."));
  QVERIFY(!failure.format);

  // Without cloud clients at all the answer is the same.
  setCloudServices(nullptr, nullptr);
  const Failure noCloud = buildFailure(*m_state);
  setCloudServices(&m_identity, nullptr);
  QCOMPARE(noCloud.message, QStringLiteral("Sign in before saving media."));
  QVERIFY(!noCloud.format);
}

// Rows for movie source checks. Direct links need a scheme, a host and no spaces. Messaging
// service pages without a message id, main-domain pages and invitations are refused; each bad line
// refuses the whole save.
void TestMediaDocument::refusesUnplayableMovieSources_data() {
  QTest::addColumn<QString>("telegram");
  QTest::addColumn<QString>("watch");
  QTest::addColumn<QString>("download");
  QTest::addColumn<bool>("acceptable");

  const QString post = QStringLiteral("https://t.me/news/1");
  QTest::addRow("post link and direct links") << post << "https://a.example/1.mp4" << "https://a.example/2.mp4" << true;
  QTest::addRow("space inside a watch address") << post << "https://a.example/my film.mp4" << "" << false;
  QTest::addRow("watch address without a host") << post << "https:///film.mp4" << "" << false;
  QTest::addRow("messaging service page as download") << post << "" << "https://t.me/news" << false;
  QTest::addRow("main domain page as watch") << post << "https://telegram.org/x" << "" << false;
  // Only the second line is bad, and it still refuses the save, so every line is checked, not only
  // the first.
  QTest::addRow("bad second watch line") << "" << "https://a.example/1.mp4\nhello" << "" << false;
  QTest::addRow("telegram field holding an invitation") << "https://t.me/joinchat/abc" << "" << "" << false;
}

// An acceptable row must build without error; any refused row must give the source message as a
// FormatError.
void TestMediaDocument::refusesUnplayableMovieSources() {
  QFETCH(QString, telegram);
  QFETCH(QString, watch);
  QFETCH(QString, download);
  QFETCH(bool, acceptable);
  m_state->telegramUrl.setText(telegram);
  m_state->watchLinks.setText(watch);
  m_state->downloadLinks.setText(download);
  const Failure failure = buildFailure(*m_state);
  if (acceptable) {
    QCOMPARE(failure.message, QString());
  } else {
    QCOMPARE(failure.message, kSourceError);
    QVERIFY(failure.format);
  }
}

// For a series only episode sources are checked. Draft lines are either a bare URL or
// "label|url|url…", and one bad source in any line refuses the save.
void TestMediaDocument::checksEpisodeSourcesOfASeries() {
  m_state->mediaType = QStringLiteral("series");
  // The series' own links are not checked.
  m_state->watchLinks.setText(QStringLiteral("not a link"));
  m_state->episodes.setText(QStringLiteral("https://t.me/news/1\nhttps://a.example/2.mp4"));
  QCOMPARE(buildFailure(*m_state).message, QString());

  // The second line's last source is an invitation link, which makes it the only refused source.
  m_state->episodes.setText(QStringLiteral("https://t.me/news/1\nE2|https://a.example/2.mp4|https://t.me/joinchat/AAA"));
  const Failure failure = buildFailure(*m_state);
  QCOMPARE(failure.message, kSourceError);
  QVERIFY(failure.format);

  // A movie with the same draft checks only its own links, which are fine.
  m_state->mediaType = QStringLiteral("movie");
  m_state->watchLinks.setText(QStringLiteral("https://a.example/m.mp4"));
  QCOMPARE(buildFailure(*m_state).message, QString());
}

// A JSON draft must be version 2, and each of its episodes entries must be a row object. Both
// faults are FormatErrors; the first one here is found while building a movie.
void TestMediaDocument::reportsDraftErrors() {
  m_state->episodes.setText(QString::fromUtf8(R"({"version":1,"episodes":[]})"));
  Failure failure = buildFailure(*m_state);
  QCOMPARE(failure.message, QStringLiteral("Episode draft format is not supported."));
  QVERIFY(failure.format);

  // Whatever the type: a movie's draft is merged too.
  m_state->mediaType = QStringLiteral("series");
  m_state->episodes.setText(QString::fromUtf8(R"({"version":2,"episodes":[3]})"));
  failure = buildFailure(*m_state);
  QCOMPARE(failure.message, QStringLiteral("Episode draft contains an invalid row."));
}

// Each step adds a fault that is checked earlier than the previous one, so the reported message
// moves backwards: size, then sources, then the draft parse error, then sign-in.
void TestMediaDocument::checksInOrderSignInDraftSourcesSize() {
  // kMediaDocumentByteLimit ASCII characters alone reach the limit, so with the other fields the
  // document is certainly too large.
  const QString huge(kMediaDocumentByteLimit, u'x');
  m_state->description.setText(huge);
  QCOMPARE(buildFailure(*m_state).message, kTooLarge);

  m_state->watchLinks.setText(QStringLiteral("plain text"));
  QCOMPARE(buildFailure(*m_state).message, kSourceError);

  m_state->episodes.setText(QStringLiteral("{"));
  const Failure draft = buildFailure(*m_state);
  QVERIFY(draft.format);
  // The message comes from the JSON parser, so only a fragment of it is matched.
  QVERIFY2(draft.message.contains(QStringLiteral("parse error")), qPrintable(draft.message));

  m_identity.setUser(nullptr);
  QCOMPARE(buildFailure(*m_state).message, QStringLiteral("Sign in before saving media."));
}

void TestMediaDocument::guardsTheSizeInUtf8Bytes_data() {
  QTest::addColumn<QString>("unit");  // repeated to fill the description
  QTest::addColumn<int>("unitBytes");
  QTest::addRow("ASCII") << "a" << 1;
  QTest::addRow("two-byte letters") << QString::fromUtf8("ä") << 2;
  QTest::addRow("Burmese, three bytes each") << QString::fromUtf8("မ") << 3;
  QTest::addRow("outside the BMP, four bytes each") << QString::fromUtf8("😀") << 4;
  QTest::addRow("slash written as itself") << "/" << 1;
  QTest::addRow("escaped quote") << "\"" << 2;
  QTest::addRow("escaped control character") << QString(QChar(0x01)) << 6;
}

// Fills the description so that the document, measured without updatedAt, is exactly
// kMediaDocumentByteLimit bytes, then one byte more. This shows the guard counts bytes of compact
// JSON and that the limit itself is allowed.
void TestMediaDocument::guardsTheSizeInUtf8Bytes() {
  QFETCH(QString, unit);
  QFETCH(int, unitBytes);

  MediaFormSnapshot form = plainMovie();
  form.description = QStringLiteral("<");
  MediaDocument base = assembleMediaDocument(form, kAuthor, QString());
  // updatedAt is excluded from the measure, as the assertion after the exact-fit build confirms.
  base.erase("updatedAt");
  // The description "<" is one byte inside its quotes, so subtracting 1 leaves the bytes of
  // everything else.
  const qsizetype baseBytes = compactJson(base).size() - 1;  // without the "<"

  // Wrapped in "<" … ">" so that trimming leaves the units alone.
  const qsizetype room = kMediaDocumentByteLimit - baseBytes - 2;
  const qsizetype units = room / unitBytes;
  const qsizetype filler = room - units * unitBytes;
  const auto description = [&](qsizetype extra) {
    // ASCII filler makes up the remainder that whole units cannot reach; extra adds bytes beyond
    // the limit.
    return QStringLiteral("<") + unit.repeated(units) + QString(filler + extra, u'a') + u'>';
  };
  form.description = description(0);
  MediaDocument fits;
  try {
    fits = assembleMediaDocument(form, kAuthor, QString());
  } catch (const FormatError& error) {
    QFAIL(qPrintable(QStringLiteral("a document of exactly the limit was refused: ") + error.message()));
  }
  MediaDocument measured = fits;
  measured.erase("updatedAt");
  // The exact-fit document must measure the limit precisely, proving the arithmetic above matched
  // the serializer.
  QCOMPARE(compactJson(measured).size(), kMediaDocumentByteLimit);
  // updatedAt is not counted: the full document is larger and still passes.
  QVERIFY(compactJson(fits).size() > kMediaDocumentByteLimit);

  // One more filler byte must be refused with the size message.
  form.description = description(1);
  try {
    assembleMediaDocument(form, kAuthor, QString());
    QFAIL("one byte over the limit was accepted");
  } catch (const FormatError& error) {
    QCOMPARE(error.message(), kTooLarge);
  }
}

// A PNG data URL, padded with spaces, is re-encoded as a JPEG data URL of the same pixel size. A
// data URL whose payload does not decode as an image is only trimmed.
void TestMediaDocument::reencodesADataUrlPoster() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  QVERIFY(buffer.open(QIODevice::WriteOnly));
  QVERIFY(image.save(&buffer, "PNG"));
  m_state->posterBase64.setText(QStringLiteral("  data:image/png;base64,") + QString::fromLatin1(png.toBase64()) + u' ');

  const MediaDocument document = build(*m_state);
  const QString poster = textForm(document["posterBase64"]);
  QVERIFY2(poster.startsWith(QStringLiteral("data:image/jpeg;base64,")), qPrintable(poster.left(40)));
  // Decodes the base64 payload after the first comma to confirm it really is a JPEG of 40×30
  // pixels.
  const QImage decoded = QImage::fromData(QByteArray::fromBase64(poster.mid(poster.indexOf(u',') + 1).toLatin1()), "JPEG");
  QCOMPARE(decoded.size(), QSize(40, 30));

  // A data URL that holds no image stays as typed (trimmed).
  m_state->posterBase64.setText(QStringLiteral(" data:image/png;base64,bm90IGFuIGltYWdl "));
  QCOMPARE(textForm(build(*m_state)["posterBase64"]), QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"));
}

// Opening a series and saving it with no edits must keep episodes and watchLinks exactly as
// stored: custom labels, extra keys, per-episode Telegram fields and second seasons all survive.
// streamUrl, creator and status are kept as well.
void TestMediaDocument::savesAnOpenedSeriesUnchanged() {
  const Value record = json(R"({"title":"S","type":"series","seriesStatus":"ongoing","genres":["Drama"],
      "createdByUid":"founder","createdByEmail":"founder@example.com","telegramUrl":"https://t.me/news/1",
      "streamUrl":"https://cdn.example/derived.mp4",
      "watchLinks":[{"label":"Server 1","url":"https://cdn.example/derived.mp4"},{"label":"Mirror","url":"https://m.example/1.mp4","q":1}],
      "episodes":[{"label":"Pilot","seasonNumber":1,"telegramUrl":"https://t.me/news/2","telegramChat":"news",
                   "telegramMessageId":2,"streamUrl":"https://cdn.example/e.mp4",
                   "watchLinks":[{"label":"Server 1","url":"https://cdn.example/e.mp4"}]},
                  {"label":"Two","seasonNumber":2,"url":"https://m.example/2.mp4","note":"x"}]})");
  fillMediaForm(*m_state, QStringLiteral("s1"), record);
  const MediaDocument document = build(*m_state);
  // Compared in compact form, so key order and every value must match the stored record.
  QCOMPARE(compactJsonText(document["episodes"]), compactJsonText(record["episodes"]));
  QCOMPARE(compactJsonText(document["watchLinks"]), compactJsonText(record["watchLinks"]));
  QCOMPARE(textForm(document["streamUrl"]), QStringLiteral("https://cdn.example/derived.mp4"));
  QCOMPARE(textForm(document["createdByUid"]), QStringLiteral("founder"));
  QCOMPARE(textForm(document["seriesStatus"]), QStringLiteral("ongoing"));
}

// Runs every slot under a QCoreApplication, since none of the tests needs a window.
QTEST_GUILESS_MAIN(TestMediaDocument)
#include "tst_mediadocument.moc"
