#include "tst_httpclient.h"

#include <memory>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "awaittask.h"
#include "errors.h"
#include "httpclient.h"

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

// Builds a GET with the given time-out; cases change the method, headers or body afterwards. The 5
// s default is ample for replies, while time-out cases pass their own short value.
HttpRequest get(const QString& url, std::chrono::milliseconds timeout = 5000ms) {
  HttpRequest request;
  request.method = "GET";
  request.url = QUrl(url);
  request.timeout = timeout;
  return request;
}

}  // namespace

// Qt Test calls init before every test function and every data row, so each one starts with a
// freshly reset server.
void HttpClientTest::init() { m_server.reset(); }

// JSON defaults to UTF-8 whatever the case of its type, and a named charset, quoted or not, wins.
// Text with no charset, no type at all or an unknown charset falls back to Latin-1.
void HttpClientTest::text_data() {
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("text");
  const QByteArray utf8 = "Caf\xc3\xa9 \xe1\x80\x99";  // "Café မ"
  QTest::addRow("JSON without charset: UTF-8") << QByteArray("application/json") << utf8 << QStringLiteral("Café မ");
  QTest::addRow("JSON, type in capitals") << QByteArray("Application/JSON") << utf8 << QStringLiteral("Café မ");
  QTest::addRow("JSON naming Latin-1") << QByteArray("application/json; charset=iso-8859-1")
                                       << QByteArray("Caf\xe9") << QStringLiteral("Café");
  QTest::addRow("quoted charset") << QByteArray("text/plain; charset=\"UTF-8\"") << utf8 << QStringLiteral("Café မ");
  // Two UTF-16LE code units, 'h' and 'i', each followed by a zero byte; the explicit length 4
  // keeps the zeros in the array.
  QTest::addRow("UTF-16 named") << QByteArray("text/plain; charset=utf-16le") << QByteArray("h\0i\0", 4)
                                << QStringLiteral("hi");
  // The same UTF-8 bytes read as Latin-1 give one character per byte, so the accented letter comes
  // out as two characters.
  QTest::addRow("text without charset: Latin-1") << QByteArray("text/plain") << utf8
                                                 << QString::fromLatin1(utf8);
  QTest::addRow("no content type: Latin-1") << QByteArray() << QByteArray("\xe9") << QStringLiteral("é");
  QTest::addRow("unknown charset: Latin-1") << QByteArray("text/html; charset=x-klingon") << QByteArray("\xe9")
                                            << QStringLiteral("é");
  // An empty body yields a null QString rather than an error.
  QTest::addRow("empty body") << QByteArray("application/json") << QByteArray() << QString();
}
void HttpClientTest::text() {
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, text);
  // Only a response object is built and no network is used, so text() is checked on its decoding
  // alone.
  HttpResponse response;
  response.status = 200;
  response.contentType = contentType;
  response.body = body;
  QCOMPARE(response.text(), text);
}

void HttpClientTest::invalidTextIsAFormatError_data() {
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  // 0xff never occurs in UTF-8, and the second row stops two bytes into a three-byte sequence;
  // both must throw FormatError instead of returning text.
  QTest::addRow("broken UTF-8 in JSON") << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\"}");
  QTest::addRow("truncated UTF-8 sequence") << QByteArray("application/json; charset=utf-8") << QByteArray("\xe1\x80");
}
void HttpClientTest::invalidTextIsAFormatError() {
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  HttpResponse response;
  response.contentType = contentType;
  response.body = body;
  QVERIFY_THROWS_EXCEPTION(FormatError, response.text());
}

void HttpClientTest::sendsExactlyWhatItIsGiven() {
  HttpRequest request;
  request.method = "PUT";
  // a%2Fb must stay escaped and + must stay a plus; a client that re-encoded or decoded the URL
  // would change the target the server records.
  request.url = QUrl(m_server.origin() + QStringLiteral("/api/studio/media/a%2Fb?x=1+2"));
  request.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
  request.body = QByteArray(R"({"k":"ü"})");
  const auto outcome = awaitTask(HttpClient::sendOnce(request));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  const RecordedRequest seen = m_server.lastRequest();
  QCOMPARE(seen.method, QByteArray("PUT"));
  QCOMPARE(seen.target, QByteArray("/api/studio/media/a%2Fb?x=1+2"));
  QCOMPARE(seen.header("Authorization"), QByteArray("Bearer t"));
  QCOMPARE(seen.header("Content-Type"), QByteArray("application/json"));
  QCOMPARE(seen.body, QByteArray(R"({"k":"ü"})"));
  // Besides the given headers, no Cookie header may be added on its own.
  QVERIFY(!seen.hasHeader("Cookie"));
}

