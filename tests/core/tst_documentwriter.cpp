/*
 * Qt Test cases for DocumentWriter's writeDocument and readGenreSections, run against a
 * ScriptedHttpServer. init() clears the server, points the studio base URL at it, and signs in a
 * fake user with token "tok-1". Cases check what the server recorded, whether the fallback ran,
 * and the outcome's success or error type and message. The fallback lambda counts its runs and
 * throws the error set for the case, if any. Timeout cases shrink the studio timeouts with
 * setStudioTimeoutScale and check the elapsed time.
 */
#include "tst_documentwriter.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>

#include "cloudservices.h"
#include "documentwriter.h"
#include "errors.h"
#include "httpclient.h"
#include "settings.h"
#include "studioclient.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Rethrows the stored exception to reach MessageError's text; any other type yields a placeholder
// that cannot match an expected message.
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const MessageError& e) {
    return e.message();
  } catch (...) {
  }
  return QStringLiteral("<not a message error>");
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
  // Binding to port 0 yields a free port; closing the probe leaves that port with no listener.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

std::function<QCoro::Task<void>()> DocumentWriterTest::fallback() {
  return [this]() -> QCoro::Task<void> {
    // Counted before the throw, so a failing fallback still shows one run.
    ++m_fallbackRuns;
    if (m_fallbackFailure)
      throw *m_fallbackFailure;
    co_return;
  };
}

// Installs the fake identity once for the whole class; init() only changes its user.
void DocumentWriterTest::initTestCase() { setCloudServices(&m_identity, nullptr); }

void DocumentWriterTest::init() {
  m_server.reset();
  // Run for every case, because one case points the base URL at a closed port and the next case
  // must talk to the server again.
  velmora::testing::useStudioAt(m_server.baseUrl());
  m_user = std::make_shared<FakeUser>(QStringLiteral("uid-1"), QStringLiteral("a@example.com"), QStringLiteral("tok-1"));
  m_identity.setUser(m_user);
  m_fallbackRuns = 0;
  m_fallbackFailure.reset();
  // Some cases lower the scale, so every case starts from the full timeouts.
  setStudioTimeoutScale(1.0);
}

void DocumentWriterTest::cleanup() { setStudioTimeoutScale(1.0); }

// Any 2xx status is success with no fallback, any 5xx runs the fallback once, and every other
// status, 3xx included, fails with its code in the message.
void DocumentWriterTest::statusDecidesTheFallback_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("fallbackRuns");
  QTest::addColumn<QString>("error");  // empty: success
  QTest::addRow("200 written") << 200 << 0 << QString();
  QTest::addRow("204 written") << 204 << 0 << QString();
  QTest::addRow("299 written") << 299 << 0 << QString();
  QTest::addRow("500 falls back") << 500 << 1 << QString();
  QTest::addRow("503 falls back once") << 503 << 1 << QString();
  QTest::addRow("599 falls back") << 599 << 1 << QString();
  QTest::addRow("403 refused") << 403 << 0 << QStringLiteral("VPS document write failed (403).");
  QTest::addRow("404 refused") << 404 << 0 << QStringLiteral("VPS document write failed (404).");
  QTest::addRow("499 refused") << 499 << 0 << QStringLiteral("VPS document write failed (499).");
  QTest::addRow("301 refused, not followed") << 301 << 0 << QStringLiteral("VPS document write failed (301).");
  QTest::addRow("304 refused") << 304 << 0 << QStringLiteral("VPS document write failed (304).");
}
void DocumentWriterTest::statusDecidesTheFallback() {
  QFETCH(int, status);
  QFETCH(int, fallbackRuns);
  QFETCH(QString, error);
  ScriptedReply reply = ScriptedReply::json(status, "{}");
  // The Location points back at the same server, so a followed redirect would show as a second
  // request.
  if (status == 301)
    reply.extraHeaders.append({"Location", m_server.origin().toUtf8() + "/elsewhere"});
  // A 304 reply is sent with an empty body.
  if (status == 304)
    reply.body.clear();
  m_server.setDefaultReply(reply);
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(
      QStringLiteral("ads/ad-1"), Value{{"title", "Sale"}}, fallback()));
  QCOMPARE(m_fallbackRuns, fallbackRuns);
  // Exactly one request, so 5xx statuses are not retried and redirects are not followed.
  QCOMPARE(m_server.requestCount(), 1);
  if (error.isEmpty()) {
    QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  } else {
    QVERIFY2(outcome.error, qPrintable(outcome.describe()));
    QCOMPARE(messageOf(outcome.error), error);
  }
}

