// Ad saves against the local stack: the studio back-end stand-in writing to
// the Firestore emulator, signed in on the Auth emulator. A scripted server
// stands in for the back-end where it must refuse, fail or stay silent; the
// fallback's merge write then goes to the real emulator.

#include "tst_adsstack.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtTest/QtTest>

#include "admin/adform.h"
#include "admin/listeddocument.h"
#include "cloud/database.h"
#include "cloudservices.h"
#include "firestoreclient.h"
#include "core/awaittask.h"
#include "core/scriptedhttpserver.h"
#include "media_save/holdingproxy.h"
#include "admin_ads/adfixtures.h"
#include "studioclient.h"
#include "studioconsolestate.h"
#include "valuetext.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The one message a refused save leaves on the view. backEndFailureDecidesTheFallback expects
// exactly this list in its 403 rows, where no fallback runs.
const QString kGeneralFailure = QStringLiteral("Save failed. Your form has been kept; please try again.");

// Queries the ads collection for documents whose title equals the given text exactly and waits for
// the result. Tests count the matches to tell one ad from two; each title carries m_admin.stamp,
// so ads from other runs on the same emulator never match.
std::vector<cloud::DocumentSnapshot> adsTitled(cloud::DocumentDatabase* database, const QString& title) {
  return awaitResult(database->getQuery(cloud::Query(QStringLiteral("ads")).whereEqualTo(QStringLiteral("title"), textValue(title))))
      .docs;
}

// Returns the document id that follows the ads prefix in a write's request target, or an empty
// string for any other target. For example, "/api/studio/v1/documents/ads/abc" gives "abc".
QString idOfWrite(const QByteArray& target) {
  const QByteArray prefix = "/api/studio/v1/documents/ads/";
  return target.startsWith(prefix) ? QString::fromUtf8(target.mid(prefix.size())) : QString();
}

// Sets all five ad fields. The image URL is padded with blanks so that tests can check that the
// save trims it; the other three fixed texts are compared back exactly as written.
void fill(StudioConsoleState& console, const QString& title, const QString& subtitle) {
  console.adTitle.setText(title);
  console.adSubtitle.setText(subtitle);
  console.adImageUrl.setText(QStringLiteral(" https://img.example/banner.jpg "));
  console.adImageBase64.setText(QStringLiteral("data:image/jpeg;base64,/9j/4AAQ"));
  console.adActionUrl.setText(QStringLiteral("https://velmora.app/promo"));
}

}  // namespace

// Signs in once for the whole run. m_admin then holds the database, the identity and the stamp
// that every test puts into its titles and paths.
void AdsStackTest::initTestCase() { m_admin = signInStackAdmin(QStringLiteral("ads")); }

// Runs after every test function, including one that failed part-way, so that a scripted server,
// proxy or short time-out set by one test never reaches the next.
void AdsStackTest::cleanup() {
  useStudioBaseUrl(stackStudioBaseUrl());
  setStudioTimeoutScale(1.0);
}

