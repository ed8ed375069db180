/*
 * Checks the ingest settings' pure rules: URL and API ID validation, reading form texts from a
 * stored document, and the order of saved fields. It then runs the health check against a scripted
 * HTTP server, a closed port and a silent reply. Each _data slot fills rows that its namesake
 * reads through QFETCH.
 */
#include "tst_telegramingestsettings.h"

#include <QtNetwork/QTcpServer>

#include "core/awaittask.h"
#include "core/scriptedhttpserver.h"
#include "telegramingestsettings.h"

using namespace velmora;
using namespace velmora::testing;

// Lets std::string be a test-data column type, which the stored and expected JSON columns need.
Q_DECLARE_METATYPE(std::string)

namespace {
// The single text expected for every rejected URL row.
const QString kUrlError =
    QStringLiteral("Enter an http:// or https:// server URL without credentials, query, or fragment.");
const QString kApiIdError = QStringLiteral("Enter a positive API ID.");
}  // namespace

void TelegramIngestSettingsTest::validateServerUrl_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");
  // Empty and blank input give no error.
  QTest::addRow("empty") << QString() << QString();
  QTest::addRow("blank") << QStringLiteral("   ") << QString();
  QTest::addRow("http with port") << QStringLiteral("http://127.0.0.1:8787") << QString();
  // Surrounding blanks and trailing slashes are accepted.
  QTest::addRow("https with path and trailing slashes") << QStringLiteral(" https://ingest.example.org/tg// ") << QString();
  QTest::addRow("user information") << QStringLiteral("https://user:pw@ingest.example.org") << kUrlError;
  QTest::addRow("query") << QStringLiteral("https://ingest.example.org/?key=1") << kUrlError;
  // A "?" with nothing after it still counts as a query.
  QTest::addRow("empty query") << QStringLiteral("https://ingest.example.org/?") << kUrlError;
  QTest::addRow("fragment") << QStringLiteral("https://ingest.example.org/#top") << kUrlError;
  QTest::addRow("other scheme") << QStringLiteral("ftp://ingest.example.org") << kUrlError;
  QTest::addRow("no scheme") << QStringLiteral("ingest.example.org") << kUrlError;
  QTest::addRow("not a url") << QStringLiteral("just some words") << kUrlError;
  QTest::addRow("no host") << QStringLiteral("https:///path") << kUrlError;
  // The health check's request reads these otherwise than they stand.
  QTest::addRow("shorthand IPv4 host") << QStringLiteral("http://127.0") << kUrlError;
  QTest::addRow("shorthand IPv4 host with port") << QStringLiteral("http://127.1:8787") << kUrlError;
  QTest::addRow("quotes in the host") << QStringLiteral("http://\"ingest\".example.org") << kUrlError;
  QTest::addRow("host of other characters") << QStringLiteral("http://ingest$(id).example.org") << kUrlError;
  QTest::addRow("blank in the path") << QStringLiteral("https://ingest.example.org/t g") << kUrlError;
  // A bracketed IPv6 literal is accepted.
  QTest::addRow("IPv6 host") << QStringLiteral("http://[::1]:8787") << QString();
}

void TelegramIngestSettingsTest::validateServerUrl() {
  QFETCH(QString, text);
  QFETCH(QString, error);
  // The validator returns an optional error; value_or maps "no error" to an empty string, so one
  // column holds both outcomes.
  QCOMPARE(velmora::validateServerUrl(text).value_or(QString()), error);
}

void TelegramIngestSettingsTest::validateApiId_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");
  QTest::addRow("empty") << QString() << QString();
  QTest::addRow("blank") << QStringLiteral("  ") << QString();
  // Surrounding blanks are allowed around a number.
  QTest::addRow("positive") << QStringLiteral(" 42 ") << QString();
  // Zero is rejected: the ID must be positive.
  QTest::addRow("zero") << QStringLiteral("0") << kApiIdError;
  QTest::addRow("negative") << QStringLiteral("-5") << kApiIdError;
  QTest::addRow("letters") << QStringLiteral("abc") << kApiIdError;
  QTest::addRow("decimal") << QStringLiteral("4.2") << kApiIdError;
  // Twenty digits exceed the largest qint64 (about 9.22e18, nineteen digits), so the text is
  // rejected rather than wrapped around.
  QTest::addRow("beyond 64 bits") << QStringLiteral("99999999999999999999") << kApiIdError;
}