void HttpClientTest::statusesAreReplies_data() {
  QTest::addColumn<int>("status");
  QTest::addRow("200") << 200;
  QTest::addRow("204") << 204;
  QTest::addRow("301 not followed") << 301;
  QTest::addRow("307 not followed") << 307;
  QTest::addRow("404") << 404;
  QTest::addRow("503") << 503;
}
void HttpClientTest::statusesAreReplies() {
  QFETCH(int, status);
  // 204 gets an empty body because that status carries none. Every reply has a Location header, so
  // the 3xx rows offer a target, and a request count of 1 shows it was not followed.
  ScriptedReply reply = ScriptedReply::withType(status, "text/plain; charset=utf-8", status == 204 ? "" : "body");
  reply.extraHeaders.append({"Location", m_server.origin().toUtf8() + "/moved"});
  m_server.setDefaultReply(reply);
  const auto outcome = awaitTask(HttpClient::sendOnce(get(m_server.origin() + QStringLiteral("/x"))));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(outcome.value->status, status);
  QCOMPARE(outcome.value->body, status == 204 ? QByteArray() : QByteArray("body"));
  QCOMPARE(outcome.value->contentType, QByteArray("text/plain; charset=utf-8"));
  QCOMPARE(m_server.requestCount(), 1);
}

void HttpClientTest::compressedReplyIsDecoded() {
  // 31 bytes of gzip holding {"ok":true}: its Content-Length is not the body's length.
  ScriptedReply reply = ScriptedReply::json(
      200, QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\xcf\x56\xb2\x2a\x29\x2a\x4d\xad\x05\x00"
                      "\x90\x5f\xd4\xa7\x0b\x00\x00\x00",
                      31));
  reply.extraHeaders.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
  m_server.setDefaultReply(reply);
  const auto outcome = awaitTask(HttpClient::sendOnce(get(m_server.origin() + QStringLiteral("/z"))));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // The body compared is the inflated JSON, so the client undoes the gzip encoding itself instead
  // of handing back the 31 compressed bytes.
  QCOMPARE(outcome.value->body, QByteArray(R"({"ok":true})"));
}

void HttpClientTest::timeOutAbortsTheRequest() {
  // A silent server never answers, so only the 150 ms time-out can end the call.
  m_server.setDefaultReply(ScriptedReply::silent());
  QElapsedTimer elapsed;
  elapsed.start();
  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
  // A 10 ms ticker counts event-loop turns during the wait. At least 5 ticks show the wait ran
  // inside the event loop, and the 140 ms floor leaves timer slack below the nominal 150.
  ticker.start(10);
  const auto outcome = awaitTask(HttpClient::sendOnce(get(m_server.origin() + QStringLiteral("/slow"), 150ms)));
  QVERIFY2(outcome.failedWith<TimeoutError>(), qPrintable(outcome.describe()));
  QVERIFY(elapsed.elapsed() >= 140);
  QVERIFY2(ticks >= 5, "the event loop was blocked while waiting");
}

