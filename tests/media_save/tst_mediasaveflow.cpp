// saveMedia step by step over a scripted save target: what stops a save,
// which id and create flag reach the target, what the form and the message
// bar show afterwards, and the retry after a caller's time-out.

#include <deque>
#include <functional>

#include <QtTest/QtTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "app/core/cloudservices.h"
#include "app/core/savequeue.h"
#include "app/core/studioclient.h"
#include "app/core/studioconsolestate.h"
#include "app/media/mediasave.h"
#include "app/media/posterpipeline.h"
#include "media_save/fakeidentity.h"
#include "media_save/fakesaveclock.h"
#include "poster/fakeconsoleview.h"
#include "poster/posterfixtures.h"

using namespace velmora;

// Holds a save until the test releases it, with or without an error.
class SaveGate final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SaveGate)

public:
  SaveGate() = default;
  bool isOpen = false;
  std::exception_ptr error;
  // Storing the error before setting isOpen and emitting means a save already waiting and one that
  // finds the gate open later both see the same outcome.
  void open(std::exception_ptr failure = nullptr) {
    error = failure;
    isOpen = true;
    Q_EMIT released();
  }

Q_SIGNALS:
  void released();
};

namespace {

// One entry per save that reached the target; savingFlagSet records whether the console's
// mediaSaving was already true when the target was called.
struct SaveCall {
  QString documentId;
  Value payload;
  bool create = false;
  bool savingFlagSet = false;
};

// Records each save, then ends it through the next queued gate if there is one, else through the
// next queued failure, else at once with success.
class ScriptedSaveTarget final : public SaveTarget {
public:
  explicit ScriptedSaveTarget(StudioConsoleState& console) : m_console(console) {}

  std::vector<SaveCall> calls;
  // Count of ids drawn; ids run new-1, new-2 and so on, so a test can tell a reused id from a
  // fresh draw.
  int drawn = 0;
  // Outcome of each next save: none succeeds at once; a gate holds it.
  std::deque<SaveGate*> gates;
  // A null entry lets that save succeed while still using up its turn.
  std::deque<std::exception_ptr> failures;

  QString newDocumentId() override { return QStringLiteral("new-%1").arg(++drawn); }

  QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) override {
    // Recorded before any waiting, so a held save already shows in calls.
    calls.push_back({documentId, payload, create, m_console.mediaSaving});
    SaveGate* gate = gates.empty() ? nullptr : gates.front();
    if (gate) {
      gates.pop_front();
      if (!gate->isOpen) {
        // Suspends until the test opens the gate; a gate opened beforehand lets the save go on
        // without waiting.
        co_await qCoro(gate, &SaveGate::released);
      }
      if (gate->error) {
        std::rethrow_exception(gate->error);
      }
      co_return;
    }
    if (!failures.empty()) {
      const std::exception_ptr failure = failures.front();
      failures.pop_front();
      if (failure) {
        std::rethrow_exception(failure);
      }
    }
  }

private:
  StudioConsoleState& m_console;
};

// Wraps an error as an exception_ptr so it can be queued on the target or handed to a gate.
template <typename E>
std::exception_ptr errorOf(E error) {
  return std::make_exception_ptr(std::move(error));
}

// Fingerprint of the form after a successful save resets it; matching it shows the form was
// cleared.
const QString kFreshFingerprint = QStringLiteral(
    R"({"id":null,"type":"movie","seriesStatus":"ongoing","genres":["Action"],"fields":["","1080p","","","","","","","","","",""]})");
const QString kSaved = QStringLiteral("Media saved");

// Draft rows of a series: one with a link, two typed without one, and a
// stored episode (originalIndex 0) whose links were all removed.
// (Plain quotes here: the code generator takes the "//" of a URL inside a raw
// string for a comment.)
const QString kLinkedRow =
    QStringLiteral("{\"label\":\"Episode 1\",\"sources\":[\"https://t.me/velmora_films/1\"],\"seasonNumber\":1}");
