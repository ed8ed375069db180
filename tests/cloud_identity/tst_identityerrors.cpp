// The identity client's requests and its error codes, against a scripted
// peer for what the real service will not do on demand.

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "identityerrors.h"
#include "identityreplies.h"
#include "identityrestclient.h"
#include "scriptedserver.h"
#include "taskoutcome.h"

using cloud::CloudError;
using cloud::IdentityRestClient;
using cloud::UserPtr;
using testing::failureCode;
using testing::failureOf;
using testing::ScriptedServer;
using namespace testing::replies;

// ScriptedServer answers each request with the next queued step and records every request, so
// these tests can check exact targets, headers and bodies, and can force failures the real service
// will not produce.
class IdentityErrorsTest : public QObject {
  Q_OBJECT

private:
  // The refresh token contains '+', '/', '=', '&' and '%', so form encoding must escape it. The
  // same value lets tests check that error messages never contain it.
  const QByteArray m_refreshToken = "AMf-vBx+refresh/token=with&odd%chars";
  // The issue time for every scripted token. Renewals use m_now + 5, + 7 and + 10 so that each new
  // token differs from the last.
  qint64 m_now = QDateTime::currentSecsSinceEpoch();

  // A client signed in through the scripted server.
  UserPtr signIn(IdentityRestClient& client, ScriptedServer& server) {
    // Queues exactly one reply, so the sign-in takes exactly one recorded request.
    server.reply(200, signInReply(makeToken(claimsFor(QStringLiteral("uid-1"), m_now)), m_refreshToken));
    return testing::valueOf(client.signInWithEmailAndPassword(QStringLiteral("staff@velmora.test"), QStringLiteral("pw")));
  }

private Q_SLOTS:
  // Known service messages map to fixed codes. For an unknown message, the text before " : " is
  // lower-cased and its underscores become hyphens, e.g. "SOMETHING_NEW_HAPPENED : details"
  // becomes "something-new-happened".
  void serviceMessagesMapToCodes_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code");
    QTest::addRow("EMAIL_NOT_FOUND") << "EMAIL_NOT_FOUND" << "user-not-found";
    QTest::addRow("INVALID_PASSWORD") << "INVALID_PASSWORD" << "wrong-password";
    QTest::addRow("INVALID_LOGIN_CREDENTIALS") << "INVALID_LOGIN_CREDENTIALS" << "invalid-credential";
    QTest::addRow("INVALID_EMAIL") << "INVALID_EMAIL" << "invalid-email";
    QTest::addRow("USER_DISABLED") << "USER_DISABLED" << "user-disabled";
    QTest::addRow("too many attempts, with details")
        << "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many failed "
           "login attempts."
        << "too-many-requests";
    QTest::addRow("OPERATION_NOT_ALLOWED") << "OPERATION_NOT_ALLOWED" << "operation-not-allowed";
    QTest::addRow("PASSWORD_LOGIN_DISABLED") << "PASSWORD_LOGIN_DISABLED" << "operation-not-allowed";
    QTest::addRow("refresh token revoked") << "TOKEN_EXPIRED" << "user-token-expired";
    QTest::addRow("refresh token unknown") << "INVALID_REFRESH_TOKEN" << "invalid-user-token";
    QTest::addRow("plain-sentence API key refusal") << "API key not valid. Please pass a valid API key."
                                                    << "invalid-api-key";
    QTest::addRow("unknown message becomes kebab case") << "SOMETHING_NEW_HAPPENED : details" << "something-new-happened";
    // An empty message maps to the generic "internal-error".
    QTest::addRow("empty message") << "" << "internal-error";
  }

  void serviceMessagesMapToCodes() {
    QFETCH(QString, message);
    QFETCH(QString, code);
    QCOMPARE(cloud::identityErrorCode(message), code);
  }

  // A sign-in sends one POST with a JSON body of email, password and returnSecureToken, and the
  // API key goes in the query string.
  void signInRequestIsWellFormed() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("the-api-key"), server.host());
    const UserPtr user = signIn(client, server);
    QCOMPARE(user->uid(), QStringLiteral("uid-1"));
    QCOMPARE(user->emailVerified(), true);

    QCOMPARE(server.requests().size(), size_t(1));
    const auto& request = server.requests()[0];
    QCOMPARE(request.method, QByteArray("POST"));
    // Against an emulator host, the service's host name becomes the first path segment.
    QCOMPARE(request.target, QByteArray("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=the-api-key"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body, (QJsonObject{{QStringLiteral("email"), QStringLiteral("staff@velmora.test")},
                                {QStringLiteral("password"), QStringLiteral("pw")},
                                {QStringLiteral("returnSecureToken"), true}}));
  }

  // A scheme and a trailing slash on the emulator host are removed, so the base URL matches the
  // one built from the bare host.
  void emulatorHostMayCarryAScheme() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), QStringLiteral("http://") + server.host() + QStringLiteral("/"));
    QCOMPARE(client.identityToolkitBase(),
             QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(server.host()));
    QVERIFY(signIn(client, server));
  }

  // With an empty emulator host, both base URLs point to the public HTTPS services.
  void publicServiceWithoutEmulator() {
    IdentityRestClient client(QStringLiteral("k"), QString());
    QCOMPARE(client.identityToolkitBase(), QStringLiteral("https://identitytoolkit.googleapis.com/v1/"));
    QCOMPARE(client.secureTokenUrl(), QStringLiteral("https://securetoken.googleapis.com/v1/token"));
  }

  // When the token has no email_verified claim, the client makes a second request, accounts:lookup
  // with the new ID token, and takes emailVerified from that answer.
  void verifiedFlagComesFromTheAccountWhenTheTokenLacksIt() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), server.host());
    const QByteArray token = makeToken(claimsFor(QStringLiteral("uid-1"), m_now, std::nullopt));
    server.reply(200, signInReply(token, m_refreshToken));
    server.reply(200, R"({"users":[{"localId":"uid-1","email":"staff@velmora.test","emailVerified":true}]})");
    const UserPtr user =
        testing::valueOf(client.signInWithEmailAndPassword(QStringLiteral("staff@velmora.test"), QStringLiteral("pw")));
    QCOMPARE(user->emailVerified(), true);
    QCOMPARE(server.requests().size(), size_t(2));
    QCOMPARE(server.requests()[1].target, QByteArray("/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k"));
    QCOMPARE(QJsonDocument::fromJson(server.requests()[1].body).object().value(QStringLiteral("idToken")).toString(),
             QString::fromLatin1(token));
  }

  // Every row expects the sign-in to fail with its code and to leave nobody signed in. Transport
  // failures, a non-JSON gateway page and a 200 reply without session fields are told apart from
  // the service's own refusals.
  void failuresOverHttp_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    const int reply = int(ScriptedServer::Action::Reply);
    // An action of -1 means no scripted server is used: the client is pointed at a closed port
    // instead.
    QTest::addRow("connection refused") << -1 << 0 << QByteArray() << QByteArray() << "network-request-failed";
    QTest::addRow("connection dropped") << int(ScriptedServer::Action::Close) << 0 << QByteArray() << QByteArray()
                                        << "network-request-failed";
    QTest::addRow("no answer in time") << int(ScriptedServer::Action::Hang) << 0 << QByteArray() << QByteArray()
                                       << "network-request-failed";
    // A 502 with an HTML body counts as a network failure, not as a service error.
    QTest::addRow("proxy error page") << reply << 502 << QByteArray("text/html")
                                      << QByteArray("<html><body>Bad gateway</body></html>") << "network-request-failed";
    QTest::addRow("too many attempts")
        << reply << 400 << QByteArray("application/json")
        << serviceError(400, QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily "
                                            "disabled."))
        << "too-many-requests";
    QTest::addRow("password sign-in disabled") << reply << 400 << QByteArray("application/json")
                                               << serviceError(400, QStringLiteral("PASSWORD_LOGIN_DISABLED"))
                                               << "operation-not-allowed";
    QTest::addRow("operation not allowed") << reply << 400 << QByteArray("application/json")
                                           << serviceError(400, QStringLiteral("OPERATION_NOT_ALLOWED"))
                                           << "operation-not-allowed";
    QTest::addRow("enumeration-protected refusal") << reply << 400 << QByteArray("application/json")
                                                   << serviceError(400, QStringLiteral("INVALID_LOGIN_CREDENTIALS"))
                                                   << "invalid-credential";
    // A 500 reply with no message maps to "internal-error", the same code an empty message gives.
    QTest::addRow("server error without message") << reply << 500 << QByteArray("application/json")
                                                  << QByteArray(R"({"error":{"code":500}})") << "internal-error";
    QTest::addRow("success without a session") << reply << 200 << QByteArray("application/json")
                                               << QByteArray(R"({"kind":"x"})") << "internal-error";
  }

  void failuresOverHttp() {
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    ScriptedServer server;
    const QString host = action < 0 ? QStringLiteral("127.0.0.1:%1").arg(testing::closedPort()) : server.host();
    // Qt sends a request once more when the connection drops before any
    // answer, so the peer drops every attempt.
    for (int attempt = 0; attempt < 3 && action >= 0; ++attempt) {
      server.enqueue({ScriptedServer::Action(action), status, contentType, body});
    }
    IdentityRestClient client(QStringLiteral("k"), host);
    // The 400 ms limit makes the hanging rows fail quickly. A timeout maps to
    // "network-request-failed".
    client.setRequestTimeout(std::chrono::milliseconds(400));
    QCOMPARE(failureCode(client.signInWithEmailAndPassword(QStringLiteral("a@b.test"), QStringLiteral("pw"))), code);
    QVERIFY(!client.currentUser());
  }

  // Renewal POSTs a form-encoded grant to the token service. A refusal with INVALID_REFRESH_TOKEN
  // fails with "invalid-user-token", signs the client out, and never puts the refresh token into
  // the error text.
  void renewalIsFormEncodedAndKeepsTheRefreshTokenSecret() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), server.host());
    const UserPtr user = signIn(client, server);
    server.reply(400, serviceError(400, QStringLiteral("INVALID_REFRESH_TOKEN")));
    const auto error = failureOf(user->getIdToken(true));
    QVERIFY2(error, "the renewal was refused and must fail");
    QCOMPARE(error->code(), QStringLiteral("invalid-user-token"));
    QVERIFY(!error->message().contains(QString::fromLatin1(m_refreshToken)));
    QVERIFY(!QByteArray(error->what()).contains(m_refreshToken));

    const auto& request = server.requests().back();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/securetoken.googleapis.com/v1/token?key=k"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QUrlQuery form(QString::fromLatin1(request.body));
    QCOMPARE(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    // After decoding, the refresh_token field equals the original, so encoding loses nothing.
    QCOMPARE(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded), QString::fromLatin1(m_refreshToken));
    QVERIFY(!request.body.contains(m_refreshToken));  // percent-encoded, not raw

    // Refused for good: the account is signed out.
    QVERIFY(!client.currentUser());
  }

  // Each renewal stores the refresh token it receives, and the next renewal sends that one: here
  // the third request carries "second-refresh-token".
  void renewalRotatesTokens() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), server.host());
    const UserPtr user = signIn(client, server);
    const QByteArray renewed = makeToken(claimsFor(QStringLiteral("uid-1"), m_now + 5));
    server.reply(200, renewalReply(renewed, "second-refresh-token"));
    QCOMPARE(testing::valueOf(user->getIdToken(true)), QString::fromLatin1(renewed));
    QCOMPARE(testing::valueOf(user->getIdToken(false)), QString::fromLatin1(renewed));  // cached now

    server.reply(200, renewalReply(makeToken(claimsFor(QStringLiteral("uid-1"), m_now + 10)), "third"));
    testing::valueOf(user->getIdToken(true));
    const QUrlQuery form(QString::fromLatin1(server.requests().back().body));
    QCOMPARE(form.queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("second-refresh-token"));
  }

  void renewalWithoutConnectionKeepsTheSession_data() {
    QTest::addColumn<int>("action");
    QTest::addRow("connection dropped") << int(ScriptedServer::Action::Close);
    QTest::addRow("no answer in time") << int(ScriptedServer::Action::Hang);
  }

  // A renewal that fails on the network keeps the session. A later successful renewal then updates
  // the token and raises a second event.
  void renewalWithoutConnectionKeepsTheSession() {
    QFETCH(int, action);
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), server.host());
    client.setRequestTimeout(std::chrono::milliseconds(400));
    const UserPtr user = signIn(client, server);
    std::vector<UserPtr> events;
    auto subscription = client.idTokenChanges(this, [&events](UserPtr u) { events.push_back(std::move(u)); });
    QTRY_COMPARE(events.size(), size_t(1));

    // Three steps are queued, covering Qt resending a request once after a dropped connection.
    for (int attempt = 0; attempt < 3; ++attempt) server.enqueue({ScriptedServer::Action(action), 0, {}, {}});
    QCOMPARE(failureCode(user->getIdToken(true)), QStringLiteral("network-request-failed"));
    QCOMPARE(client.currentUser(), user);

    const QByteArray renewed = makeToken(claimsFor(QStringLiteral("uid-1"), m_now + 7));
    // Drops any unused failure steps, so the next renewal meets the success reply.
    server.clearSteps();
    server.reply(200, renewalReply(renewed, "next"));
    QCOMPARE(testing::valueOf(user->getIdToken(true)), QString::fromLatin1(renewed));
    QTRY_COMPARE(events.size(), size_t(2));
    QCOMPARE(events[1], user);
  }

  // Claims and times come from decoding the token itself, without checking a signature. A string
  // "true" stays a string, and issuedAt and expirationTime are m_now and m_now + 3600 in UTC.
  void claimsOfAnUnsignedToken() {
    ScriptedServer server;
    IdentityRestClient client(QStringLiteral("k"), server.host());
    QJsonObject claims = claimsFor(QStringLiteral("uid-1"), m_now);
    claims.insert(QStringLiteral("admin"), QStringLiteral("true"));  // a text, as given
    server.reply(200, signInReply(makeToken(claims), m_refreshToken));
    const UserPtr user =
        testing::valueOf(client.signInWithEmailAndPassword(QStringLiteral("staff@velmora.test"), QStringLiteral("pw")));
    const cloud::IdTokenResult result = testing::valueOf(user->getIdTokenResult(false));
    QVERIFY(result.claims["admin"].is_string());
    QCOMPARE(result.issuedAt, QDateTime::fromSecsSinceEpoch(m_now, Qt::UTC));
    QCOMPARE(result.expirationTime, QDateTime::fromSecsSinceEpoch(m_now + 3600, Qt::UTC));
    QCOMPARE(server.requests().size(), size_t(1));  // claims come from the token, not from the service
  }
};

QTEST_GUILESS_MAIN(IdentityErrorsTest)
#include "tst_identityerrors.moc"