void TelegramIngestSettingsTest::validateApiId() {
  QFETCH(QString, text);
  QFETCH(QString, error);
  QCOMPARE(velmora::validateApiId(text).value_or(QString()), error);
}

void TelegramIngestSettingsTest::formTextsFromTheStoredDocument_data() {
  QTest::addColumn<std::string>("stored");
  QTest::addColumn<QStringList>("texts");
  // An empty object, as for a missing document, gives six empty texts.
  QTest::addRow("missing document") << std::string("{}") << QStringList{"", "", "", "", "", ""};
  // The texts come in this order: ingestBaseUrl, mediaCacheBaseUrl, botToken, apiId, apiHash,
  // sessionString. With both token fields present, botToken is used, and the integer apiId 42
  // becomes "42".
  QTest::addRow("all fields, integer api id")
      << std::string(R"({"ingestBaseUrl": "http://ingest.test/", "mediaCacheBaseUrl": "https://cache.test",
                         "botToken": "1:AA", "telegramBotToken": "old", "apiId": 42, "apiHash": "h",
                         "sessionString": "s"})")
      << QStringList{"http://ingest.test/", "https://cache.test", "1:AA", "42", "h", "s"};
  // telegramBotToken is used when botToken is absent, and an empty string apiId stays empty.
  QTest::addRow("older bot token name") << std::string(R"({"telegramBotToken": "7:OLD", "apiId": ""})")
                                        << QStringList{"", "", "7:OLD", "", "", ""};
}

void TelegramIngestSettingsTest::formTextsFromTheStoredDocument() {
  QFETCH(std::string, stored);
  QFETCH(QStringList, texts);
  const TelegramSettingsTexts t = telegramSettingsFormTexts(Value::parse(stored));
  QCOMPARE((QStringList{t.ingestBaseUrl, t.mediaCacheBaseUrl, t.botToken, t.apiId, t.apiHash, t.sessionString}), texts);
}

void TelegramIngestSettingsTest::savedFieldsInOrder_data() {
  QTest::addColumn<QString>("apiId");
  QTest::addColumn<std::string>("expected");
  // dump() compares the key order as well as the values, so this row fixes the order of saved
  // fields. Blanks are trimmed but trailing slashes are kept, and " 42 " is stored as the integer
  // 42.
  QTest::addRow("integer api id") << QStringLiteral(" 42 ")
                                  << std::string(R"({"ingestBaseUrl":"http://ingest.test//","mediaCacheBaseUrl":"",)"
                                                 R"("botToken":"1:AA","apiId":42,"apiHash":"hash","sessionString":"1Bv",)"
                                                 R"("updatedAt":"SERVER","updatedBy":"admin@velmora.test"})");
  // A blank API ID is stored as an empty string, not as a number.
  QTest::addRow("empty api id stays text") << QStringLiteral("  ")
                                           << std::string(R"({"ingestBaseUrl":"http://ingest.test//","mediaCacheBaseUrl":"",)"
                                                          R"("botToken":"1:AA","apiId":"","apiHash":"hash","sessionString":"1Bv",)"
                                                          R"("updatedAt":"SERVER","updatedBy":"admin@velmora.test"})");
}

void TelegramIngestSettingsTest::savedFieldsInOrder() {
  QFETCH(QString, apiId);
  QFETCH(std::string, expected);
  const TelegramSettingsTexts texts{QStringLiteral(" http://ingest.test// "), QStringLiteral(" "),
                                    QStringLiteral(" 1:AA "), apiId, QStringLiteral("hash "), QStringLiteral(" 1Bv")};
  // updatedBy takes the given email unchanged.
  Value fields = telegramSettingsFields(texts, QStringLiteral("admin@velmora.test"));
  // updatedAt is a server-timestamp value with no fixed text. It is replaced with "SERVER" so that
  // the rest can be compared as one string.
  QVERIFY(cloud::isServerTimestamp(fields.at("updatedAt")));
  fields["updatedAt"] = "SERVER";
  QCOMPARE(fields.dump(), expected);
}

