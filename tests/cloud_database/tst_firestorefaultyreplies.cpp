// How the database client takes replies that break the transfer or the
// protocol, from a scripted server on loopback: bodies cut short, replies
// trickled a byte at a time, nesting deep enough to exhaust the stack,
// replies far too large, replies of the wrong shape, and calls still waiting
// when their client is destroyed.

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "core/awaittask.h"
#include "firestoretestenv.h"
#include "scriptedfirestore.h"

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::Value;
using velmora::testing::FirestoreReply;
using velmora::testing::FirestoreRequest;
using velmora::testing::ScriptedFirestore;

// Registers FirestoreReply with Qt's meta-type system, so a QFETCH column can carry a whole
// scripted reply as a row value in transactionEndsWithinOneRequestDeadline.
Q_DECLARE_METATYPE(FirestoreReply)

namespace {

// Prefix of every full document name in the demo project; goodAnswer and the data rows append a
// path such as "media/m1" to name the document the client asked for.
const std::string kNames = "projects/demo-velmora/databases/(default)/documents/";

// 200,000 levels of lists: far deeper than copying or printing survives.
QByteArray deepList() { return QByteArray(200000, '[') + QByteArray(200000, ']'); }

// What the database answers to each kind of request when all is well.
QByteArray goodAnswer(const FirestoreRequest& request) {
  // get sends batchGet requests; the answer has one found entry per name in the request's
  // "documents" array, each with field n as integer 1. So a request for one name gets a list of
  // one entry.
  if (request.target.endsWith(":batchGet")) {
    Value answer = Value::array();
    const Value asked = Value::parse(request.body.toStdString());
    // Each asked name is echoed back, so the answer always fits the request, and any failure in
    // the tests that use it comes from how it is delivered, not from its content.
    for (const Value& name : asked["documents"]) {
      answer.push_back(Value{{"found", Value{{"name", name},
                                             {"fields", Value{{"n", Value{{"integerValue", "1"}}}}},
                                             {"updateTime", "2026-12-16T05:00:00.000001Z"}}},
                             {"readTime", "2026-12-16T05:00:00Z"}});
    }
    return QByteArray::fromStdString(answer.dump());
  }
  // runQuery answers always hold the single document media/m1, whatever filter or limit the query
  // carries.
  if (request.target.endsWith(":runQuery")) {
    return QByteArray::fromStdString(
        Value::array({Value{{"document", Value{{"name", kNames + "media/m1"},
                                               {"fields", Value{{"n", Value{{"integerValue", "1"}}}}},
                                               {"updateTime", "2026-12-16T05:00:00.000001Z"}}},
                            {"readTime", "2026-12-16T05:00:00Z"}}})
            .dump());
  }
  // Every other target gets one write result and a commit time. This covers the commits sent by
  // set, batch and transaction.
  return R"({"writeResults":[{}],"commitTime":"2026-12-16T05:00:00Z"})";
}

// One call of the client's public interface, by name.
QCoro::Task<void> runOperation(cloud::FirestoreClient* db, QString name) {
  // One small object, written by both set and batch.
  const Value data = Value::object({{"n", 1}});
  if (name == QLatin1String("get")) {
    co_await db->getDocument(QStringLiteral("media/m1"));
  } else if (name == QLatin1String("set")) {
    co_await db->setDocument(QStringLiteral("media/m1"), data);
  } else if (name == QLatin1String("query")) {
    const cloud::Query query = cloud::Query(QStringLiteral("media")).limit(5);
    co_await db->getQuery(query);
  } else if (name == QLatin1String("batch")) {
    // The batch holds two writes, a set and a remove, and sends them with a single commit call.
    auto batch = db->batch();
    batch->set(QStringLiteral("media/m1"), data);
    batch->remove(QStringLiteral("media/m2"));
    co_await batch->commit();
  } else if (name == QLatin1String("transaction")) {
    // Every attempt reads media/m1 before it writes, so the first request of an attempt is always
    // a read. transactionEndsWithinOneRequestDeadline relies on this when it counts requests.
    co_await db->runTransaction([](cloud::Transaction& tx) -> QCoro::Task<void> {
      const DocumentSnapshot read = co_await tx.get(QStringLiteral("media/m1"));
      tx.set(QStringLiteral("media/m1"), Value{{"n", read.exists ? 2 : 1}});
    });
  } else {
    // An unknown name in a data row aborts the run instead of passing without doing anything.
    qFatal("unknown operation");
  }
}

// "ok", the CloudError's code, "still running" or what else was thrown.
QString outcomeOf(QCoro::Task<void> task, int timeoutMs = 10000) {
  // awaitTask gives up after timeoutMs, so a call that hangs shows up as "still running" and does
  // not block the test.
  const auto outcome = velmora::testing::awaitTask(std::move(task), timeoutMs);
  if (!outcome.finished) return QStringLiteral("still running");
  if (outcome.ok()) return QStringLiteral("ok");
  // A CloudError becomes its short code, such as "unavailable", which the rows compare against;
  // any other exception falls back to describe().
  if (const auto error = outcome.errorAs<CloudError>()) return error->code();
  return outcome.describe();
}

// Faulty REST replies, to streams too: the streams poll (the scripted server
// speaks HTTP/1.1 only; the Listen channel has its own tests).
std::unique_ptr<cloud::FirestoreClient> clientOf(const ScriptedFirestore& server) {
  // The token callback finishes at once with a fixed string, so no call waits on fetching a token.
  auto client = std::make_unique<cloud::FirestoreClient>(
      QStringLiteral("demo-velmora"), server.host(), []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
  // In polling mode, listen streams send plain requests that the HTTP/1.1-only scripted server can
  // answer.
  client->setStreamTransport(cloud::StreamTransport::Polling);
  return client;
}

void addOperationColumn() { QTest::addColumn<QString>("operation"); }

}  // namespace

// QtTest runs each _data slot before its test to build the rows. m_server is shared by all rows
// and tests, so each test installs its own handler. Tests that count requests clear the server's
// log first.
class FirestoreFaultyRepliesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void cutRepliesAreConnectionFailures_data();
  void cutRepliesAreConnectionFailures();
  void trickledRepliesMeetTheDeadline_data();
  void trickledRepliesMeetTheDeadline();
  void transactionEndsWithinOneRequestDeadline_data();
  void transactionEndsWithinOneRequestDeadline();
  void stalledStreamReportsOnceAndKeepsPolling();
  void deepRepliesAreMalformed_data();
  void deepRepliesAreMalformed();
  void deepReplyFailsAStream();
  void deepQueryFilterIsRefused();
  void oversizedRepliesAreRefused_data();
  void oversizedRepliesAreRefused();
  void repliesOfTheWrongShape_data();
  void repliesOfTheWrongShape();
  void destroyingTheClientEndsWaitingCalls_data();
  void destroyingTheClientEndsWaitingCalls();

private:
  ScriptedFirestore m_server;
};