void AdsStackTest::createThenUpdateWithTheBackEndUp() {
  StudioConsoleState console(true);
  const QString title = QStringLiteral("Stack banner %1").arg(m_admin.stamp);
  // The title has two blanks in front and one behind. adsTitled searches for the bare title, so
  // finding exactly one ad proves that the save trimmed it.
  fill(console, QStringLiteral("  ") + title + QStringLiteral(" "), QStringLiteral(" Weekend only "));
  awaitResult(saveAd(console));

  // A successful create empties all five form fields.
  QCOMPARE(adFormTexts(console), (QStringList{"", "", "", "", ""}));
  const auto created = adsTitled(m_admin.database, title);
  QCOMPARE(created.size(), size_t(1));
  const Value& data = created.front().data;
  QCOMPARE(textForm(valueAt(data, "subtitle")), QStringLiteral("Weekend only"));
  QCOMPARE(textForm(valueAt(data, "imageUrl")), QStringLiteral("https://img.example/banner.jpg"));
  QCOMPARE(textForm(valueAt(data, "imageBase64")), QStringLiteral("data:image/jpeg;base64,/9j/4AAQ"));
  QCOMPARE(textForm(valueAt(data, "actionUrl")), QStringLiteral("https://velmora.app/promo"));
  QVERIFY(valueAt(data, "createdAt").is_string());
  // A new ad gets createdAt equal to updatedAt; both are stored as strings.
  QCOMPARE(valueAt(data, "createdAt"), valueAt(data, "updatedAt"));
  // Seven fields are stored: the five form fields plus createdAt and updatedAt, and nothing more.
  QCOMPARE(data.size(), size_t(7));

  // Opening a listed ad puts the form into edit mode under that document's id, which the next save
  // updates in place.
  openAdForEditing(console, created.front());
  QCOMPARE(console.editedAdId, std::optional<QString>(created.front().id));
  console.adSubtitle.setText(QStringLiteral("All week"));
  console.adImageBase64.clear();  // "Clear image"
  // The check at the end compares the updatedAt strings, so this polls until the millisecond clock
  // has moved. Otherwise an update in the same millisecond could store an equal updatedAt and fail
  // that check.
  const qint64 createdBy = QDateTime::currentMSecsSinceEpoch();
  QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > createdBy);  // a later updatedAt
  awaitResult(saveAd(console));

  // Once the update has been saved, the form leaves edit mode.
  QVERIFY(!console.editedAdId);
  const cloud::DocumentSnapshot updated = awaitResult(m_admin.database->getDocument(created.front().path));
  QCOMPARE(textForm(valueAt(updated.data, "subtitle")), QStringLiteral("All week"));
  // The cleared image field is read back as an empty text.
  QCOMPARE(textForm(valueAt(updated.data, "imageBase64")), QString());
  QCOMPARE(valueAt(updated.data, "createdAt"), valueAt(data, "createdAt"));  // left in place
  QVERIFY(textForm(valueAt(updated.data, "updatedAt")) > textForm(valueAt(data, "updatedAt")));
}

