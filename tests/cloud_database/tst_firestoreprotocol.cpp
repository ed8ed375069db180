// What the database client sends and how it takes what a misbehaving peer
// answers, against a scripted server: headers, paths and bodies; 5xx,
// malformed replies and silence; a refused document among batched stream
// reads; a stream recovering from an error; the preconditions and verify
// writes of a transaction that is run again.

#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "firestoretestenv.h"
#include "scriptedfirestore.h"

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::Value;
using velmora::testing::await;
using velmora::testing::FirestoreReply;
using velmora::testing::FirestoreRequest;
using velmora::testing::ScriptedFirestore;

namespace {

// Request-target prefix of every REST call to the scripted server for project demo-velmora and its
// default database.
const QByteArray kRoot = "/v1/projects/demo-velmora/databases/(default)/documents";
// Prefix of full document names inside request and reply bodies: the path "media/m1" is sent as
// kNames followed by "media/m1".
const std::string kNames = "projects/demo-velmora/databases/(default)/documents/";

// Parses the JSON body so checks compare structure rather than key order or spacing.
Value bodyOf(const FirestoreRequest& request) { return Value::parse(request.body.toStdString()); }

// A :batchGet answer: every asked document found with {"n": 1}, except those
// listed as missing.
QByteArray batchGetAnswer(const FirestoreRequest& request, const QStringList& missing = {}) {
  Value answer = Value::array();
  const Value asked = bodyOf(request);
  for (const Value& name : asked["documents"]) {
    // Drops the five leading sections (projects, project id, databases, database id, documents),
    // so "projects/demo-velmora/databases/(default)/documents/media/x y" gives "media/x y", the
    // form the missing list uses.
    const QString path = QString::fromStdString(name.get<std::string>()).section(u'/', 5);
    if (missing.contains(path)) {
      answer.push_back(Value{{"missing", name}, {"readTime", "2026-12-16T05:00:00Z"}});
    } else {
      // Every found document gets the same updateTime, which the transaction test later expects in
      // the preconditions.
      answer.push_back(Value{{"found", Value{{"name", name},
                                             {"fields", Value{{"n", Value{{"integerValue", "1"}}}}},
                                             {"updateTime", "2026-12-16T05:00:00.000001Z"}}},
                             {"readTime", "2026-12-16T05:00:00Z"}});
    }
  }
  return QByteArray::fromStdString(answer.dump());
}

// Runs the action to its end and returns the CloudError code, or "no error" when it finishes, so
// one data column can hold success and failure; other exception types are not caught.
QString codeOf(const std::function<QCoro::Task<void>()>& action) {
  try {
    await(action());
  } catch (const CloudError& error) {
    return error.code();
  }
  return QStringLiteral("no error");
}

// The REST protocol's requests, streams included: the streams poll (the
// scripted server speaks HTTP/1.1 only; the Listen channel has its own tests).
std::unique_ptr<cloud::FirestoreClient> clientWithToken(const ScriptedFirestore& server, QString token) {
  // The token is captured by value; every call of the provider yields the same string, and an
  // empty one stands for signed out.
  auto client = std::make_unique<cloud::FirestoreClient>(
      QStringLiteral("demo-velmora"), server.host(), [token]() -> QCoro::Task<QString> { co_return token; });
  // Polling makes every stream read a plain POST that the scripted server can answer.
  client->setStreamTransport(cloud::StreamTransport::Polling);
  return client;
}

}  // namespace

class FirestoreProtocolTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sendsTheIdTokenWhenThereIsOne_data();
  void sendsTheIdTokenWhenThereIsOne();
  void tokenFailureBecomesDatabaseError_data();
  void tokenFailureBecomesDatabaseError();
  void refusedTokenIsRenewedOnce_data();
  void refusedTokenIsRenewedOnce();
  void requestShapes();
  void failedRepliesGiveDatabaseCodes_data();
  void failedRepliesGiveDatabaseCodes();
  void silenceIsDeadlineExceeded();
  void refusedDocumentDoesNotFailOtherStreams();
  void streamRecoversAfterError();
  void transactionRetrySendsPreconditionsAndVerifies();

private:
  // One server for all test functions; tests that count or inspect requests clear its list first,
  // and each one sets its own handler.
  ScriptedFirestore m_server;
};

void FirestoreProtocolTest::sendsTheIdTokenWhenThereIsOne_data() {
  QTest::addColumn<QString>("token");
  QTest::addColumn<QByteArray>("header");
  QTest::newRow("signed in") << "eyJ.token" << QByteArray("Bearer eyJ.token");
  // An empty token must leave the header out entirely rather than send an empty bearer value.
  QTest::newRow("signed out: no header") << "" << QByteArray();
}