// When the fallback itself throws, its CloudError becomes the call's outcome with its code kept.
void DocumentWriterTest::fallbackFailureIsTheCallsFailure() {
  m_server.setDefaultReply(ScriptedReply::json(503, "{}"));
  m_fallbackFailure = cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("permission-denied"),
                                        QStringLiteral("Missing or insufficient permissions."));
  const auto outcome = awaitTask(
      DocumentWriter::instance().writeDocument(QStringLiteral("ads/ad-1"), Value::object(), fallback()));
  QCOMPARE(m_fallbackRuns, 1);
  const auto error = outcome.errorAs<cloud::CloudError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->code(), QStringLiteral("permission-denied"));
}

void DocumentWriterTest::unreachableBackEndRunsTheFallback_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<bool>("fallbackFails");
  QTest::addRow("nothing listens") << QStringLiteral("closed port") << false;
  QTest::addRow("nothing listens, fallback refused") << QStringLiteral("closed port") << true;
  QTest::addRow("connection dropped") << QStringLiteral("dropped") << false;
  QTest::addRow("no answer within 12 s") << QStringLiteral("silent") << false;
  QTest::addRow("no answer, fallback refused") << QStringLiteral("silent") << true;
}
void DocumentWriterTest::unreachableBackEndRunsTheFallback() {
  QFETCH(QString, situation);
  QFETCH(bool, fallbackFails);
  // Only this case sees the closed port; init() points the next case back at the server.
  if (situation == u"closed port")
    velmora::testing::useStudioAt(QStringLiteral("http://127.0.0.1:%1/api/studio").arg(closedPort()));
  ScriptedReply reply;
  reply.dropConnection = situation == u"dropped";
  reply.neverAnswer = situation == u"silent";
  m_server.setDefaultReply(reply);
  // 12000 ms times 0.01 gives the 120 ms noted here.
  setStudioTimeoutScale(0.01);  // 120 ms
  if (fallbackFails)
    m_fallbackFailure = cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("permission-denied"), {});
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(QStringLiteral("app_settings/user_app_update"),
                                                                          Value{{"version", "1.0.22"}}, fallback()));
  const qint64 ms = elapsed.elapsed();
  // The silent check below works in integer steps: 12000 / 100 = 120, times 95 = 11400, divided by
  // 100 = 114 ms.
  QCOMPARE(m_fallbackRuns, 1);
  // A silent back-end is given the write's whole 12 s before the fallback (timers may fire up to 5 % early).
  if (reply.neverAnswer)
    QVERIFY2(ms >= 12000 / 100 * 95 / 100, qPrintable(QStringLiteral("fell back after %1 ms").arg(ms)));
  if (fallbackFails)
    QVERIFY2(outcome.failedWith<cloud::CloudError>(), qPrintable(outcome.describe()));
  else
    QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
}

// A blank becomes %20, '?' becomes %3F and '#' becomes %23, while a slash in the id stays a path
// separator; the body carries the fields and the merge flag.
void DocumentWriterTest::requestIsExact_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("merge");
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<QByteArray>("body");
  QTest::addRow("notification, merge off, blank in the id")
      << QStringLiteral("notifications/n 1") << false << QByteArray("/api/studio/v1/documents/notifications/n%201")
      << QByteArray(R"({"fields":{"name":"Hi","createdAt":"2024-05-01T10:00:00.000Z"},"merge":false})");
  QTest::addRow("ad, merge on, slash in the id kept apart")
      << QStringLiteral("ads/a/b") << true << QByteArray("/api/studio/v1/documents/ads/a/b")
      << QByteArray(R"({"fields":{"name":"Hi","createdAt":"2024-05-01T10:00:00.000Z"},"merge":true})");
  QTest::addRow("query marks in the id") << QStringLiteral("genre_sections/Sci?Fi#1") << true
      << QByteArray("/api/studio/v1/documents/genre_sections/Sci%3FFi%231")
      << QByteArray(R"({"fields":{"name":"Hi","createdAt":"2024-05-01T10:00:00.000Z"},"merge":true})");
}
void DocumentWriterTest::requestIsExact() {
  QFETCH(QString, path);
  QFETCH(bool, merge);
  QFETCH(QByteArray, target);
  QFETCH(QByteArray, body);
  const Value fields = {{"name", "Hi"}, {"createdAt", "2024-05-01T10:00:00.000Z"}};
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(path, fields, fallback(), merge));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  const RecordedRequest request = m_server.lastRequest();
  QCOMPARE(request.method, QByteArray("PUT"));
  QCOMPARE(request.target, target);
  QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
  QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
  QCOMPARE(request.body, body);
  // A successful request uses the current token without forcing a refresh.
  QCOMPARE(m_user->forcedRefreshes(), 0);
}