void HttpClientTest::transportFailures_data() {
  QTest::addColumn<QString>("situation");
  QTest::addRow("connection refused") << QStringLiteral("refused");
  QTest::addRow("dropped before the reply") << QStringLiteral("dropped");
  QTest::addRow("dropped inside the body") << QStringLiteral("truncated");
  QTest::addRow("not HTTP") << QStringLiteral("garbage");
}
void HttpClientTest::transportFailures() {
  QFETCH(QString, situation);
  QString url = m_server.origin() + QStringLiteral("/x");
  ScriptedReply reply;
  if (situation == u"refused") {
    // Listening on port 0 takes a free port from the system. Closing it at once leaves a port that
    // refuses connections, so the client meets a refusal rather than a silent peer.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    url = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
  } else if (situation == u"dropped") {
    reply.dropConnection = true;
  } else if (situation == u"truncated") {
    // Declares 100 bytes of body but sends five, so the reply can only end when the server closes.
    reply.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
  } else {
    // A non-HTTP banner from which no status line can be parsed.
    reply.raw = QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
  }
  m_server.setDefaultReply(reply);
  HttpClient client;
  QObject thisCase;  // the closing below must not outlive this case and hit the next one
  // The transport's reason is logged, once, with the URL but not its query.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^GET http://127\\.0\\.0\\.1:\\d+/x failed: \\S.*$")));
  // The query carries a key, and the expected warning pattern ends the URL at /x. A logged query
  // would not match, and Qt Test fails a case whose ignored message never arrives.
  auto task = client.send(get(url + QStringLiteral("?key=SECRET-KEY"), 2000ms));
  if (situation == u"truncated" || situation == u"garbage") {
    // Close the server's side once the partial answer has gone out.
    QTimer::singleShot(100, &thisCase, [this] {
      // Disconnecting every server-side socket ends the truncated body and the garbage reply,
      // which the client must report as ConnectionError.
      for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>())
        s->disconnectFromHost();
    });
  }
  const auto outcome = awaitTask(std::move(task));
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
}

void HttpClientTest::closedClientRefuses() {
  HttpClient client;
  client.close();
  // A closed client must fail its sends with ConnectionError, and a request count of 0 shows it
  // never reached the server.
  QVERIFY(client.isClosed());
  const auto outcome = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/x"))));
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.requestCount(), 0);
}

void HttpClientTest::closeEndsRunningRequests() {
  m_server.setDefaultReply(ScriptedReply::silent());
  HttpClient client;
  auto task = client.send(get(m_server.origin() + QStringLiteral("/x"), 5000ms));
  // Closing from a 50 ms timer ends a call that would otherwise wait 5 s; the 2 s bound tells a
  // prompt abort apart from the time-out.
  QTimer::singleShot(50, &client, [&client] { client.close(); });
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(std::move(task));
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
  QVERIFY(elapsed.elapsed() < 2000);
}

// The time-out is a deadline for the whole call: a server that sends one byte
// every 20 ms (a 200-byte body takes 4 s) does not keep a 300 ms call open.
void HttpClientTest::deadlineCoversTheWholeRequest() {
  ScriptedReply reply = ScriptedReply::json(200, QByteArray(200, 'x'));
  reply.dripIntervalMs = 20;
  m_server.setDefaultReply(reply);
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(HttpClient::sendOnce(get(m_server.origin() + QStringLiteral("/drip"), 300ms)));
  const qint64 ms = elapsed.elapsed();
  QVERIFY2(outcome.failedWith<TimeoutError>(), qPrintable(outcome.describe()));
  // The 285 ms floor allows timer slack, and the 1500 ms ceiling is far below the 4 s the drip
  // takes, so the bytes arriving did not extend the deadline.
  QVERIFY2(ms >= 285 && ms < 1500, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
}

void HttpClientTest::oversizedReplyFailsClearly_data() {
  QTest::addColumn<QByteArray>("raw");
  QTest::addColumn<qint64>("limit");  // 0: the client's own
  QTest::addColumn<QString>("expected");  // "too large", "truncated" or "ok"
  QTest::addColumn<int>("pieceBytes");    // > 0: sent in pieces of this size, every 5 ms
  // The shared head lacks its closing blank line, so each row adds its own length header and the
  // blank line before the body.
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  // Declared above 32 MiB: refused on the head, without waiting for the body.
  QTest::addRow("declared 32 MiB + 1 byte") << head + "Content-Length: 33554433\r\n\r\n[1," << qint64(0)
                                            << QStringLiteral("too large") << 0;
  // Exactly 32 MiB declared is allowed: it fails only because the server
  // hangs up after a few bytes.
  QTest::addRow("declared 32 MiB") << head + "Content-Length: 33554432\r\n\r\n[1," << qint64(0)
                                   << QStringLiteral("truncated") << 0;
  // No length declared, and the body keeps coming past the limit.
  QTest::addRow("undeclared, past a 1 MiB limit") << head + "\r\n" + QByteArray(8 * 1024 * 1024, ' ')
                                                  << qint64(1024 * 1024) << QStringLiteral("too large") << 128 * 1024;
  // Exactly at the limit succeeds: 1048576 bytes declared and sent is not larger than 1 MiB.
  QTest::addRow("declared at a 1 MiB limit") << head + "Content-Length: 1048576\r\n\r\n" + QByteArray(1024 * 1024, ' ')
                                             << qint64(1024 * 1024) << QStringLiteral("ok") << 0;
}

void HttpClientTest::oversizedReplyFailsClearly() {
  QFETCH(QByteArray, raw);
  QFETCH(qint64, limit);
  QFETCH(QString, expected);
  QFETCH(int, pieceBytes);
  ScriptedReply reply;
  reply.raw = raw;
  if (pieceBytes > 0) {
    reply.dripIntervalMs = 5;
    reply.dripPieceBytes = pieceBytes;
  }
  m_server.setDefaultReply(reply);
  HttpClient client;
  if (limit > 0)
    client.setMaxReplyBytes(limit);
  QObject thisCase;
  // The truncated row never sends its 32 MiB, so the server's sockets are closed after 200 ms to
  // end it. thisCase owns the timer, so it cannot fire once this case returns.
  if (expected == u"truncated") {
    QTimer::singleShot(200, &thisCase, [this] {
      for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>())
        s->disconnectFromHost();
    });
  }
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/big"), 10000ms)));
  if (expected == u"ok") {
    QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
    QCOMPARE(outcome.value->body.size(), qsizetype(limit));
    return;
  }
  if (expected == u"truncated") {
    QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
    return;
  }
  // The too-large rows must fail with a FormatError whose message names the limit, and they must
  // do so long before the 10 s time-out.
  const auto error = outcome.errorAs<FormatError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  // Only the undeclared row sets a limit, so its message names 1 MiB; the row declared above 32
  // MiB is measured against the default.
  const QString size = limit > 0 ? QStringLiteral("1 MiB") : QStringLiteral("32 MiB");
  QVERIFY2(error->message().contains(QStringLiteral("larger than ") + size), qPrintable(error->message()));
  QVERIFY2(elapsed.elapsed() < 8000, "the call waited for its time-out instead of stopping at the limit");
}