// Each row gives the scripted back-end's status, whether an existing ad is being edited, and
// whether the ad should end up in the database. 503 and no answer lead to the fallback's direct
// write; 403 is a refusal and writes nothing.
void AdsStackTest::backEndFailureDecidesTheFallback_data() {
  QTest::addColumn<int>("status");  // 0: no answer within the write's time-out
  QTest::addColumn<bool>("editing");
  QTest::addColumn<bool>("written");
  QTest::addRow("503, new ad: the fallback writes it once") << 503 << false << true;
  QTest::addRow("503, edit: merged, createdAt kept") << 503 << true << true;
  QTest::addRow("no answer, new ad: fallback") << 0 << false << true;
  QTest::addRow("403, new ad: refused, no fallback") << 403 << false << false;
  QTest::addRow("403, edit: refused, no fallback") << 403 << true << false;
}
void AdsStackTest::backEndFailureDecidesTheFallback() {
  QFETCH(int, status);
  QFETCH(bool, editing);
  QFETCH(bool, written);
  // The scripted server replaces the back-end here, so only the fallback's merge write can reach
  // the real emulator.
  ScriptedHttpServer server;
  if (status == 0) {
    server.setDefaultReply(ScriptedReply::silent());
    setStudioTimeoutScale(0.01);  // the 12 s write time-out in 120 ms
  } else {
    // Every request gets this status with a small JSON body.
    server.setDefaultReply(ScriptedReply::json(status, R"({"detail":"scripted"})"));
  }
  useStudioBaseUrl(server.baseUrl());

  StudioConsoleState console(true);
  auto view = std::make_shared<FakeAdFormView>();
  const QString title = QStringLiteral("Stack ad %1 %2 %3").arg(status).arg(editing).arg(m_admin.stamp);
  // The stored ad has an extra field that the form never sends. After a merge, that field and the
  // stored createdAt must both remain.
  const Value earlier = {{"title", "Old title"}, {"extra", "kept by the merge"},
                         {"createdAt", "2026-01-02T03:04:05.000Z"}, {"updatedAt", "2026-01-02T03:04:05.000Z"}};
  QString editedId;
  if (editing) {
    // The status and the stamp in the id keep the 503 and 403 edit rows apart from each other and
    // from earlier runs.
    editedId = QStringLiteral("edited-%1-%2").arg(status).arg(m_admin.stamp);
    awaitResult(m_admin.database->setDocument(QStringLiteral("ads/") + editedId, earlier));
    openAdForEditing(console, awaitResult(m_admin.database->getDocument(QStringLiteral("ads/") + editedId)));
  }
  fill(console, title, QStringLiteral("Sub"));
  awaitResult(runAdSaveAction(console, view));

  // The scripted back-end sees exactly one request in every row: a 503 or a silent back-end is not
  // retried.
  QCOMPARE(server.requestCount(), 1);
  const RecordedRequest request = server.lastRequest();
  // For a new ad, the id is read from the back-end request. The checks below read "ads/" plus that
  // id, so the fallback writes under the same id that was sent to the back-end.
  const QString id = idOfWrite(request.target);
  if (editing) QCOMPARE(id, editedId);
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  // The back-end body asks for a merge and sends createdAt only for a new ad, which leaves an
  // edited ad's stored createdAt in place.
  QCOMPARE(body.value("merge").toBool(false), true);
  QCOMPARE(body.value("fields").toObject().contains("createdAt"), !editing);
  // The view is refreshed twice in every row, whether the save was written or refused.
  QCOMPARE(view->refreshes, 2);

  const cloud::DocumentSnapshot stored = awaitResult(m_admin.database->getDocument(QStringLiteral("ads/") + id));
  if (written) {
    // A fallback that succeeded shows no message, even though the back-end failed.
    QVERIFY(view->messages().isEmpty());
    QVERIFY(stored.exists);
    QCOMPARE(textForm(valueAt(stored.data, "title")), title);
    QCOMPARE(textForm(valueAt(stored.data, "imageUrl")), QStringLiteral("https://img.example/banner.jpg"));
    if (editing) {
      QCOMPARE(textForm(valueAt(stored.data, "extra")), QStringLiteral("kept by the merge"));
      QCOMPARE(textForm(valueAt(stored.data, "createdAt")), QStringLiteral("2026-01-02T03:04:05.000Z"));
    } else {
      QCOMPARE(valueAt(stored.data, "createdAt"), valueAt(stored.data, "updatedAt"));
    }
    QCOMPARE(adFormTexts(console), (QStringList{"", "", "", "", ""}));
    QVERIFY(!console.editedAdId);
  } else {
    QCOMPARE(view->messages(), QStringList{kGeneralFailure});
    if (editing) {
      QCOMPARE(textForm(valueAt(stored.data, "title")), QStringLiteral("Old title"));
      QCOMPARE(console.editedAdId, std::optional<QString>(editedId));
    } else {
      // The id proposed for the new ad holds no document.
      QVERIFY(!stored.exists);
    }
    QCOMPARE(console.adTitle.text(), title);
  }
}