void FirestoreFaultyRepliesTest::cutRepliesAreConnectionFailures_data() {
  addOperationColumn();
  QTest::addColumn<bool>("wholeJson");
  // Four operations times two rows: the part that arrives either parses as JSON or breaks off
  // inside a key.
  for (const char* operation : {"get", "set", "query", "batch"}) {
    QTest::addRow("%s, the part received is whole JSON", operation) << operation << true;
    QTest::addRow("%s, the part received is not JSON", operation) << operation << false;
  }
}

void FirestoreFaultyRepliesTest::cutRepliesAreConnectionFailures() {
  QFETCH(QString, operation);
  QFETCH(bool, wholeJson);
  m_server.setHandler([wholeJson](const FirestoreRequest& request) {
    // Both rows must come out "unavailable": a body that ends early is a connection failure, even
    // when the bytes that did arrive parse.
    const QByteArray body = wholeJson ? goodAnswer(request) : QByteArray(R"([{"found":{"na)");
    // The length given is 64 bytes more than the body, so the transfer ends before the reply is
    // complete.
    return FirestoreReply::cut(body, body.size() + 64);
  });
  auto db = clientOf(m_server);
  QCOMPARE(outcomeOf(runOperation(db.get(), operation)), QStringLiteral("unavailable"));
}