// Deleting the client with a call in flight ends the call with an error; the
// caller resumes from the event loop, not from inside the deletion.
void HttpClientTest::destroyingTheClientEndsRunningRequests() {
  m_server.setDefaultReply(ScriptedReply::silent());
  auto* client = new HttpClient;
  bool deleting = false;
  bool resumedDuringDeletion = false;
  // The coroutine notes, when send throws, whether the deletion was still on the stack. Because
  // deleting is true only inside the timer's delete, the flag is set only if the destructor
  // resumed the caller directly.
  auto call = [](HttpClient* http, HttpRequest request, const bool* deleting, bool* resumedDuringDeletion)
      -> QCoro::Task<HttpResponse> {
    try {
      co_return co_await http->send(std::move(request));
    } catch (...) {
      *resumedDuringDeletion = *deleting;
      throw;
    }
  };
  auto task = call(client, get(m_server.origin() + QStringLiteral("/x"), 5000ms), &deleting, &resumedDuringDeletion);
  // The flag brackets the delete alone, so any resumption seen while it is true came from inside
  // the destructor.
  QTimer::singleShot(50, this, [client, &deleting] {
    deleting = true;
    delete client;
    deleting = false;
  });
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(std::move(task), 3000);
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
  // Under 2 s shows the call ended with the deletion, not with its 5 s time-out.
  QVERIFY(elapsed.elapsed() < 2000);
  QVERIFY(!resumedDuringDeletion);
}

// The shared client keeps its connection alive: a second call to the same
// server goes over the connection of the first. A server of its own, so no
// connection of an earlier test is counted or reused.
void HttpClientTest::callsInARowReuseOneConnection() {
  // shared() returns the same object on each call, which is what lets later calls reuse its
  // connection.
  QCOMPARE(&HttpClient::shared(), &HttpClient::shared());
  ScriptedHttpServer server;
  server.setDefaultReply(ScriptedReply::json(200, R"({"role":"moderator"})"));
  // Two GETs and then a PUT with a body, so reuse is checked beyond identical requests.
  for (const QByteArray& method : {QByteArray("GET"), QByteArray("GET"), QByteArray("PUT")}) {
    HttpRequest request = get(server.origin() + QStringLiteral("/api/studio/me"), 8000ms);
    request.method = method;
    if (method == "PUT")
      request.body = QByteArray(R"({"active":true})");
    const auto outcome = awaitTask(HttpClient::sendOnce(std::move(request)));
    QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
    QCOMPARE(outcome.value->status, 200);
  }
  QCOMPARE(server.requestCount(), 3);
  // Three requests over one connection; the fresh server makes both counts start at zero.
  QCOMPARE(server.connectionCount(), 1);
}