void AdsStackTest::secondCreateWhileTheFirstRunsWritesNothingMore() {
  const QUrl studio(stackStudioBaseUrl());
  // The proxy forwards requests to the stack's back-end but holds them until release(). The studio
  // client is pointed at the proxy's loopback port, with the back-end's path appended.
  HoldingProxy proxy(studio.host(), quint16(studio.port(80)));
  useStudioBaseUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.port()).arg(studio.path()));
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeAdFormView>();
  const QString title = QStringLiteral("Stack double press %1").arg(m_admin.stamp);
  fill(console, title, QStringLiteral("Once"));

  // The first save is started but not awaited. Polling the proxy confirms that its request is out
  // and held before the second press.
  QCoro::Task<void> first = runAdSaveAction(console, view);
  QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 10000);
  // The second press must end within 2000 ms while the first save is still held.
  const auto second = awaitTask(runAdSaveAction(console, view), 2000);
  QVERIFY2(second.ok(), qPrintable(second.describe()));  // returns at once, nothing sent
  // Waits 200 ms so that a late second request would have time to reach the proxy before the count
  // is checked.
  QTest::qWait(200);
  QCOMPARE(proxy.requests().size(), 1);
  proxy.release();
  awaitResult(std::move(first));

  // After the release there is still only one request and one stored ad.
  QCOMPARE(proxy.requests().size(), 1);
  QCOMPARE(adsTitled(m_admin.database, title).size(), size_t(1));
  QVERIFY(view->messages().isEmpty());
  QCOMPARE(adFormTexts(console), (QStringList{"", "", "", "", ""}));

  // Once that save has ended, the same texts again are a new ad.
  fill(console, title, QStringLiteral("Once"));
  awaitResult(runAdSaveAction(console, view));
  // Two ads now carry the same title: the first save and this new one.
  QCOMPARE(adsTitled(m_admin.database, title).size(), size_t(2));
}

void AdsStackTest::formTypedDuringTheSaveIsKept() {
  const QUrl studio(stackStudioBaseUrl());
  HoldingProxy proxy(studio.host(), quint16(studio.port(80)));
  useStudioBaseUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.port()).arg(studio.path()));
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeAdFormView>();
  const QString title = QStringLiteral("Stack typed meanwhile %1").arg(m_admin.stamp);
  fill(console, title, QStringLiteral("First"));

  // The subtitle is changed after the request has gone out but before it is answered.
  QCoro::Task<void> save = runAdSaveAction(console, view);
  QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 10000);
  console.adSubtitle.setText(QStringLiteral("Second"));
  proxy.release();
  awaitResult(std::move(save));

  const auto stored = adsTitled(m_admin.database, title);
  QCOMPARE(stored.size(), size_t(1));
  // The stored ad has the texts that were sent, not the ones typed during the save.
  QCOMPARE(textForm(valueAt(stored.front().data, "subtitle")), QStringLiteral("First"));
  // Because the form now differs from what was saved, it is not emptied after the save.
  QCOMPARE(console.adTitle.text(), title);
  QCOMPARE(console.adSubtitle.text(), QStringLiteral("Second"));

  // The changed draft is another ad: pressing "Create ad" again writes it.
  awaitResult(runAdSaveAction(console, view));
  QCOMPARE(adsTitled(m_admin.database, title).size(), size_t(2));
  QCOMPARE(console.adTitle.text(), QString());
}