void FirestoreProtocolTest::sendsTheIdTokenWhenThereIsOne() {
  QFETCH(QString, token);
  QFETCH(QByteArray, header);
  m_server.clearRequests();
  m_server.setHandler([](const FirestoreRequest& request) { return FirestoreReply::json(200, batchGetAnswer(request)); });
  auto db = clientWithToken(m_server, token);
  await(db->getDocument(QStringLiteral("media/m1")));
  // One getDocument is a single batchGet request.
  QCOMPARE(m_server.requests().size(), 1);
  QCOMPARE(m_server.requests()[0].hasHeader("authorization"), !header.isEmpty());
  // header() yields an empty array for an absent header, which is what the signed-out row expects.
  QCOMPARE(m_server.requests()[0].header("authorization"), header);
}

void FirestoreProtocolTest::tokenFailureBecomesDatabaseError_data() {
  QTest::addColumn<QString>("plugin");
  QTest::addColumn<QString>("identityCode");
  QTest::addColumn<QString>("code");
  QTest::newRow("identity offline") << "firebase_auth" << "network-request-failed" << "unavailable";
  QTest::newRow("session ended") << "firebase_auth" << "user-token-expired" << "unauthenticated";
  QTest::newRow("provider speaks database codes") << "cloud_firestore" << "unavailable" << "unavailable";
}

void FirestoreProtocolTest::tokenFailureBecomesDatabaseError() {
  QFETCH(QString, plugin);
  QFETCH(QString, identityCode);
  QFETCH(QString, code);
  m_server.clearRequests();
  // The provider throws before any request is made; the client must rewrap the identity error
  // under the cloud_firestore plugin.
  cloud::FirestoreClient db(QStringLiteral("demo-velmora"), m_server.host(), [plugin, identityCode]() -> QCoro::Task<QString> {
    throw CloudError(plugin, identityCode, QStringLiteral("no token"));
    co_return QString();
  });
  QString failure;
  try {
    await(db.getDocument(QStringLiteral("media/m1")));
  } catch (const CloudError& error) {
    failure = error.plugin() + u'/' + error.code();
  }
  // Row one: firebase_auth/network-request-failed must surface as cloud_firestore/unavailable.
  QCOMPARE(failure, QStringLiteral("cloud_firestore/") + code);
  // With no token there is nothing to send, so the server must see no request.
  QCOMPARE(m_server.requests().size(), 0);
}

// The database refuses a token that was revoked or expired before its time
// (401 UNAUTHENTICATED): the token is renewed once and the request sent again
// with it; a renewal that fails leaves the refusal as it was.
void FirestoreProtocolTest::refusedTokenIsRenewedOnce_data() {
  QTest::addColumn<QString>("renewed");  // "" for a renewal that fails
  QTest::addColumn<bool>("acceptsRenewed");
  QTest::addColumn<QString>("outcome");
  QTest::addColumn<int>("requests");
  QTest::newRow("renewed token accepted") << "new" << true << "no error" << 2;
  QTest::newRow("renewed token refused too: not renewed again") << "new" << false << "unauthenticated" << 2;
  QTest::newRow("renewal refused") << "" << true << "unauthenticated" << 1;
}

void FirestoreProtocolTest::refusedTokenIsRenewedOnce() {
  QFETCH(QString, renewed);
  QFETCH(bool, acceptsRenewed);
  QFETCH(QString, outcome);
  QFETCH(int, requests);
  m_server.clearRequests();
  // Only "Bearer new" is answered, and only when acceptsRenewed; the old token, and the new one in
  // the refusing row, always get 401.
  m_server.setHandler([acceptsRenewed](const FirestoreRequest& request) {
    if (request.header("authorization") == "Bearer new" && acceptsRenewed)
      return FirestoreReply::json(200, batchGetAnswer(request));
    return FirestoreReply::json(
        401, R"({"error":{"code":401,"message":"Missing or invalid authentication.","status":"UNAUTHENTICATED"}})");
  });
  auto db = clientWithToken(m_server, QStringLiteral("old"));
  int renewals = 0;
  // Counting calls proves a single renewal even when the renewed token is refused again.
  db->setIdTokenRenewal([renewed, &renewals]() -> QCoro::Task<QString> {
    ++renewals;
    // An empty renewed string makes the renewal itself throw, so nothing is resent and the first
    // 401 stands.
    if (renewed.isEmpty()) throw CloudError(QStringLiteral("firebase_auth"), QStringLiteral("user-disabled"), {});
    co_return renewed;
  });
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await db->getDocument(QStringLiteral("media/m1")); }), outcome);
  QCOMPARE(renewals, 1);
  QCOMPARE(int(m_server.requests().size()), requests);
  // The first request always carries the original token; only a resend carries the renewed one.
  QCOMPARE(m_server.requests().first().header("authorization"), QByteArray("Bearer old"));
  if (requests == 2) QCOMPARE(m_server.requests().last().header("authorization"), QByteArray("Bearer new"));
}

