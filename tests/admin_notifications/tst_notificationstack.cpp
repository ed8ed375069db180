// Publishing notifications against the local stack: the studio back-end
// stand-in writing to the Firestore emulator, signed in on the Auth emulator.
// A scripted server stands in for the back-end where it must refuse, fail or
// stay silent on demand; the fallback then writes to the real emulator.

#include "tst_notificationstack.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

#include "admin/notificationpublish.h"
#include "admin/notificationsavetarget.h"
#include "cloud/database.h"
#include "core/awaittask.h"
#include "core/fakesaveclock.h"
#include "core/scriptedhttpserver.h"
#include "media_save/holdingproxy.h"
#include "poster/fakeconsoleview.h"
#include "savequeue.h"
#include "studioclient.h"
#include "studioconsolestate.h"
#include "valuetext.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The exact texts the view must show: success, a refused or failed save, and the time-out text
// that promises the same record on retry.
const QString kPublished = QStringLiteral("Notification published");
const QString kGeneralFailure = QStringLiteral("Save failed. Your form has been kept; please try again.");
const QString kTimeoutText = QStringLiteral(
    "Save confirmation is taking longer than expected. Your draft is kept. Check your connection and retry; the same "
    "record will be used.");

// Queries the notifications collection for an exact title and waits for the result; each test puts
// m_admin.stamp in its title so only its own documents match.
std::vector<cloud::DocumentSnapshot> notificationsTitled(cloud::DocumentDatabase* database, const QString& title) {
  return awaitResult(database->getQuery(
                         cloud::Query(QStringLiteral("notifications")).whereEqualTo(QStringLiteral("title"), textValue(title))))
      .docs;
}

// A document's fields in key order, whatever order the emulator keeps.
std::string sortedJson(const Value& value) { return nlohmann::json::parse(compactJson(value).toStdString()).dump(); }

// The document id of a mirrored notification write as the back-end saw it.
QString idOfWrite(const RecordedRequest& request) {
  // For example the target /api/studio/v1/documents/notifications/abc gives abc; any other path
  // gives an empty string.
  const QByteArray prefix = "/api/studio/v1/documents/notifications/";
  return request.target.startsWith(prefix) ? QString::fromUtf8(request.target.mid(prefix.size())) : QString();
}

}  // namespace

// Signs in once for all tests; m_admin supplies the database, the email and the stamp used below.
void NotificationStackTest::initTestCase() { m_admin = signInStackAdmin(QStringLiteral("notifications")); }

// Tests point the studio client at scripted servers or scale its time-outs, so cleanup restores
// the stack's base URL and a scale of 1 before the next test.
void NotificationStackTest::cleanup() {
  useStudioBaseUrl(stackStudioBaseUrl());
  setStudioTimeoutScale(1.0);
}

// The inputs carry surrounding spaces while the expected stored values are trimmed; the query by
// the untrimmed title succeeds only if the stored title is trimmed too.
void NotificationStackTest::publishWithTheBackEndUpWritesEveryField() {
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeConsoleView>();
  const QString title = QStringLiteral("Stack premiere %1").arg(m_admin.stamp);
  console.notificationName.setText(QStringLiteral("  ") + title);
  console.notificationImageUrl.setText(QStringLiteral(" https://img.example/premiere.jpg "));
  console.notificationLink.setText(QStringLiteral("https://velmora.app/m/premiere"));
  console.notificationMediaId.setText(QStringLiteral("m-premiere "));
  // before is taken just ahead of publishing, and createdAt may be at most one second earlier than
  // it.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  awaitResult(publishNotification(console, view));

  QCOMPARE(view->messages(), QStringList{kPublished});
  const auto stored = notificationsTitled(m_admin.database, title);
  QCOMPARE(stored.size(), size_t(1));
  const cloud::DocumentSnapshot& document = stored.front();
  const Value& data = document.data;
  // Eight fields: the title plus the seven checked or read below.
  QCOMPARE(data.size(), size_t(8));
  // body is stored as an empty text, since the form has no field for it.
  QCOMPARE(textForm(valueAt(data, "body")), QString());
  QCOMPARE(textForm(valueAt(data, "photoUrl")), QStringLiteral("https://img.example/premiere.jpg"));
  QCOMPARE(textForm(valueAt(data, "link")), QStringLiteral("https://velmora.app/m/premiere"));
  QCOMPARE(textForm(valueAt(data, "mediaId")), QStringLiteral("m-premiere"));
  QCOMPARE(textForm(valueAt(data, "createdBy")), m_admin.email);
  // eventId is admin: followed by the document's own id, so the event is tied to the drawn id.
  QCOMPARE(textForm(valueAt(data, "eventId")), QStringLiteral("admin:") + document.id);
  QVERIFY2(valueAt(data, "createdAt").is_string(), "the time travels as ISO-8601 text");
  const QDateTime createdAt = QDateTime::fromString(textForm(valueAt(data, "createdAt")), Qt::ISODateWithMs);
  QVERIFY(createdAt.isValid());
  QVERIFY(createdAt.toMSecsSinceEpoch() >= before - 1000);
  // Success empties the form and drops the pending id, so the next publish draws a new one.
  QCOMPARE(console.notificationName.text(), QString());
  QVERIFY(!console.pendingNotificationId);
}