void FirestoreFaultyRepliesTest::trickledRepliesMeetTheDeadline_data() {
  addOperationColumn();
  for (const char* operation : {"get", "set", "query", "batch"}) QTest::newRow(operation) << operation;
}

void FirestoreFaultyRepliesTest::trickledRepliesMeetTheDeadline() {
  QFETCH(QString, operation);
  // A byte every 40 ms: the reply takes seconds, and the connection is never
  // idle long enough for a time-out that restarts with every byte.
  m_server.setHandler([](const FirestoreRequest& request) { return FirestoreReply::trickle(goodAnswer(request), 40); });
  auto db = clientOf(m_server);
  // A good answer is hundreds of bytes, so at 40 ms a byte it takes many seconds. Only a deadline
  // on the whole request, not one that restarts with every byte, ends it near 400 ms.
  db->setRequestTimeout(std::chrono::milliseconds{400});
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(outcomeOf(runOperation(db.get(), operation), 5000), QStringLiteral("deadline-exceeded"));
  // The 350 ms lower bound allows 50 ms of timer slack below the 400 ms deadline. The 2000 ms
  // upper bound is still far below the time the trickled reply would need.
  QVERIFY2(clock.elapsed() >= 350 && clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
}

void FirestoreFaultyRepliesTest::transactionEndsWithinOneRequestDeadline_data() {
  QTest::addColumn<FirestoreReply>("reply");
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("mostReads");
  // Every attempt's read fails in a retryable way; attempts and the waits
  // between them must all fit in the one deadline.
  QTest::newRow("the database never answers") << FirestoreReply::silent() << "deadline-exceeded" << 1;
  // 202 bytes at 40 ms each take about 8 seconds, ten times the 800 ms deadline, so again only one
  // read fits.
  QTest::newRow("the reply trickles in") << FirestoreReply::trickle(QByteArray(200, ' ') + "[]", 40)
                                        << "deadline-exceeded" << 1;
  // A 503 comes back at once, so more attempts can fit inside the deadline. This row allows up to
  // three reads.
  QTest::newRow("the database answers 503")
      << FirestoreReply::json(503, R"({"error":{"code":503,"message":"busy","status":"UNAVAILABLE"}})") << "unavailable"
      << 3;
}

void FirestoreFaultyRepliesTest::transactionEndsWithinOneRequestDeadline() {
  QFETCH(FirestoreReply, reply);
  QFETCH(QString, code);
  QFETCH(int, mostReads);
  // Clearing the log makes the request count below belong to this row only.
  m_server.clearRequests();
  m_server.setHandler([reply](const FirestoreRequest&) { return reply; });
  auto db = clientOf(m_server);
  constexpr int deadlineMs = 800;
  db->setRequestTimeout(std::chrono::milliseconds{deadlineMs});
  QElapsedTimer clock;
  clock.start();
  // The 15000 ms wait is far longer than the deadline, so a client that ignores the deadline fails
  // as "still running" and does not stall the run.
  QCOMPARE(outcomeOf(runOperation(db.get(), QStringLiteral("transaction")), 15000), code);
  const qint64 elapsed = clock.elapsed();
  // Only the deadline rows must last at least the deadline, minus 50 ms of slack; the 503 row may
  // give up sooner.
  if (code == u"deadline-exceeded") QVERIFY2(elapsed >= deadlineMs - 50, QByteArray::number(elapsed));
  // All attempts and the waits between them must finish within the deadline plus 1200 ms of slack
  // for scheduling.
  QVERIFY2(elapsed < deadlineMs + 1200, QByteArray::number(elapsed));
  const qsizetype reads = m_server.requests().size();
  // Each attempt starts with a read, so the number of requests bounds the number of reads.
  QVERIFY2(reads >= 1 && reads <= mostReads, QByteArray::number(reads));
}

void FirestoreFaultyRepliesTest::stalledStreamReportsOnceAndKeepsPolling() {
  // reads is captured by reference and counts handler calls. The first three polls trickle in, and
  // later polls are answered at once with status 200.
  int reads = 0;
  m_server.setHandler([&reads](const FirestoreRequest& request) {
    ++reads;
    return reads <= 3 ? FirestoreReply::trickle(goodAnswer(request), 40) : FirestoreReply::json(200, goodAnswer(request));
  });
  auto db = clientOf(m_server);
  // A 300 ms deadline against a trickle of 40 ms a byte makes each of the first three polls time
  // out.
  db->setRequestTimeout(std::chrono::milliseconds{300});
  db->setPollInterval(std::chrono::milliseconds{100});
  QObject context;
  QList<DocumentSnapshot> seen;
  QStringList errors;
  const auto stream = db->listenDocument(
      QStringLiteral("media/m1"), &context, [&](const DocumentSnapshot& s) { seen.append(s); },
      [&](const CloudError& e) { errors.append(e.code()); });
  // Only the fourth poll or a later one can deliver the first snapshot.
  QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 5000);
  // Three polls timed out, yet the error callback ran exactly once, and the stream kept polling
  // until the snapshot arrived.
  QCOMPARE(errors, QStringList{QStringLiteral("deadline-exceeded")});
  QVERIFY(seen.front().exists);
  QVERIFY(reads > 3);
}