// Sign-in is missing either with no user at all or with a user whose token is empty.
void DocumentWriterTest::withoutSignInNothingIsSent_data() {
  QTest::addColumn<bool>("hasUser");
  QTest::addRow("no user") << false;
  QTest::addRow("empty token") << true;
}
void DocumentWriterTest::withoutSignInNothingIsSent() {
  QFETCH(bool, hasUser);
  if (hasUser)
    m_user->setToken(QString());
  else
    m_identity.setUser(nullptr);
  const auto outcome =
      awaitTask(DocumentWriter::instance().writeDocument(QStringLiteral("ads/a"), Value::object(), fallback()));
  // Both cases fail before any request is sent and before the fallback runs.
  QVERIFY(outcome.error);
  QCOMPARE(messageOf(outcome.error), QStringLiteral("Sign-in required"));
  QCOMPARE(m_server.requestCount(), 0);
  QCOMPARE(m_fallbackRuns, 0);
}

void DocumentWriterTest::unencodableFieldsFailWithoutFallback() {
  // Bytes 0xff and 0xfe are never valid UTF-8, so the fields cannot be encoded as JSON text.
  const Value fields = {{"name", std::string("\xff\xfe broken")}};
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(QStringLiteral("ads/a"), fields, fallback()));
  QVERIFY2(outcome.failedWith<FormatError>(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.requestCount(), 0);
  QCOMPARE(m_fallbackRuns, 0);
}

// A collection read is a GET with limit=500 that carries the bearer token and a JSON Content-Type.
void DocumentWriterTest::readGenreSectionsRequest() {
  m_server.enqueue(ScriptedReply::json(200, R"({"items":[]})"));
  const auto outcome = awaitTask(DocumentWriter::instance().readGenreSections());
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  const RecordedRequest request = m_server.lastRequest();
  QCOMPARE(request.method, QByteArray("GET"));
  QCOMPARE(request.target, QByteArray("/api/studio/v1/collections/genre_sections?limit=500"));
  QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
  QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
}

// Only the map entries of "items" are kept, in order; a nested list of maps is dropped, not
// flattened.
void DocumentWriterTest::readGenreSectionsReply_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QByteArray>("expected");  // JSON list
  QTest::addRow("maps kept in order")
      << QByteArray(R"({"items":[{"name":"Drama","order":2},{"name":"Action","order":1}],"count":2})")
      << QByteArray(R"([{"name":"Drama","order":2},{"name":"Action","order":1}])");
  QTest::addRow("non-maps dropped") << QByteArray(R"({"items":[1,"x",null,{"name":"K"},[{"name":"nested"}]]})")
                                    << QByteArray(R"([{"name":"K"}])");
  QTest::addRow("empty list") << QByteArray(R"({"items":[]})") << QByteArray("[]");
}
void DocumentWriterTest::readGenreSectionsReply() {
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, expected);
  m_server.enqueue(ScriptedReply::json(200, body));
  const auto outcome = awaitTask(DocumentWriter::instance().readGenreSections());
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // Compared as parsed values, so key order and spacing in the expected JSON do not matter.
  QCOMPARE(Value(*outcome.value), Value::parse(expected.toStdString()));
}