// Each row gives how the back-end behaves, whether a document ends up stored, and the one message
// the view must show.
void NotificationStackTest::backEndFailureDecidesTheFallback_data() {
  QTest::addColumn<QString>("backEnd");  // "503", "403", "silent", "closed"
  QTest::addColumn<bool>("written");
  QTest::addColumn<QString>("message");
  QTest::addRow("503: the fallback creates it once") << QStringLiteral("503") << true << kPublished;
  QTest::addRow("403: refused, no fallback") << QStringLiteral("403") << false << kGeneralFailure;
  QTest::addRow("no answer within the write's time-out: fallback") << QStringLiteral("silent") << true << kPublished;
  QTest::addRow("nothing listens: fallback") << QStringLiteral("closed") << true << kPublished;
}
void NotificationStackTest::backEndFailureDecidesTheFallback() {
  QFETCH(QString, backEnd);
  QFETCH(bool, written);
  QFETCH(QString, message);
  ScriptedHttpServer server;
  // A silent server never replies, so only the shortened time-out ends the call.
  if (backEnd == u"silent") {
    server.setDefaultReply(ScriptedReply::silent());
    setStudioTimeoutScale(0.01);  // the 12 s write time-out in 120 ms
  } else if (backEnd != u"closed") {
    // The 503 and 403 rows reply with that status and a JSON body; the closed row leaves the
    // server unused.
    server.setDefaultReply(ScriptedReply::json(backEnd.toInt(), R"({"detail":"scripted"})"));
  }
  // For closed the base URL points at a loopback port nothing listens on, so the connection fails
  // at once.
  useStudioBaseUrl(backEnd == u"closed" ? QStringLiteral("http://127.0.0.1:%1/api/studio").arg(closedLoopbackPort())
                                        : server.baseUrl());

  StudioConsoleState console(true);
  auto view = std::make_shared<FakeConsoleView>();
  const QString title = QStringLiteral("Stack %1 %2").arg(backEnd, m_admin.stamp);
  console.notificationName.setText(title);
  console.notificationMediaId.setText(QStringLiteral("m-%1").arg(backEnd));
  awaitResult(publishNotification(console, view));

  QCOMPARE(view->messages(), QStringList{message});
  // Apart from closed, the server must see exactly one PUT whose body has merge false;
  // toBool(true) makes a missing merge key count as true, so the check fails.
  if (backEnd != u"closed") {
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().method, QByteArray("PUT"));
    const QJsonObject body = QJsonDocument::fromJson(server.lastRequest().body).object();
    QCOMPARE(body.value("merge").toBool(true), false);
  }
  const auto stored = notificationsTitled(m_admin.database, title);
  QCOMPARE(stored.size(), size_t(written ? 1 : 0));
  if (written) {
    const cloud::DocumentSnapshot& document = stored.front();
    // The fallback writes under the same id the back-end was sent, so the two paths cannot produce
    // two documents.
    if (backEnd != u"closed") QCOMPARE(document.id, idOfWrite(server.lastRequest()));
    QCOMPARE(textForm(valueAt(document.data, "eventId")), QStringLiteral("admin:") + document.id);
    QCOMPARE(textForm(valueAt(document.data, "mediaId")), QStringLiteral("m-%1").arg(backEnd));
    QCOMPARE(textForm(valueAt(document.data, "createdBy")), m_admin.email);
    QCOMPARE(console.notificationName.text(), QString());
  } else {
    // When refused, the form is kept and the pending id equals the one sent to the back-end, ready
    // for the retry to reuse.
    QCOMPARE(console.notificationName.text(), title);
    QCOMPARE(console.pendingNotificationId, std::optional<QString>(idOfWrite(server.lastRequest())));
  }
}