void TelegramIngestSettingsTest::healthAddressDropsTrailingSlashes() {
  // Blanks and all trailing slashes are dropped before "/health" is appended to the path.
  QCOMPARE(ingestHealthUrl(QStringLiteral(" http://127.0.0.1:9/tg/// ")).toString(),
           QStringLiteral("http://127.0.0.1:9/tg/health"));
  QCOMPARE(ingestHealthUrl(QStringLiteral("https://ingest.example.org")).toString(),
           QStringLiteral("https://ingest.example.org/health"));
}

void TelegramIngestSettingsTest::healthCheckReplies_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("healthy");
  QTest::addRow("ok true") << 200 << QByteArray(R"({"ok": true, "version": "1"})") << true;
  QTest::addRow("ok as text") << 200 << QByteArray(R"({"ok": "true"})") << false;
  QTest::addRow("ok false") << 200 << QByteArray(R"({"ok": false})") << false;
  QTest::addRow("no ok") << 200 << QByteArray(R"({"status": "up"})") << false;
  QTest::addRow("array") << 200 << QByteArray(R"([{"ok": true}])") << false;
  QTest::addRow("not json") << 200 << QByteArray("OK") << false;
  // The JSON is valid and ok is true, yet 100,000 nested arrays are expected to count as
  // unhealthy.
  QTest::addRow("ok true, nested 100,000 levels")
      << 200 << QByteArray(R"({"ok":true,"deep":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << false;
  // Only status 200 counts: a 204 with ok true is unhealthy, and so is a 503.
  QTest::addRow("other 2xx") << 204 << QByteArray(R"({"ok": true})") << false;
  QTest::addRow("server error") << 503 << QByteArray(R"({"ok": true})") << false;
}

void TelegramIngestSettingsTest::healthCheckReplies() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(bool, healthy);
  ScriptedHttpServer server;
  server.enqueue(ScriptedReply::json(status, body));
  // The two trailing slashes are stripped, so the request still goes to the single /health path.
  QCOMPARE(awaitResult(checkIngestServerHealth(server.origin() + QStringLiteral("//"))), healthy);
  QCOMPARE(server.requestCount(), 1);
}

void TelegramIngestSettingsTest::healthCheckSendsNoCredentials() {
  ScriptedHttpServer server;
  server.enqueue(ScriptedReply::json(200, R"({"ok":true})"));
  // A base path is kept: "/ingest/" becomes "/ingest/health".
  QVERIFY(awaitResult(checkIngestServerHealth(server.origin() + QStringLiteral("/ingest/"))));
  const RecordedRequest request = server.lastRequest();
  QCOMPARE(request.method, QByteArray("GET"));
  QCOMPARE(request.target, QByteArray("/ingest/health"));
  // The check is a plain GET with no authorization or content-type header and no body.
  QVERIFY(!request.hasHeader("authorization"));
  QVERIFY(!request.hasHeader("content-type"));
  QVERIFY(request.body.isEmpty());
}

void TelegramIngestSettingsTest::healthCheckOfAClosedPortFails() {
  // The probe takes a free loopback port and closes when the scope ends, so nothing listens there
  // when the check runs.
  quint16 port = 0;
  {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  }
  QCOMPARE(awaitResult(checkIngestServerHealth(QStringLiteral("http://127.0.0.1:%1").arg(port))), false);
}

void TelegramIngestSettingsTest::healthCheckGivesUpAtItsTimeOut() {
  // The default time-out is 12 s; the call below passes 300 ms, so the test does not wait for the
  // default.
  QCOMPARE(kIngestHealthTimeout, std::chrono::milliseconds(12000));
  ScriptedHttpServer server;
  server.enqueue(ScriptedReply::silent());
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(awaitResult(checkIngestServerHealth(server.origin(), std::chrono::milliseconds(300))), false);
  QVERIFY2(clock.elapsed() >= 250,  // coarse timers may fire up to 5 % early
           qPrintable(QStringLiteral("%1 ms, %2 requests").arg(clock.elapsed()).arg(server.requestCount())));
  // The upper bound shows that the check used the 300 ms passed in, not the 12 s default.
  QVERIFY(clock.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TelegramIngestSettingsTest)