void FirestoreFaultyRepliesTest::deepRepliesAreMalformed_data() {
  addOperationColumn();
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("code");
  // A deep error entry in a 200 reply gives "unknown". A deep body on a 400 gives
  // "invalid-argument", because the HTTP status still sets the code when the body cannot be read.
  QTest::newRow("get: an error entry nested deep") << "get" << 200 << "[{\"error\":" + deepList() + "}]" << "unknown";
  QTest::newRow("get: a refusal nested deep") << "get" << 400 << deepList() << "invalid-argument";
  QTest::newRow("query: an error entry nested deep") << "query" << 200 << "[{\"error\":" + deepList() + "}]"
                                                     << "unknown";
  QTest::newRow("query: a document nested deep")
      << "query" << 200 << "[{\"document\":{\"fields\":{\"a\":" + deepList() + "}}}]" << "unknown";
  QTest::newRow("set: a commit answer nested deep") << "set" << 200 << deepList() << "unknown";
  // The same holds for 409, which maps to "aborted" even though the body is unreadable.
  QTest::newRow("batch: a refusal nested deep") << "batch" << 409 << "{\"error\":" + deepList() + "}" << "aborted";

  // A document as deep as the database allows (20 levels of maps) still reads.
  std::string nested = R"({"integerValue":"1"})";
  // Each pass wraps the value in one more mapValue. After the first pass it is
  // {"mapValue":{"fields":{"m":{"integerValue":"1"}}}}, and after the 20th pass the integer sits
  // 20 maps deep.
  for (int i = 0; i < 20; ++i) nested = R"({"mapValue":{"fields":{"m":)" + nested + "}}}";
  const std::string document = R"([{"found":{"name":")" + kNames + R"(media/m1","fields":{"m":)" + nested +
                               R"(},"updateTime":"2026-12-16T05:00:00Z"}}])";
  // This row expects "ok": a 20-level document must read, so the depth limit that rejects the deep
  // rows lies beyond it.
  QTest::newRow("get: 20 levels of maps") << "get" << 200 << QByteArray::fromStdString(document) << "ok";
}

void FirestoreFaultyRepliesTest::deepRepliesAreMalformed() {
  QFETCH(QString, operation);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, code);
  m_server.setHandler([=](const FirestoreRequest&) { return FirestoreReply::json(status, body); });
  auto db = clientOf(m_server);
  QCOMPARE(outcomeOf(runOperation(db.get(), operation)), code);
}