void FirestoreProtocolTest::requestShapes() {
  m_server.clearRequests();
  m_server.setHandler([](const FirestoreRequest& request) {
    // batchGet reports "media/x y" missing, so getDocument yields a snapshot with exists false
    // rather than an error.
    if (request.target.endsWith(":batchGet")) return FirestoreReply::json(200, batchGetAnswer(request, {"media/x y"}));
    // A runQuery answer holding only a readTime means no matching documents.
    if (request.target.endsWith(":runQuery")) return FirestoreReply::json(200, R"([{"readTime":"2026-12-16T05:00:00Z"}])");
    // Every other request in this test is a commit.
    return FirestoreReply::json(200, R"({"writeResults":[{}],"commitTime":"2026-12-16T05:00:00Z"})");
  });
  auto db = clientWithToken(m_server, QStringLiteral("t"));

  // The space stays literal in the batchGet body but must be percent-encoded where a path goes
  // into the URL, as the runQuery target shows.
  const DocumentSnapshot missing = await(db->getDocument(QStringLiteral("media/x y")));
  QVERIFY(!missing.exists);
  const cloud::QuerySnapshot none = await(db->getQuery(
      cloud::Query(QStringLiteral("telegram_accounts/4 2/devices")).orderBy(QStringLiteral("lastSeenAt"), true)));
  QVERIFY(none.docs.empty());
  // A merge set whose only field is a server timestamp, so no plain field value is written.
  await(db->setDocument(QStringLiteral("telegram_accounts/42"), Value{{"lastSeenAt", cloud::serverTimestamp()}},
                        cloud::SetOptions{true}));
  await(db->deleteDocument(QStringLiteral("telegram_accounts/42/devices/d1")));

  const QList<FirestoreRequest>& sent = m_server.requests();
  // Four calls and four requests: each call is exactly one POST with a JSON body.
  QCOMPARE(sent.size(), 4);
  for (const FirestoreRequest& request : sent) {
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
  }
  QCOMPARE(sent[0].target, kRoot + ":batchGet");
  // Only the document name is asked for: no mask and no transaction.
  QCOMPARE(bodyOf(sent[0]), (Value{{"documents", Value::array({kNames + "media/x y"})}}));
  // A sub-collection query runs on its parent document, encoded in the URL.
  QCOMPARE(sent[1].target, kRoot + "/telegram_accounts/4%202:runQuery");
  // Only the last path segment becomes the collectionId; the rest went into the URL.
  QCOMPARE(bodyOf(sent[1])["structuredQuery"]["from"], Value::parse(R"([{"collectionId":"devices"}])"));
  QCOMPARE(sent[2].target, kRoot + ":commit");
  // With no plain fields the merge gives an empty updateMask, and the timestamp travels as an
  // updateTransform set to REQUEST_TIME, not as a field value.
  QCOMPARE(bodyOf(sent[2]), Value::parse(R"({"writes":[{"update":{"name":")" + kNames +
                                         R"(telegram_accounts/42"},"updateMask":{"fieldPaths":[]},)"
                                         R"("updateTransforms":[{"fieldPath":"lastSeenAt","setToServerValue":"REQUEST_TIME"}]}]})"));
  // A delete is a commit holding a single delete write with the full document name.
  QCOMPARE(bodyOf(sent[3]), Value::parse(R"({"writes":[{"delete":")" + kNames + R"(telegram_accounts/42/devices/d1"}]})"));
}