const QString kBareRow2 = QStringLiteral(R"({"label":"Episode 2","sources":[],"seasonNumber":1})");
// Its only source is an empty string, which still counts as having no link.
const QString kBareRow3 = QStringLiteral(R"({"label":"Episode 3","sources":[""],"seasonNumber":1})");
const QString kStoredRowWithoutLinks =
    QStringLiteral(R"({"label":"Old","sources":[],"seasonNumber":1,"originalIndex":0})");

// Wraps rows in the version-2 envelope the episodes field is read from.
QString draftOf(const QStringList& rows) {
  return QStringLiteral(R"({"version":2,"episodes":[)") + rows.join(u',') + QStringLiteral("]}");
}

}  // namespace

class TestMediaSaveFlow : public QObject {
  Q_OBJECT

private:
  // Registered as the cloud identity in init, so the save reads the signed-in uid from it.
  FakeIdentity m_identity;
  std::unique_ptr<StudioConsoleState> m_console;
  std::shared_ptr<FakeMediaSaveView> m_view;
  // Not owning: the save queue owns the target, so this pointer is only valid while the current
  // console lives.
  ScriptedSaveTarget* m_target = nullptr;
  std::shared_ptr<FakeSaveClock> m_clock;

  void fillMovie() {
    m_console->title.setText(QStringLiteral("Dune"));
    m_console->telegramUrl.setText(QStringLiteral("telegram.me/velmora_films/42"));
  }

  // Runs a save to its end; cases that hold a save start the task themselves and open the gate
  // before waiting.
  void save() { QCoro::waitFor(saveMedia(*m_console, m_view)); }

private Q_SLOTS:
  // Each case gets a fresh console, view, target and clock; the user is put back because a
  // signed-out case resets it.
  void init() {
    m_identity.user = std::make_shared<FakeUser>(QStringLiteral("staff-1"), QStringLiteral("staff@velmora.test"));
    setCloudServices(&m_identity, nullptr);
    m_console = std::make_unique<StudioConsoleState>(true);
    m_view = std::make_shared<FakeMediaSaveView>();
    auto target = std::make_unique<ScriptedSaveTarget>(*m_console);
    m_target = target.get();
    m_clock = std::make_shared<FakeSaveClock>();
    // The queue takes ownership of the target and shares the fake clock, so a case drives its time
    // budget with advance.
    m_console->mediaSaveQueue = std::make_unique<SaveQueue>(std::move(target), m_clock);
  }
  void cleanup() {
    // Resetting the console also destroys the queue and the target it owns.
    m_console.reset();
    setCloudServices(nullptr, nullptr);
  }

  void ignored_data() {
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("cloudReady");
    QTest::addRow("a save is running") << true << true;
    QTest::addRow("cloud not ready") << false << false;
  }
  // A save while one is running, or on a console built without cloud, must touch nothing: no
  // validation, no call, no message, no refresh, and the saving flag unchanged.
  void ignored() {
    QFETCH(bool, saving);
    QFETCH(bool, cloudReady);
    if (!cloudReady) {
      // A console built with false needs its own queue, and m_target is repointed so the checks
      // read the new target.
      auto target = std::make_unique<ScriptedSaveTarget>(*m_console);
      m_console = std::make_unique<StudioConsoleState>(false);
      m_target = target.get();
      m_console->mediaSaveQueue = std::make_unique<SaveQueue>(std::move(target), m_clock);
    }
    m_console->mediaSaving = saving;
    fillMovie();
    save();
    QCOMPARE(m_view->validations, 0);
    QVERIFY(m_target->calls.empty());
    QVERIFY(m_view->messages().isEmpty());
    QCOMPARE(m_console->sectionRefreshCounter.value(), 0);
    QCOMPARE(m_console->mediaSaving, saving);
  }

  void stopsBeforeSaving_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("messages");

