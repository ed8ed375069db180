// The media save road end to end against the local stack: the studio
// back-end stand-in writing to the Firestore emulator, signed in on the Auth
// emulator. The caller's time-out is made on demand by a relay that holds the
// first request until the retry is waiting.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "app/core/cloudservices.h"
#include "app/core/httpclient.h"
#include "app/core/savequeue.h"
#include "app/core/settings.h"
#include "app/core/studioclient.h"
#include "app/core/studioconsolestate.h"
#include "app/core/valuetext.h"
#include "app/media/mediadocument.h"
#include "app/media/mediasave.h"
#include "app/media/mediasavetarget.h"
#include "cloud/core.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "media_save/fakesaveclock.h"
#include "media_save/holdingproxy.h"
#include "poster/fakeconsoleview.h"

using namespace velmora;

namespace {

// Runs media saves end to end against local emulators: accounts and sign-in go to the Auth
// emulator, documents to the Firestore emulator, and saves to the studio API taken from settings.
// initTestCase creates a fresh account with an admin claim, signs it in, and registers the
// identity and database clients through setCloudServices, which saveMedia and fetchMediaItem then
// use. Each test builds a StudioConsoleState and a FakeMediaSaveView, calls saveMedia, then checks
// the view's messages and the stored documents, which mediaTitled finds by title. m_stamp keeps
// titles and emails unique per run, and every id that is written goes into m_written so
// cleanupTestCase can delete it. The retry test sends studio calls through a HoldingProxy and
// moves SaveQueue's time with a FakeSaveClock, so a time-out happens exactly when the test asks
// for it.
QString envOr(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// Sends one request with a 10-second limit and blocks until it returns. Any status other than 200
// ends the whole run through qFatal. Otherwise the body is parsed as a JSON object, which is empty
// if the body is not a JSON object.
QJsonObject postJson(const QString& url, const QJsonObject& body, const QByteArray& bearer = {}) {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(url);
  request.headers = {{"Content-Type", "application/json"}};
  if (!bearer.isEmpty()) {
    // The Authorization header is added only when a bearer is given.
    request.headers.push_back({"Authorization", "Bearer " + bearer});
  }
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  request.timeout = std::chrono::milliseconds(10000);
  const HttpResponse response = QCoro::waitFor(HttpClient::sendOnce(request));
  if (response.status != 200) {
    qFatal("%s answered %d: %s", qPrintable(url), response.status, response.body.constData());
  }
  return QJsonDocument::fromJson(response.body).object();
}

// These are the exact texts the view must show. kTimeoutText is shown when SaveQueue's time budget
// runs out before the save is confirmed.
const QString kSaved = QStringLiteral("Media saved");
const QString kTimeoutText = QStringLiteral(
    "Save confirmation is taking longer than expected. Your draft is kept. Check your connection and retry; the same "
    "record will be used.");

}  // namespace

class TestMediaSaveStack : public QObject {
  Q_OBJECT

private:
  // Both pointers stay null until initTestCase sets them; the tests rely on that having succeeded.
  cloud::IdentityClient* m_identity = nullptr;
  cloud::DocumentDatabase* m_database = nullptr;
  QString m_stamp;
  // Document ids written during the run, deleted in cleanupTestCase.
  QStringList m_written;

  // Saves a new movie of `title` with one watch link through `console`; its
  // document id, or empty when it was not stored exactly once.
  QString createMovie(StudioConsoleState& console, const std::shared_ptr<FakeMediaSaveView>& view,
                      const QString& title) {
    console.title.setText(title);
    console.watchLinks.setText(QStringLiteral("https://cdn.example.com/%1.mp4").arg(QString(title).replace(u' ', u'-')));
    QCoro::waitFor(saveMedia(console, view));
    const auto created = mediaTitled(title);
    // If there are no matches or more than one, an empty id is returned and nothing is recorded
    // for cleanup.
    if (created.size() != 1) return {};
    m_written.append(created.front().id);
    return created.front().id;
  }

