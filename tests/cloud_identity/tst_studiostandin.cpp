// The local stack's studio back-end stand-in refuses what the caller's role
// may not do, with ID tokens from the identity client.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "emulatoraccounts.h"
#include "identityrestclient.h"
#include "taskoutcome.h"

namespace {

// The base URL comes from the environment variable, and an unset or empty variable falls back to
// the loopback default.
QString studioBase() {
  const QString base = qEnvironmentVariable("VELMORA_STUDIO_API_BASE_URL");
  return base.isEmpty() ? QStringLiteral("http://127.0.0.1:8787/api/studio") : base;
}

// Holds one reply as the tests read it. The status stays 0 when the reply carried no HTTP status,
// as on a refused connection, and the body is empty when the reply was not a JSON object.
struct Answer {
  int status = 0;
  QJsonObject body;
};

Answer call(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {}) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(studioBase() + path));
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setTransferTimeout(15000);
  QNetworkReply* reply = network.sendCustomRequest(request, method, body);
  QCoro::waitFor(qCoro(reply).waitForFinished());
  Answer answer;
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A body that is not a JSON object parses to an empty object, so the detail key is then missing
  // and every refusal row fails.
  answer.body = QJsonDocument::fromJson(reply->readAll()).object();
  delete reply;
  return answer;
}

}  // namespace

// m_tokens is filled once in initTestCase and read by each test. operator[] on a key that was
// never filled gives an empty token, and call sends an empty token without a header.
class StudioStandInTest : public QObject {
  Q_OBJECT

  std::map<QString, QString> m_tokens;  // seeded account key -> ID token

private Q_SLOTS:
  // Signs in each seeded account on the auth emulator and keeps only its unforced ID token; each
  // pass drops its client at the end. An empty seeded password fails the whole case with the hint
  // to start the stack.
  void initTestCase() {
    const std::map<QString, QString> emails = {{QStringLiteral("admin"), QStringLiteral("admin@velmora.test")},
                                               {QStringLiteral("moderator"), QStringLiteral("moderator@velmora.test")},
                                               {QStringLiteral("norole"), QStringLiteral("viewer@velmora.test")}};
    for (const auto& [key, email] : emails) {
      const QString password = testing::seededPassword(key);
      QVERIFY2(!password.isEmpty(), "start the stack first: devstack/stack.sh start");
      cloud::IdentityRestClient client(QStringLiteral("test-api-key"), testing::authEmulatorHost());
      const cloud::UserPtr user = testing::valueOf(client.signInWithEmailAndPassword(email, password));
      m_tokens[key] = testing::valueOf(user->getIdToken(false));
    }
  }