void AdsStackTest::createPressedAgainAfterAFailedSaveWritesTheSameAd() {
  const QUrl studio(stackStudioBaseUrl());
  HoldingProxy proxy(studio.host(), quint16(studio.port(80)));
  useStudioBaseUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.port()).arg(studio.path()));
  // With this scale, the back-end write gives up while the proxy still holds it, so the save goes
  // on to its fallback.
  setStudioTimeoutScale(0.01);  // the write's 12 s in 120 ms
  // The back-end holds the write past its time-out, and the direct write of
  // the fallback cannot reach the database: the save fails, yet the held
  // write lands afterwards.
  cloud::FirestoreClient unreachable(QStringLiteral("demo-velmora"),
                                     QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()), {});
  // The fallback's direct write goes to a client on a closed loopback port and fails. The real
  // database is restored before any check, so a failing comparison cannot leave the unreachable
  // client in place.
  setCloudServices(m_admin.identity, &unreachable);
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeAdFormView>();
  const QString title = QStringLiteral("Stack retried create %1").arg(m_admin.stamp);
  fill(console, title, QStringLiteral("Once"));
  awaitResult(runAdSaveAction(console, view));
  setCloudServices(m_admin.identity, m_admin.database);
  // The message for this case differs from the general refusal in kGeneralFailure.
  QCOMPARE(view->messages(),
           QStringList{QStringLiteral("Save failed. Check your connection and try again; your form has been kept.")});
  QCOMPARE(console.adTitle.text(), title);
  QCOMPARE(proxy.requests().size(), 1);
  // The id of the held create, which is released next and lands late.
  const QString firstId = idOfWrite(proxy.requests().first().path);
  proxy.release();
  // After the release, the held write reaches the database; this polls for up to 10 s until it
  // appears.
  QTRY_COMPARE_WITH_TIMEOUT(adsTitled(m_admin.database, title).size(), size_t(1), 10000);

  // Pressed again with the same form: the same ad, not a second one.
  setStudioTimeoutScale(1.0);
  awaitResult(runAdSaveAction(console, view));
  // The retry writes to the same id as the failed create. The form kept that id because the create
  // was never confirmed, so the retry overwrites the late write instead of adding a second ad.
  QCOMPARE(proxy.requests().size(), 2);
  QCOMPARE(idOfWrite(proxy.requests().at(1).path), firstId);
  const auto stored = adsTitled(m_admin.database, title);
  QCOMPARE(stored.size(), size_t(1));
  QCOMPARE(stored.front().id, firstId);
  // The success adds no message; only the earlier failure's message is there.
  QCOMPARE(view->messages().size(), 1);
  QCOMPARE(adFormTexts(console), (QStringList{"", "", "", "", ""}));

  // Confirmed: the same texts typed again are another ad.
  fill(console, title, QStringLiteral("Once"));
  // After a confirmed create, the same texts get a new id and form a second ad.
  awaitResult(runAdSaveAction(console, view));
  QCOMPARE(adsTitled(m_admin.database, title).size(), size_t(2));
}

void AdsStackTest::updateOfAnAdDeletedMeanwhileWritesNothing() {
  const QString path = QStringLiteral("ads/deleted-meanwhile-%1").arg(m_admin.stamp);
  const QString title = QStringLiteral("Opened %1").arg(m_admin.stamp);
  // Stores an ad that the form will open for editing.
  awaitResult(m_admin.database->setDocument(path, Value{{"title", title.toStdString()},
                                                        {"createdAt", "2026-01-02T03:04:05.000Z"},
                                                        {"updatedAt", "2026-01-02T03:04:05.000Z"}}));
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeAdFormView>();
  openAdForEditing(console, awaitResult(m_admin.database->getDocument(path)));
  console.adSubtitle.setText(QStringLiteral("Typed while another administrator deleted it"));
  // Another administrator deletes the ad.
  awaitResult(m_admin.database->deleteDocument(path));

  awaitResult(runAdSaveAction(console, view));
  // The update must not create the document again under its old path.
  QVERIFY(!awaitResult(m_admin.database->getDocument(path)).exists);
  QCOMPARE(view->messages(), QStringList{QStringLiteral(
                                 "This ad was deleted meanwhile, so it was not saved. Its texts stay in the form: "
                                 "\"Create ad\" adds it again.")});
  // The form leaves edit mode, but its title and subtitle stay as they were.
  QVERIFY(!console.editedAdId);  // back to a new ad, the texts kept
  QCOMPARE(console.adTitle.text(), title);
  QCOMPARE(console.adSubtitle.text(), QStringLiteral("Typed while another administrator deleted it"));
  // The view is refreshed twice here as well, although nothing was written.
  QCOMPARE(view->refreshes, 2);

  // "Create ad" now adds it as a new ad, listed by its createdAt.
  awaitResult(runAdSaveAction(console, view));
  const auto created = adsTitled(m_admin.database, title);
  QCOMPARE(created.size(), size_t(1));
  // The re-added ad gets a new path, not the deleted one.
  QVERIFY(created.front().path != path);
  QCOMPARE(valueAt(created.front().data, "createdAt"), valueAt(created.front().data, "updatedAt"));
  // Removes the ad so that later runs on the same emulator start without it.
  awaitResult(m_admin.database->deleteDocument(created.front().path));
}