  std::vector<cloud::DocumentSnapshot> mediaTitled(const QString& title) {
    // An equality query on title; it finds only this run's document because every title carries
    // m_stamp.
    return QCoro::waitFor(m_database->getQuery(cloud::Query(QStringLiteral("media")).whereEqualTo(QStringLiteral("title"), textValue(title)))).docs;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString authHost = envOr("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    // Current milliseconds followed by a random number from 0 to 999.
    m_stamp = QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(QRandomGenerator::global()->bounded(1000));

    // An administrator of its own: a new account with the admin claim.
    const QString email = QStringLiteral("media-save-%1@velmora.test").arg(m_stamp);
    // A random 64-bit number in base 36, followed by a suffix that adds an upper-case letter, a
    // lower-case letter, a digit and a symbol.
    const QString password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Aa1!");
    const QJsonObject created =
        postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any").arg(authHost),
                 {{"email", email}, {"password", password}, {"returnSecureToken", true}});
    const QString projectId = settings().cloudAppOptions.projectId;
    // Sets the admin custom claim on the new account's localId. The call is sent with the bearer
    // "owner" so the emulator treats it as privileged.
    postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update").arg(authHost, projectId),
             {{"localId", created.value("localId").toString()}, {"customAttributes", R"({"admin":true})"}}, "owner");