  void meReportsTheRole_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("role");
    QTest::addRow("administrator by claim") << "admin" << "administrator";
    QTest::addRow("moderator by staff document") << "moderator" << "moderator";
    // An empty expected role also passes when the reply has no role key at all, since toString()
    // of a missing value is empty.
    QTest::addRow("account without a role") << "norole" << "";
  }

  void meReportsTheRole() {
    QFETCH(QString, account);
    QFETCH(QString, role);
    const Answer answer = call("GET", QStringLiteral("/me"), m_tokens[account]);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body.value(QStringLiteral("role")).toString(), role);
  }

  void refusals_data() {
    QTest::addColumn<QString>("account");  // empty: no token; "forged": not an ID token
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArray adBody = R"({"fields":{"title":"Refused ad"},"merge":true})";
    QTest::addRow("no token") << "" << QByteArray("GET") << "/me" << QByteArray() << 401;
    QTest::addRow("forged token") << "forged" << QByteArray("GET") << "/media/stats" << QByteArray() << 401;
    QTest::addRow("no role, search") << "norole" << QByteArray("GET") << "/media/search?q=&limit=50&offset=0&ongoing_only=false"
                                     << QByteArray() << 403;
    QTest::addRow("no role, stats") << "norole" << QByteArray("GET") << "/media/stats" << QByteArray() << 403;
    QTest::addRow("moderator, delete media") << "moderator" << QByteArray("DELETE") << "/media/seed-movie-bagan"
                                             << QByteArray() << 403;
    QTest::addRow("moderator, edit another's media")
        << "moderator" << QByteArray("PUT") << "/media/seed-movie-bagan"
        << QByteArray(R"({"create":false,"payload":{"title":"Changed","type":"movie"}})") << 403;
    QTest::addRow("moderator, create moderator") << "moderator" << QByteArray("POST") << "/moderators"
                                                 << QByteArray(R"({"email":"x@velmora.test"})") << 403;
    QTest::addRow("moderator, staff access") << "moderator" << QByteArray("PUT") << "/staff_roles/seed-moderator"
                                             << QByteArray(R"({"email":"","active":true})") << 403;
    QTest::addRow("moderator, mirrored write") << "moderator" << QByteArray("PUT") << "/v1/documents/ads/refused"
                                               << adBody << 403;
    QTest::addRow("administrator, mirrored write of a staff role")
        << "admin" << QByteArray("PUT") << "/v1/documents/staff_roles/seed-norole"
        << QByteArray(R"({"fields":{"role":"administrator","active":true},"merge":true})") << 403;
    QTest::addRow("administrator, mirrored read of another collection")
        << "admin" << QByteArray("GET") << "/v1/collections/staff_roles?limit=500" << QByteArray() << 403;
    // The id carries a percent-encoded slash, and the row expects it to be refused as malformed
    // with 400 rather than looked up.
    QTest::addRow("administrator, id with a slash") << "admin" << QByteArray("GET") << "/media/a%2Fb" << QByteArray()
                                                    << 400;
    QTest::addRow("administrator, edit of a missing item")
        << "admin" << QByteArray("PUT") << "/media/no-such-item"
        << QByteArray(R"({"create":false,"payload":{"title":"Gone","type":"movie"}})") << 404;
  }

  // The account column picks the token. "forged" sends a fixed string not obtained from sign-in,
  // an empty account sends no token, and any other key sends that seeded account's token. Every
  // refusal must also carry a detail string.
  void refusals() {
    QFETCH(QString, account);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QString token;
    if (account == QLatin1String("forged")) {
      token = QStringLiteral("eyJhbGciOiJub25lIn0.eyJ1c2VyX2lkIjoic2VlZC1hZG1pbiIsImFkbWluIjp0cnVlfQ.");
    } else if (!account.isEmpty()) {
      token = m_tokens[account];
    }
    const Answer answer = call(method, path, token, body);
    QCOMPARE(answer.status, status);
    QVERIFY(answer.body.value(QStringLiteral("detail")).isString());
  }

  // Checks paging with a limit of 2 from offset 0. With 5 items in all, 2 are shown, next_offset
  // is 2 and has_more is true; with 1 item in all, 1 is shown, next_offset is 1 and has_more is
  // false. Every item shown must be ongoing, as ongoing_only asks.
  void moderatorReachesTheMediaRoutes() {
    const QString token = m_tokens[QStringLiteral("moderator")];
    const Answer search = call("GET", QStringLiteral("/media/search?q=&limit=2&offset=0&ongoing_only=true"), token);
    QCOMPARE(search.status, 200);
    const int total = search.body.value(QStringLiteral("total")).toInt();
    const qsizetype shown = search.body.value(QStringLiteral("items")).toArray().size();
    QCOMPARE(shown, qsizetype(std::min(total, 2)));
    QCOMPARE(search.body.value(QStringLiteral("next_offset")).toInt(), int(shown));
    QCOMPARE(search.body.value(QStringLiteral("has_more")).toBool(), total > 2);
    for (const auto& item : search.body.value(QStringLiteral("items")).toArray()) {
      QCOMPARE(item.toObject().value(QStringLiteral("seriesStatus")).toString(), QStringLiteral("ongoing"));
    }

    const Answer stats = call("GET", QStringLiteral("/media/stats"), token);
    QCOMPARE(stats.status, 200);
    // A missing moderators entry or seed-moderator key yields an empty object, so the isDouble()
    // checks below fail.
    const QJsonObject own = stats.body.value(QStringLiteral("moderators")).toObject().value(QStringLiteral("seed-moderator")).toObject();
    for (const char* key : {"videos", "series", "todayVideos", "todaySeries"}) QVERIFY(own.value(QLatin1String(key)).isDouble());
  }
};

QTEST_GUILESS_MAIN(StudioStandInTest)
#include "tst_studiostandin.moc"