void FirestoreFaultyRepliesTest::deepReplyFailsAStream() {
  // Every poll gets the same unreadable error entry.
  m_server.setHandler([](const FirestoreRequest&) { return FirestoreReply::json(200, "[{\"error\":" + deepList() + "}]"); });
  auto db = clientOf(m_server);
  db->setPollInterval(std::chrono::milliseconds{100});
  QObject context;
  QStringList errors;
  // The snapshot callback fails the test, so a malformed reply must never become a snapshot.
  const auto stream = db->listenDocument(
      QStringLiteral("media/m1"), &context, [](const DocumentSnapshot&) { QFAIL("a snapshot from a malformed reply"); },
      [&](const CloudError& e) { errors.append(e.code()); });
  QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 5000);
  // Later polls get the same reply; by the third one the first two of them
  // have been read, and the stream still told its error once.
  const qsizetype polled = m_server.requests().size();
  QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().size() >= polled + 3, 5000);
  // Three more identical failed polls still leave a single "unknown" in the list.
  QCOMPARE(errors, QStringList{QStringLiteral("unknown")});
}

void FirestoreFaultyRepliesTest::deepQueryFilterIsRefused() {
  // Built by moving, from the inside out; the client must not copy it.
  Value deep = Value::array();
  // 100,000 levels, each an array holding an object whose "l" is the previous level. Building by
  // moves keeps each step constant in cost, with no deep copies.
  for (int i = 0; i < 100000; ++i) {
    Value outer = Value::object();
    // The move leaves deep moved-from; the next line gives it a fresh array before it is used
    // again.
    outer["l"] = std::move(deep);
    deep = Value::array();
    deep.push_back(std::move(outer));
  }
  cloud::Query query(QStringLiteral("media"));
  query.whereEqualTo(QStringLiteral("f"), std::move(deep));
  m_server.clearRequests();
  auto db = clientOf(m_server);
  // Client and query are passed as parameters instead of captures. The captures of a temporary
  // lambda die after its first suspension, while coroutine parameters live in the coroutine frame.
  QCOMPARE(outcomeOf([](cloud::FirestoreClient* client, const cloud::Query& q) -> QCoro::Task<void> {
             co_await client->getQuery(q);
           }(db.get(), query)),
           QStringLiteral("invalid-argument"));
  QString streamCode;
  // listenQuery must throw CloudError right away. If it returns, streamCode stays empty and the
  // comparison below fails.
  try {
    QObject context;
    db->listenQuery(query, &context, [](const cloud::QuerySnapshot&) {});
  } catch (const CloudError& error) {
    streamCode = error.code();
  }
  QCOMPARE(streamCode, QStringLiteral("invalid-argument"));
  // No request was sent: both refusals happen on the client before anything goes out.
  QCOMPARE(m_server.requests().size(), 0);
}

void FirestoreFaultyRepliesTest::oversizedRepliesAreRefused_data() {
  addOperationColumn();
  QTest::addColumn<bool>("announced");
  // The announced rows declare a length far past any allowed reply; the others send 33 MiB with no
  // length given.
  QTest::newRow("get: 60 MB announced") << "get" << true;
  QTest::newRow("query: 60 MB announced") << "query" << true;
  QTest::newRow("get: 33 MiB without a length") << "get" << false;
  QTest::newRow("query: 33 MiB without a length") << "query" << false;
}

void FirestoreFaultyRepliesTest::oversizedRepliesAreRefused() {
  QFETCH(QString, operation);
  QFETCH(bool, announced);
  m_server.setHandler([announced](const FirestoreRequest& request) {
    if (announced) {
      // The headers promise 60 MB; only the first bytes ever come.
      FirestoreReply reply = FirestoreReply::json(200, "[");
      // The length promised in the headers is enough for the client to refuse the reply, without
      // waiting for a body that never comes.
      reply.declaredLength = 60'000'000;
      return reply;
    }
    // A valid answer padded with white space past 32 MiB.
    return FirestoreReply::unannounced(goodAnswer(request) + QByteArray(33 * 1024 * 1024, ' '));
  });
  auto db = clientOf(m_server);
  // Writing 33 MiB over loopback takes seconds on a loaded machine: the cap,
  // not the deadline, must be what ends the call.
  db->setRequestTimeout(std::chrono::milliseconds{30000});
  QElapsedTimer clock;
  clock.start();
  // The 40000 ms wait is longer than the 30000 ms deadline, so if the cap does not apply, the
  // deadline ends the call and the code does not match.
  QCOMPARE(outcomeOf(runOperation(db.get(), operation), 40000), QStringLiteral("resource-exhausted"));
  // Only announced replies are timed, because without a declared length the client must read until
  // it passes the cap.
  if (announced) QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
}

