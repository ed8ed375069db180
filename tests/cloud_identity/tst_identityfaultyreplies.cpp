// How the identity client takes replies that break the transfer or carry
// numbers out of range, from a scripted peer on loopback: bodies cut short,
// replies trickled a byte at a time, nesting deep enough to exhaust the
// stack, replies far too large, token lifetimes beyond what a timer counts,
// and calls still waiting when their client is destroyed.

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "core/awaittask.h"
#include "identityreplies.h"
#include "identityrestclient.h"
#include "identityuser.h"
#include "scriptedserver.h"
#include "taskoutcome.h"

using cloud::CloudError;
using cloud::IdentityRestClient;
using cloud::UserPtr;
using testing::failureCode;
using testing::ScriptedServer;
using namespace testing::replies;

namespace {

// 200,000 levels of lists: far deeper than copying or printing survives.
QByteArray deepList() { return QByteArray(200000, '[') + QByteArray(200000, ']'); }

QCoro::Task<UserPtr> signInTask(IdentityRestClient& client) {
  return client.signInWithEmailAndPassword(QStringLiteral("staff@velmora.test"), QStringLiteral("pw"));
}

const QByteArray kRefreshToken = "refresh-1";

// What the client waits for in a step that must fail.
enum class Stage { SignIn, Renewal };

}  // namespace

class IdentityFaultyRepliesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void cutRepliesAreNetworkFailures_data();
  void cutRepliesAreNetworkFailures();
  void trickledRepliesMeetTheDeadline_data();
  void trickledRepliesMeetTheDeadline();
  void deepRepliesAreRefused_data();
  void deepRepliesAreRefused();
  void deepTokenClaimsAreUnreadable();
  void oversizedRepliesAreRefused_data();
  void oversizedRepliesAreRefused();
  void outOfRangeTimesAreIgnored_data();
  void outOfRangeTimesAreIgnored();
  void longTokenLifetimesScheduleOneRenewal_data();
  void longTokenLifetimesScheduleOneRenewal();
  void destroyingTheClientEndsWaitingCalls();

private:
  qint64 m_now = QDateTime::currentSecsSinceEpoch();

  QByteArray goodToken() const { return makeToken(claimsFor(QStringLiteral("uid-1"), m_now)); }
  // Signs in through `server`, then queues `step` for the stage asked and
  // answers what that stage gives.
  QString failureAt(Stage stage, ScriptedServer::Step step, IdentityRestClient& client, ScriptedServer& server);
};

QString IdentityFaultyRepliesTest::failureAt(Stage stage, ScriptedServer::Step step, IdentityRestClient& client,
                                            ScriptedServer& server) {
  if (stage == Stage::SignIn) {
    server.enqueue(step);
    return failureCode(signInTask(client));
  }
  server.reply(200, signInReply(goodToken(), kRefreshToken));
  const UserPtr user = testing::valueOf(signInTask(client));
  server.enqueue(step);
  const QString code = failureCode(user->getIdToken(true));
  // A renewal that fails for want of a good answer keeps the session.
  if (client.currentUser() != user) return QStringLiteral("signed out");
  return code;
}

void IdentityFaultyRepliesTest::cutRepliesAreNetworkFailures_data() {
  QTest::addColumn<int>("stage");
  QTest::addColumn<bool>("wholeJson");
  QTest::newRow("sign-in, the part received is whole JSON") << int(Stage::SignIn) << true;
  QTest::newRow("sign-in, the part received is not JSON") << int(Stage::SignIn) << false;
  QTest::newRow("renewal, the part received is whole JSON") << int(Stage::Renewal) << true;
}

void IdentityFaultyRepliesTest::cutRepliesAreNetworkFailures() {
  QFETCH(int, stage);
  QFETCH(bool, wholeJson);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  const QByteArray whole = Stage(stage) == Stage::SignIn ? signInReply(goodToken(), kRefreshToken)
                                                         : renewalReply(goodToken(), "refresh-2");
  const QByteArray body = wholeJson ? whole : whole.left(whole.size() / 2);
  ScriptedServer::Step step{ScriptedServer::Action::Cut, 200, "application/json", body};
  step.declaredLength = whole.size() + 64;
  QCOMPARE(failureAt(Stage(stage), step, client, server), QStringLiteral("network-request-failed"));
}

void IdentityFaultyRepliesTest::trickledRepliesMeetTheDeadline_data() {
  QTest::addColumn<int>("stage");
  QTest::newRow("sign-in") << int(Stage::SignIn);
  QTest::newRow("renewal") << int(Stage::Renewal);
}