// Only 200 counts as success for a read, and a 503 is reported as a failure because reads have no
// fallback.
void DocumentWriterTest::readGenreSectionsFailures_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");
  QTest::addRow("204") << 204 << QByteArray() << QStringLiteral("message")
                       << QStringLiteral("VPS collection read failed (204).");
  QTest::addRow("201") << 201 << QByteArray(R"({"items":[]})") << QStringLiteral("message")
                       << QStringLiteral("VPS collection read failed (201).");
  QTest::addRow("503, no fallback") << 503 << QByteArray("{}") << QStringLiteral("message")
                                    << QStringLiteral("VPS collection read failed (503).");
  QTest::addRow("not JSON") << 200 << QByteArray("<html/>") << QStringLiteral("format") << QString();
  // A reply of another shape is no empty collection: a row added after it would be numbered 0.
  const QString noItems = QStringLiteral("The back-end sent a collection reply without its list of items.");
  QTest::addRow("items a text") << 200 << QByteArray(R"({"items":"none"})") << QStringLiteral("format") << noItems;
  QTest::addRow("items a map") << 200 << QByteArray(R"({"items":{"name":"Drama"}})") << QStringLiteral("format") << noItems;
  QTest::addRow("no items") << 200 << QByteArray(R"({"documents":[{"name":"Drama"}]})") << QStringLiteral("format")
                            << noItems;
  QTest::addRow("reply a list") << 200 << QByteArray(R"([{"name":"Drama"}])") << QStringLiteral("format") << noItems;
  // Status 0 is mapped to a silent reply further down.
  QTest::addRow("no answer") << 0 << QByteArray() << QStringLiteral("timeout") << QString();
  // Far deeper than any reply: refused as malformed instead of exhausting the stack.
  QTest::addRow("40 KB of [") << 200 << QByteArray(40 * 1024, '[') << QStringLiteral("format") << QString();
  // The nesting sits inside a section's value, so depth is refused there as well as at the top
  // level.
  QTest::addRow("200,000 nested lists inside a section")
      << 200 << QByteArray(R"({"items":[{"name":)") + QByteArray(200000, '[') + QByteArray(200000, ']') + "}]}"
      << QStringLiteral("format") << QString();
}
void DocumentWriterTest::readGenreSectionsFailures() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, kind);
  QFETCH(QString, message);
  // Scales the read's 12 s down to 120 ms, which the "no answer" row then waits out.
  setStudioTimeoutScale(0.01);
  m_server.enqueue(status == 0 ? ScriptedReply::silent() : ScriptedReply::json(status, body));
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(DocumentWriter::instance().readGenreSections());
  const qint64 ms = elapsed.elapsed();
  // By the same integer steps as the write case, the lower bound is 114 ms.
  if (kind == u"timeout")  // the read's own 12 s (timers may fire up to 5 % early)
    QVERIFY2(ms >= 12000 / 100 * 95 / 100, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
  if (kind == u"format") {
    QVERIFY2(outcome.failedWith<FormatError>(), qPrintable(outcome.describe()));
    // An empty message in the data means only the error type is checked.
    if (!message.isEmpty()) QCOMPARE(messageOf(outcome.error), message);
  } else if (kind == u"timeout") {
    QVERIFY2(outcome.failedWith<TimeoutError>(), qPrintable(outcome.describe()));
  } else {
    QVERIFY2(outcome.error, qPrintable(outcome.describe()));
    QCOMPARE(messageOf(outcome.error), message);
  }
}

// Both calls' deadline as configured on the request: 12 s, no more, no less.
void DocumentWriterTest::writeAndReadHaveTwelveSecondDeadlines() {
  std::vector<qint64> deadlines;
  // Records each request's configured timeout in milliseconds as it is sent.
  HttpClient::setRequestObserver([&deadlines](const HttpRequest& request) { deadlines.push_back(request.timeout.count()); });
  // Removes the observer even when a QVERIFY below returns early.
  auto removeObserver = qScopeGuard([] { HttpClient::setRequestObserver({}); });
  m_server.enqueue(ScriptedReply::json(200, "{}"));
  m_server.enqueue(ScriptedReply::json(200, R"({"items":[]})"));
  QVERIFY(awaitTask(DocumentWriter::instance().writeDocument(QStringLiteral("ads/a1"), Value{{"title", "T"}},
                                                             fallback(), false)).ok());
  QVERIFY(awaitTask(DocumentWriter::instance().readGenreSections()).ok());
  // init() set the scale to 1.0, so both timeouts are the full 12000 ms.
  QCOMPARE(deadlines, (std::vector<qint64>{12000, 12000}));
}

// Like a write, a read without a user fails before any request is sent.
void DocumentWriterTest::readGenreSectionsWithoutSignIn() {
  m_identity.setUser(nullptr);
  const auto outcome = awaitTask(DocumentWriter::instance().readGenreSections());
  QVERIFY(outcome.error);
  QCOMPARE(messageOf(outcome.error), QStringLiteral("Sign-in required"));
  QCOMPARE(m_server.requestCount(), 0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(DocumentWriterTest)