void FirestoreFaultyRepliesTest::repliesOfTheWrongShape_data() {
  addOperationColumn();
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("code");
  // The document name as a JSON string with its quotes, ready to splice into the "fields not an
  // object" row.
  const QByteArray name = QByteArray::fromStdString("\"" + kNames + "media/m1\"");
  // Each body is valid JSON of the wrong shape; most rows expect "unknown".
  QTest::newRow("set answered with a list") << "set" << 200 << QByteArray("[1,2,3]") << "unknown";
  QTest::newRow("set answered with an empty object") << "set" << 200 << QByteArray("{}") << "unknown";
  QTest::newRow("batch: write results not a list")
      << "batch" << 200 << QByteArray(R"({"writeResults":{},"commitTime":"2026-12-16T05:00:00Z"})") << "unknown";
  // This row expects "internal", the code for HTTP 500, even though the body's status field is a
  // number.
  QTest::newRow("get: error status a number") << "get" << 500 << QByteArray(R"({"error":{"code":"boom","status":7}})")
                                              << "internal";
  QTest::newRow("get: found document named by a number") << "get" << 200 << QByteArray(R"([{"found":{"name":5}}])")
                                                         << "unknown";
  QTest::newRow("get: missing document named by a number") << "get" << 200 << QByteArray(R"([{"missing":7}])")
                                                           << "unknown";
  QTest::newRow("get: entry not an object") << "get" << 200 << QByteArray("[7]") << "unknown";
  QTest::newRow("get: fields not an object")
      << "get" << 200 << R"([{"found":{"name":)" + name + R"(,"fields":[1]}}])" << "unknown";
  QTest::newRow("query: document named by a number") << "query" << 200 << QByteArray(R"([{"document":{"name":5}}])")
                                                      << "unknown";
  QTest::newRow("query: entry not an object") << "query" << 200 << QByteArray("[1]") << "unknown";
  // An error entry inside a 200 query reply, with a numeric status and a list as its message, must
  // give "unknown".
  QTest::newRow("query: error entry with a numeric status")
      << "query" << 200 << QByteArray(R"([{"error":{"status":3,"message":["x"]}}])") << "unknown";
}

void FirestoreFaultyRepliesTest::repliesOfTheWrongShape() {
  QFETCH(QString, operation);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, code);
  m_server.setHandler([=](const FirestoreRequest&) { return FirestoreReply::json(status, body); });
  auto db = clientOf(m_server);
  QCOMPARE(outcomeOf(runOperation(db.get(), operation)), code);
}

void FirestoreFaultyRepliesTest::destroyingTheClientEndsWaitingCalls_data() {
  addOperationColumn();
  for (const char* operation : {"get", "set", "query", "batch", "transaction"}) QTest::newRow(operation) << operation;
}

void FirestoreFaultyRepliesTest::destroyingTheClientEndsWaitingCalls() {
  QFETCH(QString, operation);
  m_server.clearRequests();
  // The server never answers, so every call stays waiting on its first request.
  m_server.setHandler([](const FirestoreRequest&) { return FirestoreReply::silent(); });
  auto db = clientOf(m_server);
  QCoro::Task<void> task = runOperation(db.get(), operation);
  // Waiting until the first request reaches the server makes reset destroy the client while the
  // call is in flight, not before it has started.
  QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 5000);
  db.reset();
  // The task outlives its client and must end as "cancelled" within 3000 ms.
  QCOMPARE(outcomeOf(std::move(task), 3000), QStringLiteral("cancelled"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FirestoreFaultyRepliesTest)
#include "tst_firestorefaultyreplies.moc"