void IdentityFaultyRepliesTest::trickledRepliesMeetTheDeadline() {
  QFETCH(int, stage);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  client.setRequestTimeout(std::chrono::milliseconds{400});
  // A byte every 40 ms: the answer takes many seconds, and the connection is
  // never idle long enough for a time-out that restarts with every byte.
  ScriptedServer::Step step{ScriptedServer::Action::Trickle, 200, "application/json",
                            Stage(stage) == Stage::SignIn ? signInReply(goodToken(), kRefreshToken)
                                                          : renewalReply(goodToken(), "refresh-2")};
  step.trickleMs = 40;
  if (Stage(stage) == Stage::Renewal) {
    server.reply(200, signInReply(goodToken(), kRefreshToken));
    const UserPtr user = testing::valueOf(signInTask(client));
    server.enqueue(step);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(failureCode(user->getIdToken(true)), QStringLiteral("network-request-failed"));
    QVERIFY2(clock.elapsed() >= 350 && clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
    QCOMPARE(client.currentUser(), user);
    return;
  }
  server.enqueue(step);
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(failureCode(signInTask(client)), QStringLiteral("network-request-failed"));
  QVERIFY2(clock.elapsed() >= 350 && clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
}

void IdentityFaultyRepliesTest::deepRepliesAreRefused_data() {
  QTest::addColumn<int>("stage");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("code");
  QTest::newRow("sign-in answer") << int(Stage::SignIn) << 200 << "network-request-failed";
  QTest::newRow("sign-in refusal") << int(Stage::SignIn) << 400 << "network-request-failed";
  QTest::newRow("renewal answer") << int(Stage::Renewal) << 200 << "network-request-failed";
}

void IdentityFaultyRepliesTest::deepRepliesAreRefused() {
  QFETCH(int, stage);
  QFETCH(int, status);
  QFETCH(QString, code);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  const QByteArray body = "{\"idToken\":\"" + goodToken() + "\",\"refreshToken\":\"r\",\"localId\":\"uid-1\"," +
                          "\"id_token\":\"" + goodToken() + "\",\"error\":{\"message\":\"USER_DISABLED\"}," +
                          "\"deep\":" + deepList() + "}";
  QCOMPARE(failureAt(Stage(stage), {ScriptedServer::Action::Reply, status, "application/json", body}, client, server),
           code);
}

void IdentityFaultyRepliesTest::deepTokenClaimsAreUnreadable() {
  // The token itself is the service's business; its claims are read, and
  // claims nested this deep are no claims at all.
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  const QByteArray token = tokenWithPayload("{\"sub\":\"uid-1\",\"exp\":" + QByteArray::number(m_now + 3600) +
                                            ",\"email_verified\":true,\"deep\":" + deepList() + "}");
  server.reply(200, signInReply(token, kRefreshToken));
  server.reply(200, R"({"users":[{"localId":"uid-1","emailVerified":true}]})");
  const UserPtr user = testing::valueOf(signInTask(client));
  QVERIFY(user->emailVerified());  // from the account record, since the claims are unreadable
  QCOMPARE(failureCode(user->getIdTokenResult(false)), QStringLiteral("internal-error"));
}

void IdentityFaultyRepliesTest::oversizedRepliesAreRefused_data() {
  QTest::addColumn<bool>("announced");
  QTest::newRow("60 MB announced") << true;
  QTest::newRow("2 MiB of a valid answer") << false;
}

void IdentityFaultyRepliesTest::oversizedRepliesAreRefused() {
  QFETCH(bool, announced);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  client.setRequestTimeout(std::chrono::milliseconds{5000});
  if (announced) {
    // The headers promise 60 MB; a byte a second follows.
    ScriptedServer::Step step{ScriptedServer::Action::Trickle, 200, "application/json", "{\"idToken\":"};
    step.declaredLength = 60'000'000;
    step.trickleMs = 1000;
    server.enqueue(step);
  } else {
    server.reply(200, signInReply(goodToken(), kRefreshToken) + QByteArray(2 * 1024 * 1024, ' '));
  }
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(failureCode(signInTask(client)), QStringLiteral("network-request-failed"));
  if (announced) QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
  QVERIFY(!client.currentUser());
}

void IdentityFaultyRepliesTest::outOfRangeTimesAreIgnored_data() {
  // The token's `exp` claim and the reply's `expiresIn`, as JSON; an unusable
  // one counts as absent: the token then lives the default hour.
  QTest::addColumn<QByteArray>("exp");
  QTest::addColumn<QByteArray>("expiresIn");
  QTest::newRow("exp 1e16") << QByteArray("1e16") << QByteArray("\"3600\"");
  QTest::newRow("exp 1e300") << QByteArray("1e300") << QByteArray("\"3600\"");
  QTest::newRow("exp negative") << QByteArray("-1") << QByteArray("\"3600\"");
  QTest::newRow("exp beyond 64 bits") << QByteArray("18446744073709551615") << QByteArray("\"3600\"");
  QTest::newRow("expiresIn 1e300") << QByteArray() << QByteArray("1e300");
  QTest::newRow("expiresIn 1e18") << QByteArray() << QByteArray("1e18");
  QTest::newRow("expiresIn beyond 64 bits") << QByteArray() << QByteArray("18446744073709551616");
  QTest::newRow("expiresIn text beyond 64 bits") << QByteArray() << QByteArray("\"99999999999999999999\"");
  QTest::newRow("expiresIn negative") << QByteArray() << QByteArray("-5");
}

void IdentityFaultyRepliesTest::outOfRangeTimesAreIgnored() {
  QFETCH(QByteArray, exp);
  QFETCH(QByteArray, expiresIn);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  QByteArray payload = "{\"sub\":\"uid-1\",\"email_verified\":true,\"iat\":" + QByteArray::number(m_now);
  if (!exp.isEmpty()) payload += ",\"exp\":" + exp;
  payload += "}";
  const QByteArray token = tokenWithPayload(payload);
  server.reply(200, "{\"localId\":\"uid-1\",\"idToken\":\"" + token + "\",\"refreshToken\":\"r\",\"expiresIn\":" +
                        expiresIn + "}");
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const UserPtr user = testing::valueOf(signInTask(client));
  const auto* session = dynamic_cast<const cloud::IdentityUser*>(user.get());
  QVERIFY(session);
  const qint64 lifetime = before.secsTo(session->expiresAt());
  QVERIFY2(session->expiresAt().isValid() && lifetime >= 3595 && lifetime <= 3605, QByteArray::number(lifetime));
  // Renewed five minutes before the expiry, by a running timer.
  const qint64 untilRenewal = before.secsTo(client.renewalDue());
  QVERIFY2(untilRenewal >= 3295 && untilRenewal <= 3305, QByteArray::number(untilRenewal));
  const auto* timer = client.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
  QVERIFY(timer && timer->isActive() && timer->remainingTime() > 0);
  const cloud::IdTokenResult result = testing::valueOf(user->getIdTokenResult(false));
  QVERIFY(!result.expirationTime.isValid());
  QCOMPARE(result.issuedAt, QDateTime::fromSecsSinceEpoch(m_now, Qt::UTC));
}

void IdentityFaultyRepliesTest::longTokenLifetimesScheduleOneRenewal_data() {
  QTest::addColumn<qint64>("lifetimeSeconds");
  QTest::addColumn<int>("watchMs");  // how long the renewal timer must at least wait
  QTest::newRow("one hour") << qint64(3600) << 0;
  QTest::newRow("30 days (beyond an int of milliseconds)") << qint64(30 * 86400) << 0;
  // 2^32 ms plus the five-minute margin plus 1.5 s: cut to an int, the wait
  // until the renewal would be 1.5 s.
  QTest::newRow("49.7 days") << qint64((4294967296LL + 300000 + 1500) / 1000) << 2000;
  QTest::newRow("1000 years") << qint64(1000LL * 365 * 86400) << 2000;
}

void IdentityFaultyRepliesTest::longTokenLifetimesScheduleOneRenewal() {
  QFETCH(qint64, lifetimeSeconds);
  QFETCH(int, watchMs);
  ScriptedServer server;
  IdentityRestClient client(QStringLiteral("k"), server.host());
  QJsonObject claims = claimsFor(QStringLiteral("uid-1"), m_now);
  claims.insert(QStringLiteral("exp"), m_now + lifetimeSeconds);
  server.reply(200, signInReply(makeToken(claims), kRefreshToken, QString::number(lifetimeSeconds)));
  testing::valueOf(signInTask(client));

  const QDateTime expectedRenewal = QDateTime::fromSecsSinceEpoch(m_now + lifetimeSeconds - 300, Qt::UTC);
  QVERIFY2(qAbs(client.renewalDue().secsTo(expectedRenewal)) <= 5, qPrintable(client.renewalDue().toString(Qt::ISODate)));
  const auto* timer = client.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
  // Nothing is renewed early: the timer's wait was not cut to an int.
  QVERIFY(timer && timer->isActive());
  QVERIFY2(timer->remainingTime() > watchMs, QByteArray::number(timer->remainingTime()));
  QCOMPARE(server.requests().size(), size_t(1));
}

void IdentityFaultyRepliesTest::destroyingTheClientEndsWaitingCalls() {
  ScriptedServer server;
  auto client = std::make_unique<IdentityRestClient>(QStringLiteral("k"), server.host());
  server.reply(200, signInReply(goodToken(), kRefreshToken));
  const UserPtr user = testing::valueOf(signInTask(*client));

  // A renewal in flight, a second caller waiting for it, and a sign-in in flight.
  server.enqueue({ScriptedServer::Action::Hang, 0, {}, {}});
  server.enqueue({ScriptedServer::Action::Hang, 0, {}, {}});
  QCoro::Task<QString> renewal = user->getIdToken(true);
  QCoro::Task<QString> waiting = user->getIdToken(true);
  QCoro::Task<UserPtr> signIn = signInTask(*client);
  QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), size_t(3), 5000);
  client.reset();

  const auto renewed = velmora::testing::awaitTask(std::move(renewal), 3000);
  const auto waited = velmora::testing::awaitTask(std::move(waiting), 3000);
  const auto signedIn = velmora::testing::awaitTask(std::move(signIn), 3000);
  QVERIFY2(renewed.finished && renewed.failedWith<CloudError>(), qPrintable(renewed.describe()));
  QVERIFY2(waited.finished && waited.failedWith<CloudError>(), qPrintable(waited.describe()));
  QVERIFY2(signedIn.finished && signedIn.failedWith<CloudError>(), qPrintable(signedIn.describe()));
}

QTEST_GUILESS_MAIN(IdentityFaultyRepliesTest)
#include "tst_identityfaultyreplies.moc"
