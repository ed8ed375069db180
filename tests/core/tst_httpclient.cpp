#include "tst_httpclient.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>

#include "awaittask.h"
#include "errors.h"
#include "httpclient.h"

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

HttpRequest get(const QString& url, std::chrono::milliseconds timeout = 5000ms) {
  HttpRequest request;
  request.method = "GET";
  request.url = QUrl(url);
  request.timeout = timeout;
  return request;
}

}  // namespace

void HttpClientTest::init() { m_server.reset(); }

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
  QTest::addRow("UTF-16 named") << QByteArray("text/plain; charset=utf-16le") << QByteArray("h\0i\0", 4)
                                << QStringLiteral("hi");
  QTest::addRow("text without charset: Latin-1") << QByteArray("text/plain") << utf8
                                                 << QString::fromLatin1(utf8);
  QTest::addRow("no content type: Latin-1") << QByteArray() << QByteArray("\xe9") << QStringLiteral("é");
  QTest::addRow("unknown charset: Latin-1") << QByteArray("text/html; charset=x-klingon") << QByteArray("\xe9")
                                            << QStringLiteral("é");
  QTest::addRow("empty body") << QByteArray("application/json") << QByteArray() << QString();
}
void HttpClientTest::text() {
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, text);
  HttpResponse response;
  response.status = 200;
  response.contentType = contentType;
  response.body = body;
  QCOMPARE(response.text(), text);
}

void HttpClientTest::invalidTextIsAFormatError_data() {
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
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
  QCOMPARE(outcome.value->body, QByteArray(R"({"ok":true})"));
}

void HttpClientTest::timeOutAbortsTheRequest() {
  m_server.setDefaultReply(ScriptedReply::silent());
  QElapsedTimer elapsed;
  elapsed.start();
  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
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
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    url = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close();
  } else if (situation == u"dropped") {
    reply.dropConnection = true;
  } else if (situation == u"truncated") {
    reply.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
  } else {
    reply.raw = QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
  }
  m_server.setDefaultReply(reply);
  HttpClient client;
  QPointer<QTcpSocket> socket;
  auto task = client.send(get(url, 2000ms));
  if (situation == u"truncated" || situation == u"garbage") {
    // Close the server's side once the partial answer has gone out.
    QTimer::singleShot(100, &m_server, [this] {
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
  QVERIFY(client.isClosed());
  const auto outcome = awaitTask(client.send(get(m_server.origin() + QStringLiteral("/x"))));
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
  QCOMPARE(m_server.requestCount(), 0);
}

void HttpClientTest::closeEndsRunningRequests() {
  m_server.setDefaultReply(ScriptedReply::silent());
  HttpClient client;
  auto task = client.send(get(m_server.origin() + QStringLiteral("/x"), 5000ms));
  QTimer::singleShot(50, &client, [&client] { client.close(); });
  QElapsedTimer elapsed;
  elapsed.start();
  const auto outcome = awaitTask(std::move(task));
  QVERIFY2(outcome.failedWith<ConnectionError>(), qPrintable(outcome.describe()));
  QVERIFY(elapsed.elapsed() < 2000);
}

QTEST_GUILESS_MAIN(HttpClientTest)