// Two administrators open the same ad; B saves a new title; A, who opened
// it earlier, saves a new subtitle: nothing is written, A is told, and A's
// form stays in edit mode; "Update ad" again then writes A's texts.
void AdsStackTest::updateAfterAnotherAdministratorsSaveWritesNothing() {
  const QString path = QStringLiteral("ads/changed-meanwhile-%1").arg(m_admin.stamp);
  const QString title = QStringLiteral("Opened %1").arg(m_admin.stamp);
  awaitResult(m_admin.database->setDocument(path, Value{{"title", title.toStdString()},
                                                        {"createdAt", "2026-01-02T03:04:05.000Z"},
                                                        {"updatedAt", "2026-01-02T03:04:05.000Z"}}));
  StudioConsoleState a(true);
  StudioConsoleState b(true);
  auto aView = std::make_shared<FakeAdFormView>();
  auto bView = std::make_shared<FakeAdFormView>();
  // Both forms open the same stored version of the ad.
  openAdForEditing(a, awaitResult(m_admin.database->getDocument(path)));
  openAdForEditing(b, awaitResult(m_admin.database->getDocument(path)));
  b.adTitle.setText(title + QStringLiteral(" by B"));
  // B's save changes the stored ad after A opened it.
  awaitResult(runAdSaveAction(b, bView));
  QVERIFY(bView->messages().isEmpty());

  a.adSubtitle.setText(QStringLiteral("A's subtitle"));
  // A's save finds that the ad changed after A opened it and writes nothing.
  awaitResult(runAdSaveAction(a, aView));
  QCOMPARE(aView->messages(), QStringList{QStringLiteral(
                                  "This ad was changed meanwhile, so it was not saved. Its texts stay in the form: "
                                  "\"Update ad\" saves them over that change.")});
  Value stored = awaitResult(m_admin.database->getDocument(path)).data;
  QCOMPARE(textForm(valueAt(stored, "title")), title + QStringLiteral(" by B"));
  // The stored ad has B's title and no subtitle: nothing from A was written.
  QCOMPARE(textForm(valueAt(stored, "subtitle")), QString());
  // path.mid(4) drops "ads/" to give the document id, so A is still in edit mode for that ad.
  QCOMPARE(a.editedAdId, std::optional<QString>(path.mid(4)));
  // A's title field still holds the title A opened, not B's.
  QCOMPARE(a.adTitle.text(), title);
  QCOMPARE(a.adSubtitle.text(), QStringLiteral("A's subtitle"));

  // The second press writes A's texts over B's change, so the title goes back to A's form title.
  awaitResult(runAdSaveAction(a, aView));
  // This success adds no message to A's view.
  QCOMPARE(aView->messages().size(), 1);
  stored = awaitResult(m_admin.database->getDocument(path)).data;
  QCOMPARE(textForm(valueAt(stored, "title")), title);
  QCOMPARE(textForm(valueAt(stored, "subtitle")), QStringLiteral("A's subtitle"));
  QVERIFY(!a.editedAdId);
  awaitResult(m_admin.database->deleteDocument(path));
}

void AdsStackTest::deleteRemovesTheListedAd() {
  const QString path = QStringLiteral("ads/delete-%1").arg(m_admin.stamp);
  awaitResult(m_admin.database->setDocument(path, Value{{"title", "To delete"}}));
  const cloud::DocumentSnapshot listed = awaitResult(m_admin.database->getDocument(path));
  auto view = std::make_shared<FakeConsoleView>();
  // Deletes the ad through the console action, starting from its listed snapshot.
  awaitResult(runAdDeleteAction(listed, view));
  // A successful delete shows no message.
  QVERIFY(view->messages().isEmpty());
  QVERIFY(!awaitResult(m_admin.database->getDocument(path)).exists);
}

// The tests use no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(AdsStackTest)