void NotificationStackTest::fallbackLeavesADocumentAlreadyThere() {
  // The back-end wrote the document and then failed with 503: the fallback's
  // create-if-absent must leave the stored copy alone.
  const QString id = QStringLiteral("already-%1").arg(m_admin.stamp);
  // The stored copy's title and createdAt differ from what this console would publish, so any
  // overwrite shows up in the comparison below.
  const Value stored = {{"title", "Back-end copy"}, {"body", ""}, {"createdAt", "2026-01-02T03:04:05.000Z"},
                        {"eventId", ("admin:" + id).toStdString()}};
  awaitResult(m_admin.database->setDocument(QStringLiteral("notifications/") + id, stored));

  ScriptedHttpServer server;
  server.setDefaultReply(ScriptedReply::json(503, "{}"));
  useStudioBaseUrl(server.baseUrl());
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeConsoleView>();
  console.notificationName.setText(QStringLiteral("Console copy %1").arg(m_admin.stamp));
  console.pendingNotificationId = id;  // the id drawn for these inputs by an earlier attempt
  // With the fingerprint equal to the current inputs, the publish reuses pendingNotificationId
  // instead of drawing a new id.
  console.lastNotificationFingerprint = notificationFingerprint(console);
  awaitResult(publishNotification(console, view));

  // The back-end got that id once, the view shows success, and the stored data is unchanged; the
  // keys are sorted before comparing so the emulator's order does not matter.
  QCOMPARE(server.requestCount(), 1);
  QCOMPARE(idOfWrite(server.lastRequest()), id);
  QCOMPARE(view->messages(), QStringList{kPublished});
  const cloud::DocumentSnapshot after = awaitResult(m_admin.database->getDocument(QStringLiteral("notifications/") + id));
  QVERIFY(after.exists);
  QCOMPARE(sortedJson(after.data), sortedJson(stored));

  // Called directly, on the same document and on an absent one.
  NotificationSaveTarget target(m_admin.database);
  // Called directly on the existing document, the create leaves the title as Back-end copy; on an
  // absent id it writes exactly the data given.
  awaitResult(target.createNotificationIfAbsent(id, Value{{"title", "Third copy"}}));
  QCOMPARE(textForm(valueAt(awaitResult(m_admin.database->getDocument(QStringLiteral("notifications/") + id)).data,
                            "title")),
           QStringLiteral("Back-end copy"));
  const QString absent = id + QStringLiteral("-absent");
  awaitResult(target.createNotificationIfAbsent(absent, Value{{"title", "Fresh"}}));
  const cloud::DocumentSnapshot fresh =
      awaitResult(m_admin.database->getDocument(QStringLiteral("notifications/") + absent));
  QCOMPARE(compactJson(fresh.data), QByteArray(R"({"title":"Fresh"})"));
}

void NotificationStackTest::retryAfterACallerTimeOutJoinsTheRunningWrite() {
  // Requests go through a proxy in front of the stack's back-end; the write stays unanswered until
  // release() is called.
  const QUrl studio(stackStudioBaseUrl());
  HoldingProxy proxy(studio.host(), quint16(studio.port(80)));
  useStudioBaseUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.port()).arg(studio.path()));
  StudioConsoleState console(true);
  // The save queue runs on a FakeSaveClock, so the caller's time-out passes only when the test
  // advances that clock.
  auto clock = std::make_shared<FakeSaveClock>();
  console.notificationSaveQueue =
      std::make_unique<SaveQueue>(std::make_unique<NotificationSaveTarget>(m_admin.database), clock);
  auto view = std::make_shared<FakeConsoleView>();
  const QString title = QStringLiteral("Stack held %1").arg(m_admin.stamp);
  console.notificationName.setText(title);

  QCoro::Task<void> first = publishNotification(console, view);
  QTRY_COMPARE_WITH_TIMEOUT(proxy.requests().size(), 1, 10000);
  // Fifteen seconds on the clock exceed the write time-out, so the first publish ends with the
  // time-out text and the flag cleared while the held write still runs.
  clock->advance(15 * FakeSaveClock::kSecond);
  awaitResult(std::move(first));
  QCOMPARE(view->messages(), QStringList{kTimeoutText});
  QVERIFY(!console.notificationPublishing);
  QVERIFY(notificationsTitled(m_admin.database, title).empty());  // still held

  // The retry uses the same inputs; after 300 ms the proxy still holds one request, so the retry
  // waits on the running write instead of sending another.
  QCoro::Task<void> retry = publishNotification(console, view);
  QTest::qWait(300);
  QCOMPARE(proxy.requests().size(), 1);  // joined the running write
  // Releasing the held write lets the retry finish with success, one request in all, one stored
  // document and an emptied form.
  proxy.release();
  awaitResult(std::move(retry));

  QCOMPARE(view->messages(), (QStringList{kTimeoutText, kPublished}));
  QCOMPARE(proxy.requests().size(), 1);
  QCOMPARE(notificationsTitled(m_admin.database, title).size(), size_t(1));
  QCOMPARE(console.notificationName.text(), QString());
}

// The refused first attempt keeps its drawn id, and the retry against the real stack stores
// exactly one document under that same id.
void NotificationStackTest::retryAfterARefusalWritesTheSameDocument() {
  ScriptedHttpServer refusing;
  refusing.setDefaultReply(ScriptedReply::json(403, R"({"detail":"scripted"})"));
  useStudioBaseUrl(refusing.baseUrl());
  StudioConsoleState console(true);
  auto view = std::make_shared<FakeConsoleView>();
  const QString title = QStringLiteral("Stack retried %1").arg(m_admin.stamp);
  console.notificationName.setText(title);
  awaitResult(publishNotification(console, view));
  QCOMPARE(view->messages(), QStringList{kGeneralFailure});
  const QString firstId = idOfWrite(refusing.lastRequest());
  QVERIFY(!firstId.isEmpty());

  useStudioBaseUrl(stackStudioBaseUrl());
  awaitResult(publishNotification(console, view));
  QCOMPARE(view->messages(), (QStringList{kGeneralFailure, kPublished}));
  const auto stored = notificationsTitled(m_admin.database, title);
  QCOMPARE(stored.size(), size_t(1));
  QCOMPARE(stored.front().id, firstId);
}

// The tests need no widgets, because the view is a FakeConsoleView.
QTEST_GUILESS_MAIN(NotificationStackTest)