// A call that timed out, or whose caller dropped it before the reply came,
// leaves the shared client working: the late reply lands nowhere and the next
// call gets its own reply.
void HttpClientTest::sharedClientOutlivesFailedAndAbandonedCalls() {
  ScriptedHttpServer server;
  server.setReplyFor("/silent", ScriptedReply::silent());
  ScriptedReply late = ScriptedReply::json(200, R"({"late":true})");
  // The late reply drips 4 bytes every 20 ms, so it is still arriving after its caller has gone.
  late.dripIntervalMs = 20;
  late.dripPieceBytes = 4;
  server.setReplyFor("/late", late);
  server.setDefaultReply(ScriptedReply::json(200, R"({"ok":true})"));

  // 100 ms against the silent path: the first call on the shared client times out.
  const auto timedOut = awaitTask(HttpClient::sendOnce(get(server.origin() + QStringLiteral("/silent"), 100ms)));
  QVERIFY2(timedOut.failedWith<TimeoutError>(), qPrintable(timedOut.describe()));

  {
    // The caller goes away with the call in flight.
    auto dropped = std::make_unique<QCoro::Task<HttpResponse>>(
        HttpClient::sendOnce(get(server.origin() + QStringLiteral("/late"), 5000ms)));
    // Waits until the server holds the request before the task is destroyed at the end of the
    // block, so the call really is in flight when it is dropped.
    QTRY_VERIFY(server.requestCount() == 2);
  }
  QTRY_COMPARE(server.repliesWritten(), 1);  // the late reply has come in full meanwhile

  // This call must get its own default reply, not leftover bytes of the abandoned one.
  const auto next = awaitTask(HttpClient::sendOnce(get(server.origin() + QStringLiteral("/next"), 5000ms)));
  QVERIFY2(next.ok(), qPrintable(next.describe()));
  QCOMPARE(next.value->body, QByteArray(R"({"ok":true})"));
  QVERIFY(!HttpClient::shared().isClosed());
}