    QTest::addRow("invalid form") << "invalid" << QStringList();
    QTest::addRow("movie without links") << "movie" << QStringList{movieNeedsLinkText()};
    QTest::addRow("series without episodes") << "series" << QStringList{seriesNeedsEpisodeLinkText()};
    QTest::addRow("series with an unreadable draft")
        << "draft" << QStringList{QStringLiteral("Episode draft contains an invalid row.")};
    QTest::addRow("Telegram link that does not parse") << "telegram"
                                                       << QStringList{QStringLiteral("Paste a valid Telegram post link")};
  }
  // Each setup fails a check before any id is drawn, so the form, the flags, focus and the refresh
  // counter must all stay as they were.
  void stopsBeforeSaving() {
    QFETCH(QString, setup);
    QFETCH(QStringList, messages);

    m_console->title.setText(QStringLiteral("Dune"));
    // invalid keeps a complete movie but has the view report the form invalid; series and draft
    // get a link but no usable episodes; telegram gets a link that is not a post.
    if (setup == u"invalid") {
      fillMovie();
      m_view->formValid = false;
    } else if (setup == u"series" || setup == u"draft") {
      m_console->mediaType = QStringLiteral("series");
      m_console->telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/42"));
      if (setup == u"draft") {
        m_console->episodes.setText(QStringLiteral(R"({"version":2,"episodes":[{"label":"E1","sources":"x"}]})"));
      }
    } else if (setup == u"telegram") {
      m_console->telegramUrl.setText(QStringLiteral("https://example.com/not-a-post"));
    }
    // Taken before the save to prove a stopped save edits nothing in the form.
    const QString before = mediaFormFingerprint(*m_console);

    save();

    QCOMPARE(m_view->messages(), messages);
    QVERIFY(m_target->calls.empty());
    QCOMPARE(m_target->drawn, 0);
    QVERIFY(!m_console->mediaSaving);
    QVERIFY(!m_console->pendingNewMediaId);
    QCOMPARE(m_view->focusClears, 0);
    QCOMPARE(m_console->sectionRefreshCounter.value(), 0);
    QCOMPARE(mediaFormFingerprint(*m_console), before);
  }

  // Pins the two link-required messages by UTF-16 length and by exact UTF-8 bytes, so any change
  // to their text or encoding is caught.
  void burmeseTexts() {
    QCOMPARE(seriesNeedsEpisodeLinkText().size(), 47);
    QCOMPARE(movieNeedsLinkText().size(), 62);
    // Byte for byte, as UTF-8.
    QCOMPARE(seriesNeedsEpisodeLinkText().toUtf8().toHex(),
             QByteArray("53657269657320e180a1e18090e180bde18080e180ba20657069736f6465206c696e6b20e180a1e18094e1808ae180bae180b8e18086e180afe180b6e180b820e1818120e18081e180afe18091e1808ae180b7e180bae18095e180abe1818b"));
    QCOMPARE(movieNeedsLinkText().toUtf8().toHex(),
             QByteArray("4d6f76696520e180a1e18090e180bde18080e180ba2054656c656772616d206c696e6b20e1809ee180ade180afe180b7e18099e1809fe180afe18090e180ba2064697265637420736572766572206c696e6b20e18091e1808ae180b7e180bae18095e180abe1818b"));
  }

  void newItemSaved() {
    fillMovie();
    m_console->genreText.setText(QStringLiteral("Action"));
    save();

    // A new item draws its id once and is sent with create set, and the saving flag was already on
    // when the target ran.
    QCOMPARE(m_target->calls.size(), size_t(1));
    const SaveCall& call = m_target->calls.front();
    QCOMPARE(call.documentId, QStringLiteral("new-1"));
    QVERIFY(call.create);
    QVERIFY(call.savingFlagSet);
    QCOMPARE(call.payload.value("title", ""), "Dune");
    // The link check rewrote the Telegram fields before the payload was built.
    QCOMPARE(call.payload.value("telegramUrl", ""), "https://t.me/velmora_films/42");
    QCOMPARE(call.payload.value("telegramChat", ""), "@velmora_films");
    QCOMPARE(call.payload.value("telegramMessageId", Value()), Value(42));
    QCOMPARE(call.payload.value("updatedByUid", ""), "staff-1");

    // After success the form is reset, the drawn id is cleared, the section list refreshes once
    // and focus is cleared once.
    QCOMPARE(m_view->messages(), QStringList{kSaved});
    QCOMPARE(mediaFormFingerprint(*m_console), kFreshFingerprint);
    QVERIFY(!m_console->pendingNewMediaId);
    QVERIFY(!m_console->mediaSaving);
    QCOMPARE(m_console->sectionRefreshCounter.value(), 1);
    QCOMPARE(m_view->focusClears, 1);
  }

  // A typed episode without a link is not stored; the bar says how many were left out.
  void seriesSaveTellsOfEpisodesLeftOut_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("message");

    const QString linked = kLinkedRow;
    const QString bare2 = kBareRow2;
    const QString bare3 = kBareRow3;
    const auto draft = [](const QStringList& rows) { return draftOf(rows); };
    QTest::addRow("every episode has a link") << draft({linked}) << false << 1 << QStringLiteral("Media saved");
    QTest::addRow("one typed without a link")
        << draft({linked, bare2}) << false << 1 << QStringLiteral("Media saved. 1 episode without a link was left out.");
    QTest::addRow("two typed without a link")
        << draft({linked, bare2, bare3}) << false << 1
        << QStringLiteral("Media saved. 2 episodes without a link were left out.");
    // A stored episode whose links were emptied is kept (with empty lists): nothing is left out.
    QTest::addRow("stored episode with its links removed")
        << draft({linked, kStoredRowWithoutLinks}) << true
        << 2 << QStringLiteral("Media saved");
  }
  void seriesSaveTellsOfEpisodesLeftOut() {
    QFETCH(QString, draft);
    QFETCH(bool, opened);
    QFETCH(int, stored);
    QFETCH(QString, message);

    m_console->title.setText(QStringLiteral("Night Shift"));
    m_console->mediaType = QStringLiteral("series");
    // An opened series whose stored first episode is what the row with originalIndex 0 refers to,
    // so that row is kept though its links are gone.
    if (opened) {
      m_console->mediaEditingId = QStringLiteral("s-1");
      m_console->loadedMediaRecord = Value::object(
          {{"title", "Night Shift"},
           {"episodes", Value::array({Value::object({{"label", "Old"}, {"seasonNumber", 1}, {"url", "https://cdn.example/old.mp4"}})})}});
    }
    m_console->episodes.setText(draft);
    save();

    QCOMPARE(m_target->calls.size(), size_t(1));
    // With linked and bare2 rows, one episode is stored and the message names one left out; with
    // the stored row, both are stored.
    QCOMPARE(int(m_target->calls[0].payload["episodes"].size()), stored);
    QCOMPARE(m_view->messages(), QStringList{message});
  }

  void failureKeepsTheFormAndTheDrawnId() {
    fillMovie();
    // A 409 from the store; its own text is what the bar shows.
    m_target->failures.push_back(errorOf(StudioApiError(QStringLiteral("Title already used."), 409)));
    save();

    QCOMPARE(m_view->messages(), QStringList{QStringLiteral("Title already used.")});
    // The drawn id is kept so a retry creates the same record instead of drawing new-2.
    QCOMPARE(m_console->pendingNewMediaId, std::optional<QString>(QStringLiteral("new-1")));
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));
    QVERIFY(!m_console->mediaSaving);
    // The section refreshes even after a failed save.
    QCOMPARE(m_console->sectionRefreshCounter.value(), 1);

    save();
    QCOMPARE(m_target->calls.size(), size_t(2));
    QCOMPARE(m_target->calls[1].documentId, QStringLiteral("new-1"));
    QVERIFY(m_target->calls[1].create);
    QCOMPARE(m_target->drawn, 1);
    QCOMPARE(m_view->messages().last(), kSaved);
    QCOMPARE(m_console->sectionRefreshCounter.value(), 2);
  }

  // An edit saves under its own id without create and keeps the creator from the loaded record
  // rather than the current user.
  void editKeepsItsId() {
    fillMovie();
    m_console->mediaEditingId = QStringLiteral("m-7");
    m_console->loadedMediaRecord = Value::object({{"title", "Dune"}, {"createdByUid", "someone-else"}});
    save();

    QCOMPARE(m_target->calls.size(), size_t(1));
    QCOMPARE(m_target->calls[0].documentId, QStringLiteral("m-7"));
    QVERIFY(!m_target->calls[0].create);
    QCOMPARE(m_target->calls[0].payload.value("createdByUid", ""), "someone-else");
    QCOMPARE(m_target->drawn, 0);
    // Success on an edit clears the editing id as well, as the form is reset.
    QVERIFY(!m_console->mediaEditingId);  // an unchanged form was reset
  }

  void formChangedDuringTheSaveIsKept() {
    fillMovie();
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> task = saveMedia(*m_console, m_view);
    QVERIFY(m_console->mediaSaving);
    // A poster picked while the save is held makes the form differ from what was sent.
    m_console->posterBase64.setText(QStringLiteral("data:image/jpeg;base64,picked-during-save"));
    gate.open();
    QCoro::waitFor(std::move(task));

    // The save still succeeds, but the changed form is not reset and the drawn id stays for the
    // next save.
    QCOMPARE(m_view->messages(), QStringList{kSaved});
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));
    QCOMPARE(m_console->pendingNewMediaId, std::optional<QString>(QStringLiteral("new-1")));
    QVERIFY(!m_console->mediaSaving);
  }

  void retryAfterTheCallersTimeOutSendsOnce() {
    fillMovie();
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> first = saveMedia(*m_console, m_view);
    // Moving the clock by the whole budget makes the caller give up while the request is still
    // held.
    m_clock->advance(SaveQueue::kBudgetMicroseconds);
    QCoro::waitFor(std::move(first));

    QCOMPARE(m_view->messages(),
             QStringList{QStringLiteral("Save confirmation is taking longer than expected. Your draft is kept. Check your "
                                        "connection and retry; the same record will be used.")});
    QVERIFY(!m_console->mediaSaving);
    // After the time-out the draft and the drawn id are kept, so a retry targets the same record.
    QCOMPARE(m_console->pendingNewMediaId, std::optional<QString>(QStringLiteral("new-1")));
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));

    m_clock->advance(1'000'000);
    QCoro::Task<void> retry = saveMedia(*m_console, m_view);
    QVERIFY(m_console->mediaSaving);
    gate.open();  // the first request lands now
    QCoro::waitFor(std::move(retry));

    // One call in all: the retry of an unchanged form sends nothing new, and the first request
    // landing ends the retry with the success message and a reset form.
    QCOMPARE(m_target->calls.size(), size_t(1));
    QCOMPARE(m_view->messages().last(), kSaved);
    QCOMPARE(mediaFormFingerprint(*m_console), kFreshFingerprint);
  }

  // After a timed-out save, a change of the series status alone is a new form:
  // it is sent, and the stored series ends up with the new status.
  void retryWithOnlyTheStatusChangedSendsTheNewStatus() {
    m_console->mediaType = QStringLiteral("series");
    m_console->title.setText(QStringLiteral("Frontier"));
    m_console->episodes.setText(QStringLiteral("Episode 1 | https://t.me/velmora_films/43"));
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> first = saveMedia(*m_console, m_view);
    m_clock->advance(SaveQueue::kBudgetMicroseconds);
    QCoro::waitFor(std::move(first));
    QVERIFY(!m_console->mediaSaving);
    QCOMPARE(m_target->calls.size(), size_t(1));
    QCOMPARE(m_target->calls[0].payload["seriesStatus"], Value("ongoing"));

    // Only the status differs from the timed-out form, which is enough for the retry to send
    // again.
    m_console->seriesStatus = QStringLiteral("completed");
    m_clock->advance(1'000'000);
    QCoro::Task<void> retry = saveMedia(*m_console, m_view);
    gate.open();
    QCoro::waitFor(std::move(retry));

    QCOMPARE(m_target->calls.size(), size_t(2));
    QCOMPARE(m_target->calls[1].payload["seriesStatus"], Value("completed"));
    // Both sends use the same document id, so the stored series ends with the newer status.
    QCOMPARE(m_target->calls[1].documentId, m_target->calls[0].documentId);
    QCOMPARE(m_view->messages().last(), kSaved);
  }

  // With the view hidden when the save ends, no message is shown, the form is left alone and no
  // refresh happens.
  void consoleClosedDuringTheSave() {
    fillMovie();
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> task = saveMedia(*m_console, m_view);
    m_view->shown = false;
    gate.open();
    QCoro::waitFor(std::move(task));

    QVERIFY(m_view->messages().isEmpty());
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));
    QCOMPARE(m_console->sectionRefreshCounter.value(), 0);
  }

  // A hidden host silences the failure message, yet the saving flag is cleared and the section
  // still refreshes once.
  void hostGoneDuringAFailedSave() {
    fillMovie();
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> task = saveMedia(*m_console, m_view);
    m_view->host->shown = false;
    gate.open(errorOf(cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"), {})));
    QCoro::waitFor(std::move(task));

    QVERIFY(m_view->messages().isEmpty());
    QVERIFY(!m_console->mediaSaving);
    QCOMPARE(m_console->sectionRefreshCounter.value(), 1);
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));
  }

  void buildFailuresEndTheSave_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addRow("stored poster above the decoder's limit")
        << "bomb" << QStringLiteral("The selected poster is not a supported image.");
    QTest::addRow("signed out") << "signedOut" << QStringLiteral("Save failed. Your form has been kept; please try again.");
    QTest::addRow("source that is not playable") << "source" << QString();
  }
  // Each setup fails while the payload is built, before the target is called: a poster too large
  // to decode, no signed-in user, or a watch link containing a space.
  void buildFailuresEndTheSave() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    fillMovie();
    QString poster;
    if (setup == u"bomb") {
      // The image declares 70,000 by 70,000 pixels, which the row name places above the decoder's
      // limit.
      poster = QStringLiteral("data:image/png;base64,") +
               QString::fromLatin1(posterfixtures::pngBomb(QSize(70'000, 70'000)).toBase64());
      m_console->posterBase64.setText(poster);
    } else if (setup == u"signedOut") {
      m_identity.user.reset();
    } else {
      m_console->watchLinks.setText(QStringLiteral("https://cdn.example.com/has space.mp4"));
    }
    save();

    QVERIFY(m_target->calls.empty());
    QCOMPARE(m_view->messages().size(), 1);
    // An empty expected message means only the single-message count is checked.
    if (!message.isEmpty()) {
      QCOMPARE(m_view->messages().first(), message);
    }
    // The poster field keeps its text, including an empty one for setups that set no poster.
    QCOMPARE(m_console->posterBase64.text(), poster);
    QCOMPARE(m_console->title.text(), QStringLiteral("Dune"));
    QVERIFY(!m_console->mediaSaving);
    QCOMPARE(m_console->sectionRefreshCounter.value(), 1);
  }

  void saveButtonRefreshesAtOnceAndAtTheEnd() {
    fillMovie();
    SaveGate gate;
    m_target->gates.push_back(&gate);
    QCoro::Task<void> action = runMediaSaveAction(*m_console, m_view);
    // The first refresh came after the saving flag was set ("Saving...").
    QCOMPARE(m_view->refreshes, 1);
    QVERIFY(m_console->mediaSaving);
    gate.open();
    QCoro::waitFor(std::move(action));
    // The second refresh comes when the action ends and the saving flag is off again.
    QCOMPARE(m_view->refreshes, 2);
    QVERIFY(!m_console->mediaSaving);
  }

  // A save ignored because one is running still refreshes the view twice, at the start and at the
  // end.
  void ignoredSaveStillRefreshes() {
    m_console->mediaSaving = true;
    QCoro::waitFor(runMediaSaveAction(*m_console, m_view));
    QCOMPARE(m_view->refreshes, 2);
  }
};

QTEST_GUILESS_MAIN(TestMediaSaveFlow)
#include "tst_mediasaveflow.moc"