void FirestoreProtocolTest::failedRepliesGiveDatabaseCodes_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("code");
  // A body that is not a JSON error leaves the HTTP status to choose the code: 503 maps to
  // unavailable.
  QTest::newRow("503 from a proxy") << 503 << QByteArray("<html>busy</html>") << "unavailable";
  QTest::newRow("quota") << 429 << QByteArray(R"({"error":{"code":429,"message":"q","status":"RESOURCE_EXHAUSTED"}})")
                         << "resource-exhausted";
  QTest::newRow("token rejected") << 401 << QByteArray(R"({"error":{"code":401,"message":"u","status":"UNAUTHENTICATED"}})")
                                  << "unauthenticated";
  // The three 200 rows get a body that cannot be read as the answer for the asked document, which
  // yields unknown rather than a missing snapshot.
  QTest::newRow("200 that is not JSON") << 200 << QByteArray("<html>portal</html>") << "unknown";
  QTest::newRow("200 that is not a list") << 200 << QByteArray(R"({"found":{}})") << "unknown";
  QTest::newRow("200 without the asked document") << 200 << QByteArray("[]") << "unknown";
}

void FirestoreProtocolTest::failedRepliesGiveDatabaseCodes() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, code);
  // Requests are not cleared here because only the resulting error code is checked.
  m_server.setHandler([=](const FirestoreRequest&) { return FirestoreReply::json(status, body); });
  auto db = clientWithToken(m_server, QStringLiteral("t"));
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await db->getDocument(QStringLiteral("media/m1")); }), code);
}

void FirestoreProtocolTest::silenceIsDeadlineExceeded() {
  m_server.setHandler([](const FirestoreRequest&) { return FirestoreReply::silent(); });
  auto db = clientWithToken(m_server, QStringLiteral("t"));
  // A short timeout makes the silent reply fail as deadline-exceeded well within the test's time.
  db->setRequestTimeout(std::chrono::milliseconds{300});
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await db->getDocument(QStringLiteral("media/m1")); }),
           QStringLiteral("deadline-exceeded"));
}

void FirestoreProtocolTest::refusedDocumentDoesNotFailOtherStreams() {
  // The rules refuse "staff_roles/other": a batched read that holds it fails
  // as a whole; read alone, the others succeed.
  const QString refused = QStringLiteral("staff_roles/other");
  m_server.clearRequests();
  // Any request whose body names the refused path gets 403, whatever else it asks for, so the
  // other documents are read only when the client splits it off.
  m_server.setHandler([&](const FirestoreRequest& request) {
    if (request.body.contains(refused.toUtf8())) {
      return FirestoreReply::json(403, R"({"error":{"code":403,"message":"denied","status":"PERMISSION_DENIED"}})");
    }
    return FirestoreReply::json(200, batchGetAnswer(request));
  });
  auto db = clientWithToken(m_server, QStringLiteral("t"));
  db->setPollInterval(std::chrono::milliseconds{300});
  QObject context;
  QList<DocumentSnapshot> own;
  QList<DocumentSnapshot> media;
  QStringList errors;
  const auto a = db->listenDocument(QStringLiteral("staff_roles/me"), &context,
                                    [&](const DocumentSnapshot& s) { own.append(s); });
  // A snapshot for the refused document fails the test at once; only its error callback may fire.
  const auto b = db->listenDocument(refused, &context, [&](const DocumentSnapshot&) { QFAIL("refused document read"); },
                                    [&](const CloudError& e) { errors.append(e.code()); });
  const auto c = db->listenDocument(QStringLiteral("media/m1"), &context, [&](const DocumentSnapshot& s) { media.append(s); });
  // One delivery per stream: two snapshots and one error.
  QTRY_VERIFY_WITH_TIMEOUT(own.size() == 1 && media.size() == 1 && errors.size() == 1, 5000);
  QCOMPARE(errors, QStringList{"permission-denied"});
  QVERIFY2(own[0].exists, own[0].path.toUtf8() + " " + QByteArray::fromStdString(own[0].data.dump()));

  // Later polls batch the readable documents and ask for the refused one alone.
  const qsizetype first = m_server.requests().size();
  QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().size() >= first + 4, 5000);
  int batched = 0;
  int alone = 0;
  // Only requests after the first deliveries count, that is, the later polls.
  for (const FirestoreRequest& request : m_server.requests().mid(first)) {
    const QString body = QString::fromUtf8(request.body);
    if (body.contains(refused)) {
      QVERIFY2(!body.contains(u"media/m1") && !body.contains(u"staff_roles/me"), qPrintable(body));
      ++alone;
    } else {
      QVERIFY2(body.contains(u"media/m1") && body.contains(u"staff_roles/me"), qPrintable(body));
      ++batched;
    }
  }
  // Both kinds of request must occur, and repeated refusals must not report the error a second
  // time or send an unchanged document again.
  QVERIFY(batched >= 1 && alone >= 1);
  QCOMPARE(errors.size(), 1);
  QCOMPARE(own.size(), 1);
}