// Plain HTTP goes out on a socket of the calling thread with Nagle's
// algorithm off: a request written in pieces (a body past the first write)
// would otherwise wait for the server's delayed acknowledgement, and every
// reply would be handed over from a network thread.
void HttpClientTest::plainHttpRidesOnALowDelaySocketOfTheCallersThread() {
  HttpClient client;
  HttpRequest request = get(m_server.origin() + QStringLiteral("/upload"));
  request.method = "PUT";
  // A 40 KiB body forces the request out in several writes.
  request.body = QByteArray(40 * 1024, 'x');
  const auto outcome = awaitTask(client.send(request));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.lastRequest().body.size(), 40 * 1024);
  // The socket is a child of the client. Exactly one exists, it lives on this thread, and
  // LowDelayOption (TCP_NODELAY) reads back as 1.
  const QList<QTcpSocket*> sockets = client.findChildren<QTcpSocket*>();
  QCOMPARE(sockets.size(), 1);
  QCOMPARE(sockets.first()->thread(), QThread::currentThread());
  QCOMPARE(sockets.first()->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void HttpClientTest::repliesEndWhereTheirFramingSays_data() {
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("raw");
  QTest::addColumn<bool>("serverCloses");  // the reply ends where the server closes
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("connections");  // after a second, plain call
  // Chunk sizes are hexadecimal: 4 bytes and then 3 give {"a":1}. The extension after ';' and the
  // trailer after the 0 chunk must be skipped, and the connection stays reusable.
  QTest::addRow("chunked, with an extension and a trailer")
      << QByteArray("GET")
      << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nT: 1\r\n\r\n")
      << false << QByteArray(R"({"a":1})") << 1;
  // With neither a length nor chunking, the body runs until the close, so the follow-up call needs
  // a second connection.
  QTest::addRow("no length: up to the close") << QByteArray("GET")
                                              << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it")
                                              << true << QByteArray("all of it") << 2;
  // HTTP/1.0 without keep-alive and Connection: close both end the connection after the reply, so
  // the follow-up opens a new one.
  QTest::addRow("HTTP/1.0 without keep-alive") << QByteArray("GET")
                                               << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
                                               << false << QByteArray("ok") << 2;
  QTest::addRow("Connection: close") << QByteArray("GET")
                                     << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok")
                                     << false << QByteArray("ok") << 2;
  // 100 Continue is interim: the client skips it, reads the 200 that follows and keeps the
  // connection.
  QTest::addRow("an interim 100 before the answer")
      << QByteArray("PUT") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
      << false << QByteArray("ok") << 1;
  // HEAD and 304 replies carry no body whatever Content-Length says; a client that waited for 5
  // bytes would wait for bytes that never come.
  QTest::addRow("HEAD: a length but no body") << QByteArray("HEAD")
                                              << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n") << false
                                              << QByteArray() << 1;
  QTest::addRow("304: no body") << QByteArray("GET") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n")
                                << false << QByteArray() << 1;
}
void HttpClientTest::repliesEndWhereTheirFramingSays() {
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, raw);
  QFETCH(bool, serverCloses);
  QFETCH(QByteArray, body);
  QFETCH(int, connections);
  ScriptedReply reply;
  reply.raw = raw;
  // The raw reply is queued for the first request only; every later request gets the JSON default.
  m_server.enqueue(reply);
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"next":true})"));
  HttpClient client;
  HttpRequest request = get(m_server.origin() + QStringLiteral("/framed"));
  request.method = method;
  auto task = client.send(request);
  // For the close-delimited row, wait until the server holds the request, then disconnect so the
  // body can end.
  if (serverCloses) {
    QTRY_COMPARE(m_server.requestCount(), 1);
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
      socket->disconnectFromHost();
  }
  const auto outcome = awaitTask(std::move(task));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(outcome.value->body, body);

  const auto next = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/next"))));
  QVERIFY2(next.ok(), qPrintable(next.describe()));
  QCOMPARE(next.value->body, QByteArray(R"({"next":true})"));
  // The connection count shows whether each framing left the connection reusable.
  QCOMPARE(m_server.connectionCount(), connections);
}

// The server may close a kept connection just as the next request goes out:
// a call that got no byte of a reply on a reused connection is sent once
// more, on a new one; a second such failure is the caller's.
void HttpClientTest::aKeptConnectionTheServerDroppedIsReplacedOnce() {
  HttpClient client;
  ScriptedReply drop;
  drop.dropConnection = true;
  // Queue: a good reply, a drop, a good reply. The second call meets the drop on the reused
  // connection, is resent on a new one and gets "again": 3 requests over 2 connections.
  m_server.enqueue(ScriptedReply::json(200, R"({"first":true})"));
  m_server.enqueue(drop);
  m_server.enqueue(ScriptedReply::json(200, R"({"again":true})"));
  const auto first = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/a"))));
  QVERIFY2(first.ok(), qPrintable(first.describe()));
  const auto second = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/b"))));
  QVERIFY2(second.ok(), qPrintable(second.describe()));
  QCOMPARE(second.value->body, QByteArray(R"({"again":true})"));
  QCOMPARE(m_server.requestCount(), 3);
  QCOMPARE(m_server.connectionCount(), 2);

  // Two drops in a row: the reused connection fails, the single resend fails too, and the call
  // ends in ConnectionError after requests 4 and 5.
  m_server.enqueue(drop);
  m_server.enqueue(drop);
  const auto third = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/c"))));
  QVERIFY2(third.failedWith<ConnectionError>(), qPrintable(third.describe()));
  QCOMPARE(m_server.requestCount(), 5);
}

// A header value from outside with a line break would start a header or a
// request of its own.
void HttpClientTest::headerThatWouldSplitTheRequestIsRefused() {
  HttpRequest request = get(m_server.origin() + QStringLiteral("/x"));
  request.headers = {{"Authorization", "Bearer t\r\nX-Injected: 1"}};
  // The header is refused before any connection: a FormatError and no request at the server.
  const auto outcome = awaitTask(HttpClient::sendOnce(request));
  QVERIFY2(outcome.failedWith<FormatError>(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.requestCount(), 0);
}

// Supplies main without creating a GUI application object.
QTEST_GUILESS_MAIN(HttpClientTest)