    cloud::CloudApp* app = QCoro::waitFor(
        cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), settings().cloudAppOptions));
    QVERIFY(app);
    m_identity = cloud::authService().identityFor(app);
    m_database = cloud::firestoreService().databaseFor(app);
    QVERIFY(m_identity && m_database);
    const cloud::UserPtr user = QCoro::waitFor(m_identity->signInWithEmailAndPassword(email, password));
    QVERIFY(user);
    // Passing false means no forced refresh. The token must still carry admin true, which confirms
    // the claim set before sign-in is in effect.
    const cloud::IdTokenResult token = QCoro::waitFor(user->getIdTokenResult(false));
    QCOMPARE(token.claims.value("admin", false), true);
    setCloudServices(m_identity, m_database);
  }

  void cleanupTestCase() {
    // Each delete failure is swallowed so that one missing or failed document does not stop the
    // rest from being cleaned up.
    for (const QString& id : m_written) {
      try {
        QCoro::waitFor(m_database->deleteDocument(QStringLiteral("media/") + id));
      } catch (...) {
      }
    }
    setCloudServices(nullptr, nullptr);
  }

  void newItemSavedTwiceAfterACallerTimeOutWritesOneDocument() {
    const QUrl studio(settings().studioApiBaseUrl);
    // The proxy listens locally and forwards to the studio host. If the studio URL has no port, 80
    // is used.
    HoldingProxy proxy(studio.host(), quint16(studio.port(80)));
    StudioConsoleState console(true);
    auto clock = std::make_shared<FakeSaveClock>();
    // The target aims at the proxy's port but keeps the studio path, so the path the proxy records
    // equals the studio path plus /media/<id>.
    auto target = std::make_unique<MediaSaveTarget>(
        m_database, m_identity, std::make_unique<HttpClient>(),
        QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.port()).arg(studio.path()));
    // With the fake clock, the queue sees time pass only when advance is called.
    console.mediaSaveQueue = std::make_unique<SaveQueue>(std::move(target), clock);
    auto view = std::make_shared<FakeMediaSaveView>();
    const QString title = QStringLiteral("Stack retry %1").arg(m_stamp);
    console.title.setText(title);
    console.telegramUrl.setText(QStringLiteral("https://t.me/velmora_films/901"));

    // The first save is started but not awaited, so its request can sit in the proxy.
    QCoro::Task<void> first = saveMedia(console, view);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 10000);
    // Advancing by the whole budget makes the first save give up waiting and report the time-out
    // while its request is still held.
    clock->advance(SaveQueue::kBudgetMicroseconds);
    QCoro::waitFor(std::move(first));
    QCOMPARE(view->messages(), QStringList{kTimeoutText});
    // The pending id is kept for the retry and recorded for cleanup now, because the held request
    // may still write that document.
    QVERIFY(console.pendingNewMediaId);
    const QString id = *console.pendingNewMediaId;
    m_written.append(id);
    QCOMPARE(console.title.text(), title);
    QVERIFY(mediaTitled(title).empty());  // still held: nothing written yet

    QCoro::Task<void> retry = saveMedia(console, view);
    // The 300 ms wait lets the retry run. The count still being one shows the retry queues behind
    // the held save instead of sending a second request.
    QTest::qWait(300);
    QCOMPARE(proxy.requests().size(), 1);  // the retry waits for the running save
    // Releasing the held request lets the original PUT reach the back-end; the retry then
    // completes with kSaved.
    proxy.release();
    QCoro::waitFor(std::move(retry));

    QCOMPARE(view->messages(), (QStringList{kTimeoutText, kSaved}));
    QCOMPARE(proxy.requests().size(), 1);
    const HoldingProxy::Request& sent = proxy.requests().first();
    QCOMPARE(sent.method, QByteArray("PUT"));
    QCOMPARE(sent.path, (studio.path() + QStringLiteral("/media/") + id).toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    QCOMPARE(body.value("create").toBool(), true);
    // The single request is a create of the pending id, and its payload carries no updatedAt
    // field.
    QVERIFY(!body.value("payload").toObject().contains("updatedAt"));

    const auto stored = mediaTitled(title);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().id, id);
    QCOMPARE(stored.front().data.value("telegramChat", ""), "@velmora_films");
    QVERIFY(!console.pendingNewMediaId);  // the unchanged form was reset
  }

  // A saved movie is reloaded into the form, renamed and saved again. The document under the old
  // title is gone, the new title keeps the same id, and mediaEditingId is cleared after the save.
  void editKeepsItsId() {
    StudioConsoleState console(true);
    auto view = std::make_shared<FakeMediaSaveView>();
    const QString title = QStringLiteral("Stack edit %1").arg(m_stamp);
    const QString id = createMovie(console, view, title);
    QCOMPARE(view->messages(), QStringList{kSaved});
    QVERIFY(!id.isEmpty());

    const Value record = QCoro::waitFor(fetchMediaItem(id));
    fillMediaForm(console, id, record);
    QCOMPARE(console.mediaEditingId, std::optional<QString>(id));
    const QString renamed = title + QStringLiteral(" (director's cut)");
    console.title.setText(renamed);
    QCoro::waitFor(saveMedia(console, view));

    QCOMPARE(view->messages(), (QStringList{kSaved, kSaved}));
    QVERIFY(mediaTitled(title).empty());
    const auto edited = mediaTitled(renamed);
    QCOMPARE(edited.size(), size_t(1));
    QCOMPARE(edited.front().id, id);
    QVERIFY(!console.mediaEditingId);
  }

  // Two operators open the same item; B saves a new title; A, who opened it
  // earlier, saves a description: A's save writes nothing and says so, the
  // form kept; A's second save then writes A's form knowingly.
  void editAfterAnotherOperatorsSaveRefusesKeepingTheForm() {
    StudioConsoleState a(true);
    auto aView = std::make_shared<FakeMediaSaveView>();
    const QString title = QStringLiteral("Stack race %1").arg(m_stamp);
    const QString id = createMovie(a, aView, title);
    QVERIFY(!id.isEmpty());

    // A's form is filled from a fetch made before B's save, so A holds the older version of the
    // record.
    fillMediaForm(a, id, QCoro::waitFor(fetchMediaItem(id)));
    StudioConsoleState b(true);
    auto bView = std::make_shared<FakeMediaSaveView>();
    fillMediaForm(b, id, QCoro::waitFor(fetchMediaItem(id)));
    const QString bTitle = title + QStringLiteral(" (B's title)");
    b.title.setText(bTitle);
    QCoro::waitFor(saveMedia(b, bView));
    QCOMPARE(bView->messages(), QStringList{kSaved});

    a.description.setText(QStringLiteral("A's description"));
    QCoro::waitFor(saveMedia(a, aView));
    // A's refused save writes nothing: the stored document still has B's title and an empty
    // description.
    QCOMPARE(aView->messages().last(),
             QStringLiteral("This media item was changed meanwhile, so it was not saved. Your form has been kept: "
                            "\"Update media\" saves it over that change."));
    const Value stored = QCoro::waitFor(m_database->getDocument(QStringLiteral("media/") + id)).data;
    QCOMPARE(textForm(valueAt(stored, "title")), bTitle);
    QCOMPARE(textForm(valueAt(stored, "description")), QString());
    QCOMPARE(a.mediaEditingId, std::optional<QString>(id));
    // A's form is kept as typed, with the old title and A's description; it is not refreshed from
    // the store.
    QCOMPARE(a.title.text(), title);
    QCOMPARE(a.description.text(), QStringLiteral("A's description"));
    // The saving flag is cleared even though the save was refused.
    QVERIFY(!a.mediaSaving);

    // Saved again: A's form, over B's change, as A was told.
    QCoro::waitFor(saveMedia(a, aView));
    QCOMPARE(aView->messages().last(), kSaved);
    const Value again = QCoro::waitFor(m_database->getDocument(QStringLiteral("media/") + id)).data;
    QCOMPARE(textForm(valueAt(again, "description")), QStringLiteral("A's description"));
    QCOMPARE(textForm(valueAt(again, "title")), title);

    // A form kept after its own save (typed during it) is not refused by
    // that save: its next save writes.
    fillMediaForm(a, id, QCoro::waitFor(fetchMediaItem(id)));
    a.quality.setText(QStringLiteral("720p"));
    QCoro::Task<void> saving = saveMedia(a, aView);
    // Because the form changed during the save, it no longer matches what was written, so it is
    // not reset and mediaEditingId stays set. The next save writes 4K without being refused.
    a.quality.setText(QStringLiteral("4K"));  // typed while the save runs
    QCoro::waitFor(std::move(saving));
    QCOMPARE(aView->messages().last(), kSaved);
    QCOMPARE(a.mediaEditingId, std::optional<QString>(id));
    QCoro::waitFor(saveMedia(a, aView));
    QCOMPARE(aView->messages().last(), kSaved);
    QCOMPARE(textForm(valueAt(QCoro::waitFor(m_database->getDocument(QStringLiteral("media/") + id)).data, "quality")),
             QStringLiteral("4K"));
  }

  void editOfADeletedItemKeepsTheForm() {
    StudioConsoleState console(true);
    auto view = std::make_shared<FakeMediaSaveView>();
    const QString id = QStringLiteral("gone-%1").arg(m_stamp);
    // The form edits an id that was never created, with an empty object as the loaded record.
    console.mediaEditingId = id;
    console.loadedMediaRecord = Value::object();
    console.title.setText(QStringLiteral("Gone %1").arg(m_stamp));
    console.watchLinks.setText(QStringLiteral("https://cdn.example.com/gone.mp4"));
    QCoro::waitFor(saveMedia(console, view));

    // The back-end refuses an edit of a missing item with its own detail text.
    QCOMPARE(view->messages(), QStringList{QStringLiteral("This media item no longer exists.")});
    QCOMPARE(console.mediaEditingId, std::optional<QString>(id));
    QVERIFY(!console.mediaSaving);
    // The form and its editing id are kept, the saving flag is cleared, and no document was
    // created under that id.
    QVERIFY(!QCoro::waitFor(m_database->getDocument(QStringLiteral("media/") + id)).exists);
  }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestMediaSaveStack)
#include "tst_mediasavestack.moc"