void FirestoreProtocolTest::streamRecoversAfterError() {
  int calls = 0;
  // calls counts every request; the second and third polls get 503.
  m_server.setHandler([&](const FirestoreRequest& request) {
    ++calls;
    if (calls == 2 || calls == 3) return FirestoreReply::json(503, "{}");
    return FirestoreReply::json(200, batchGetAnswer(request));
  });
  auto db = clientWithToken(m_server, QStringLiteral("t"));
  db->setPollInterval(std::chrono::milliseconds{200});
  QObject context;
  QList<DocumentSnapshot> seen;
  QStringList errors;
  const auto a = db->listenDocument(QStringLiteral("media/m1"), &context, [&](const DocumentSnapshot& s) { seen.append(s); },
                                    [&](const CloudError& e) { errors.append(e.code()); });
  // The first poll succeeds and delivers the document.
  QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 5000);
  // Two failed polls: one error; then the unchanged document is delivered
  // again, so the listener knows the stream is healthy.
  QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 5000);
  // Two failed polls in a row give a single unavailable error.
  QCOMPARE(errors, QStringList{"unavailable"});
  QCOMPARE(seen[1].data, seen[0].data);
  // Two more polls: the first one's unchanged answer has been read by the
  // time the second is asked, and delivered nothing.
  const int polled = calls;
  // Waits for two further polls after the recovery; both see the same document.
  QTRY_VERIFY_WITH_TIMEOUT(calls >= polled + 2, 5000);
  // Unchanged answers after the recovery deliver no further snapshot.
  QCOMPARE(seen.size(), 2);
}

void FirestoreProtocolTest::transactionRetrySendsPreconditionsAndVerifies() {
  // commits counts every request other than batchGet, so only commits.
  int commits = 0;
  m_server.clearRequests();
  m_server.setHandler([&](const FirestoreRequest& request) {
    if (request.target.endsWith(":batchGet")) {
      // n2 is read as missing; n1 and n3 are found with the shared updateTime.
      return FirestoreReply::json(200, batchGetAnswer(request, {"notifications/n2"}));
    }
    // The first commit is aborted, which must make the client run the whole transaction function
    // again.
    if (++commits == 1) {
      return FirestoreReply::json(409, R"({"error":{"code":409,"message":"contention","status":"ABORTED"}})");
    }
    return FirestoreReply::json(200, R"({"writeResults":[{}],"commitTime":"2026-12-16T05:00:00Z"})");
  });
  auto db = clientWithToken(m_server, QStringLiteral("t"));
  int runs = 0;
  await(db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
    // runs counts calls of the function, expected twice: one per commit.
    ++runs;
    co_await tx.get(QStringLiteral("notifications/n1"));
    co_await tx.get(QStringLiteral("notifications/n2"));
    co_await tx.get(QStringLiteral("notifications/n3"));
    // n2 is written after being read as missing; n3 is removed and then set again in the same
    // transaction.
    tx.set(QStringLiteral("notifications/n2"), Value{{"title", "T"}});
    tx.remove(QStringLiteral("notifications/n3"));
    tx.set(QStringLiteral("notifications/n3"), Value{{"title", "again"}});
  }));
  QCOMPARE(runs, 2);
  QCOMPARE(commits, 2);
  // The last request is the second, accepted commit.
  const FirestoreRequest& last = m_server.requests().last();
  QCOMPARE(last.target, kRoot + ":commit");
  const Value writes = bodyOf(last)["writes"];
  // Four writes: set n2, delete n3, set n3, and a verify for n1, which was read but never written.
  QCOMPARE(writes.size(), size_t{4});
  // A document read as missing may only be created; a read document only
  // changed from the version read; its later writes carry no condition;
  // a document read and not written is verified.
  QCOMPARE(writes[0]["currentDocument"], (Value{{"exists", false}}));
  QCOMPARE(writes[1]["delete"], Value(kNames + "notifications/n3"));
  QCOMPARE(writes[1]["currentDocument"], (Value{{"updateTime", "2026-12-16T05:00:00.000001Z"}}));
  QVERIFY(!writes[2].contains("currentDocument"));
  QCOMPARE(writes[3], (Value{{"verify", kNames + "notifications/n1"},
                             {"currentDocument", Value{{"updateTime", "2026-12-16T05:00:00.000001Z"}}}}));
}

QTEST_GUILESS_MAIN(FirestoreProtocolTest)
#include "tst_firestoreprotocol.moc"
