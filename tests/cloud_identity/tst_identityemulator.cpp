// The identity client against the Auth emulator of devstack/.

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "emulatoraccounts.h"
#include "identityrestclient.h"
#include "identityuser.h"
#include "taskoutcome.h"

using cloud::CloudError;
using cloud::IdentityRestClient;
using cloud::UserPtr;
using testing::failureCode;

namespace {

// Records the events of one stream of ID-token changes.
struct TokenEvents {
  // One delivered change: the user, null when signed out, and the token the session held at that
  // moment.
  struct Event {
    UserPtr user;
    QString token;  // the user's cached ID token when the event arrived
  };
  // Kept in delivery order. events[0] is the state at subscription time, and later entries follow
  // each sign-in, renewal or sign-out.
  std::vector<Event> events;
  // Holding this keeps the callback registered. Resetting it stops delivery, as
  // releasedSubscriptionAndGoneContextGetNothing checks.
  cloud::SubscriptionPtr subscription;

  // The callback captures this, so the TokenEvents must outlive its subscription or its context.
  // The user is cast to IdentityUser to read its cached idToken.
  void follow(IdentityRestClient& client, QObject* context) {
    subscription = client.idTokenChanges(context, [this](UserPtr user) {
      // The token the session held when the event was delivered.
      const QString token = user ? static_cast<cloud::IdentityUser*>(user.get())->idToken() : QString();
      events.push_back({std::move(user), token});
    });
  }
};

}  // namespace

// Each test builds its own client against the emulator. freshAccount records every account it
// creates, and cleanupTestCase deletes them all at the end.
class IdentityEmulatorTest : public QObject {
  Q_OBJECT

private:
  // Each call gives an independent client with no signed-in user, pointed at the emulator host
  // under a fixed API key.
  std::unique_ptr<IdentityRestClient> newClient() {
    return std::make_unique<IdentityRestClient>(QStringLiteral("test-api-key"), testing::authEmulatorHost());
  }
  // The uids of the accounts freshAccount created, kept for cleanupTestCase.
  std::vector<QString> m_createdUids;

  // The uid is recorded before any test check runs, so accounts from failed tests are deleted too.
  // qFatal ends the whole run, since no test here can proceed without an account.
  testing::TestAccount freshAccount() {
    auto account = testing::createTestAccount();
    if (account.uid.isEmpty()) qFatal("The Auth emulator did not create an account; is devstack/stack.sh running?");
    m_createdUids.push_back(account.uid);
    return account;
  }

private Q_SLOTS:
  // Asks the emulator for the project's config. Any status other than 200 stops the run with a
  // hint to start the stack.
  void initTestCase() {
    const auto reply = testing::emulatorCall("GET", QStringLiteral("/emulator/v1/projects/%1/config").arg(testing::projectId()));
    QVERIFY2(reply.status == 200, "The Auth emulator does not answer; start it with devstack/stack.sh start");
  }

  // Deletes every account recorded by freshAccount, whatever the outcome of the test that made it.
  void cleanupTestCase() {
    for (const auto& uid : m_createdUids) testing::deleteAccount(uid);
  }

  // A new client has no user. After sign-in, currentUser is the very pointer the sign-in returned,
  // and the account has not been verified.
  void signInGivesTheAccountAndItsToken() {
    const auto account = freshAccount();
    auto client = newClient();
    QVERIFY(!client->currentUser());

    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    QVERIFY(user);
    QCOMPARE(user->uid(), account.uid);
    QCOMPARE(user->email().value_or(QString()), account.email);
    QCOMPARE(user->emailVerified(), false);
    QCOMPARE(client->currentUser(), user);

    // A non-forced read uses the cached token. Its claims name the account's uid and e-mail, and
    // its expiry lies after both the issue time and now.
    const cloud::IdTokenResult result = testing::valueOf(user->getIdTokenResult(false));
    QVERIFY(!result.token.isEmpty());
    QCOMPARE(testing::valueOf(user->getIdToken(false)), result.token);  // cached, not renewed
    QCOMPARE(QString::fromStdString(result.claims.value("user_id", std::string())), account.uid);
    QCOMPARE(QString::fromStdString(result.claims.value("email", std::string())), account.email);
    QVERIFY(result.issuedAt.isValid());
    QVERIFY(result.expirationTime > result.issuedAt);
    QVERIFY(result.expirationTime > QDateTime::currentDateTimeUtc());
  }

  // The seeded administrator has the fixed uid "seed-admin" and, unlike freshly created accounts,
  // a verified address.
  void seededAdministratorIsVerified() {
    const QString password = testing::seededPassword(QStringLiteral("admin"));
    QVERIFY2(!password.isEmpty(), "devstack/.state/admin-password is missing; start the stack first");
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(QStringLiteral("admin@velmora.test"), password));
    QCOMPARE(user->uid(), QStringLiteral("seed-admin"));
    QCOMPARE(user->emailVerified(), true);
  }

  // The values "{account}", "{disabled}" and "{password}" are placeholders. The test swaps them
  // for the fresh account's values, because the data function runs before that account exists.
  void signInFailures_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addRow("wrong password") << QStringLiteral("{account}") << QStringLiteral("not-the-password")
                                    << QStringLiteral("wrong-password");
    QTest::addRow("unknown address") << QStringLiteral("nobody-here@velmora.test") << QStringLiteral("whatever1")
                                     << QStringLiteral("user-not-found");
    QTest::addRow("malformed address") << QStringLiteral("not-an-address") << QStringLiteral("whatever1")
                                       << QStringLiteral("invalid-email");
    QTest::addRow("empty password") << QStringLiteral("{account}") << QString() << QStringLiteral("missing-password");
    QTest::addRow("disabled account") << QStringLiteral("{disabled}") << QStringLiteral("{password}")
                                      << QStringLiteral("user-disabled");
  }

  // The account is disabled before the placeholders are replaced. Any e-mail beginning with '{'
  // becomes the account's address, so "{account}" and "{disabled}" both resolve to it.
  void signInFailures() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, code);
    const auto account = freshAccount();
    if (email == QLatin1String("{disabled}")) QVERIFY(testing::setAccountDisabled(account.uid, true));
    if (email.startsWith(QLatin1Char('{'))) email = account.email;
    if (password == QLatin1String("{password}")) password = account.password;

    auto client = newClient();
    TokenEvents events;
    events.follow(*client, this);
    // Waits for the initial signed-out event, so that a count of exactly one afterwards proves the
    // refusal added none.
    QTRY_COMPARE(events.events.size(), size_t(1));

    QCOMPARE(failureCode(client->signInWithEmailAndPassword(email, password)), code);
    // After a refused sign-in on a fresh client, nobody is signed in.
    QVERIFY(!client->currentUser());
    QCoreApplication::sendPostedEvents();  // anything the refusal had queued
    QCOMPARE(events.events.size(), size_t(1));  // a refused sign-in changes nothing
  }

  // A wrong password on a second sign-in fails with "wrong-password" and leaves the earlier
  // session's user as the current one.
  void failedSignInKeepsTheSignedInAccount() {
    const auto account = freshAccount();
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    QCOMPARE(failureCode(client->signInWithEmailAndPassword(account.email, QStringLiteral("wrong-one"))),
             QStringLiteral("wrong-password"));
    QCOMPARE(client->currentUser(), user);
  }

  // An empty expected code stands for success. accountExists picks between a fresh account and an
  // address with no account.
  void passwordResetMail_data() {
    QTest::addColumn<bool>("accountExists");
    QTest::addColumn<QString>("code");
    QTest::addRow("existing account") << true << QString();
    // The emulator tells unknown addresses apart (the public service may not,
    // with e-mail enumeration protection on); the sign-in screen treats this
    // code as success.
    QTest::addRow("unknown address") << false << QStringLiteral("user-not-found");
  }

  void passwordResetMail() {
    QFETCH(bool, accountExists);
    QFETCH(QString, code);
    // The millisecond suffix makes the unknown address unique for each run, so mails from earlier
    // runs cannot change the count.
    const QString email = accountExists ? freshAccount().email : QStringLiteral("no-account-%1@velmora.test")
                                                                      .arg(QDateTime::currentMSecsSinceEpoch());
    auto client = newClient();
    QCOMPARE(failureCode(client->sendPasswordResetEmail(email)), code);
    // Exactly one mail reaches an existing account. None is sent for an unknown address.
    QCOMPARE(testing::passwordResetMails(email), accountExists ? 1 : 0);
  }

  // The stream runs through the sequence null, user, user with a renewed token, null. Each step is
  // waited for before the next action.
  void streamReportsSignInRenewalAndSignOut() {
    const auto account = freshAccount();
    auto client = newClient();
    TokenEvents events;
    events.follow(*client, this);
    QVERIFY(events.events.empty());  // the first event is queued, never delivered inside the call
    QTRY_COMPARE(events.events.size(), size_t(1));
    QVERIFY(!events.events[0].user);

    // Sign-in adds the second event, and it carries the same pointer the sign-in returned.
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    QTRY_COMPARE(events.events.size(), size_t(2));
    QCOMPARE(events.events[1].user, user);
    const QString firstToken = events.events[1].token;

    // Tokens carry their issue time in whole seconds: wait for a new second
    // so that the renewed token differs from the first.
    const qint64 issued = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > issued);
    const QString renewed = testing::valueOf(user->getIdToken(true));
    // Only a forced renewal after the second has turned can give a token different from
    // firstToken.
    QVERIFY(renewed != firstToken);
    // A forced renewal produces its own event, and that event carries the renewed token.
    QTRY_COMPARE(events.events.size(), size_t(3));
    QCOMPARE(events.events[2].user, user);
    QCOMPARE(events.events[2].token, renewed);

    // Sign-out adds a fourth event with a null user and clears the current user.
    testing::valueOf(client->signOut());
    QTRY_COMPARE(events.events.size(), size_t(4));
    QVERIFY(!events.events[3].user);
    QVERIFY(!client->currentUser());
  }

  // A subscriber that arrives after sign-in gets the signed-in user as its first event, not a
  // null.
  void lateSubscriberGetsTheSignedInAccountFirst() {
    const auto account = freshAccount();
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    TokenEvents events;
    events.follow(*client, this);
    QTRY_COMPARE(events.events.size(), size_t(1));
    QCOMPARE(events.events[0].user, user);
  }

  // Two ways to stop delivery are tested side by side: dropping the subscription, and destroying
  // the context object it was bound to.
  void releasedSubscriptionAndGoneContextGetNothing() {
    const auto account = freshAccount();
    auto client = newClient();
    TokenEvents released;
    TokenEvents orphaned;
    auto context = std::make_unique<QObject>();
    released.follow(*client, this);
    orphaned.follow(*client, context.get());
    QTRY_COMPARE(released.events.size(), size_t(1));
    QTRY_COMPARE(orphaned.events.size(), size_t(1));

    TokenEvents live;  // hears both changes, after the others would have
    live.follow(*client, this);
    QTRY_COMPARE(live.events.size(), size_t(1));

    // Both are stopped before any change happens, so any further event for them would show the
    // stop did not take.
    released.subscription.reset();
    context.reset();
    testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    testing::valueOf(client->signOut());
    // Three events for live: the initial one, the sign-in, and the sign-out. The other two stay at
    // their initial single event.
    QTRY_COMPARE(live.events.size(), size_t(3));
    QCOMPARE(released.events.size(), size_t(1));
    QCOMPARE(orphaned.events.size(), size_t(1));
  }

  void tokenRenewsItselfBeforeExpiry() {
    const auto account = freshAccount();
    auto client = newClient();
    // Emulator tokens live an hour; a margin just short of that makes the
    // client renew about a second after signing in.
    client->setRenewalMargin(std::chrono::milliseconds(3600 * 1000 - 1500));
    TokenEvents events;
    events.follow(*client, this);
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    // Two events: the initial signed-out state and the sign-in.
    QTRY_COMPARE(events.events.size(), size_t(2));
    const QString first = events.events[1].token;

    QTRY_VERIFY_WITH_TIMEOUT(events.events.size() >= 3, 8000);  // nobody asked for a token
    QCOMPARE(events.events[2].user, user);
    QVERIFY(events.events[2].token != first);
    // A non-forced read now returns the background-renewed token, so the automatic renewal also
    // updates the session's cache.
    QCOMPARE(testing::valueOf(user->getIdToken(false)), events.events[2].token);
  }

  // Two forced renewals started together must resolve to the same token and raise a single change
  // event.
  void concurrentForcedRenewalsShareOneRequest() {
    const auto account = freshAccount();
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    TokenEvents events;
    events.follow(*client, this);
    QTRY_COMPARE(events.events.size(), size_t(1));
    const qint64 issued = QDateTime::currentSecsSinceEpoch();  // a renewal within this second may repeat the token
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > issued);

    QString first;
    QString second;
    bool firstDone = false;
    bool secondDone = false;
    // Both renewals are started before either completes. QCoro::connect runs each lambda when its
    // task finishes.
    QCoro::connect(user->getIdToken(true), this, [&](QString token) { first = token; firstDone = true; });
    QCoro::connect(user->getIdToken(true), this, [&](QString token) { second = token; secondDone = true; });
    QTRY_VERIFY(firstDone && secondDone);
    // Equal tokens show that one request served both callers, since separate requests within a new
    // second would give different tokens.
    QCOMPARE(first, second);
    // Signing out is told next: one renewal event came before it, no more.
    testing::valueOf(client->signOut());
    // Three events: the initial one, one renewal, and the sign-out. A second renewal event would
    // have made four before the sign-out.
    QTRY_COMPARE(events.events.size(), size_t(3));
    QVERIFY(!events.events[2].user);
    QVERIFY(events.events[1].user);  // one renewal, one event
  }

  // Only the administrator's row expects an admin claim. The other two seeded accounts have none.
  void claimsCarryTheAdminClaimAsGiven_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("hasAdmin");
    QTest::addRow("administrator") << QStringLiteral("admin") << QStringLiteral("admin@velmora.test") << true;
    QTest::addRow("moderator") << QStringLiteral("moderator") << QStringLiteral("moderator@velmora.test") << false;
    QTest::addRow("account without a role") << QStringLiteral("norole") << QStringLiteral("viewer@velmora.test")
                                            << false;
  }

  void claimsCarryTheAdminClaimAsGiven() {
    QFETCH(QString, key);
    QFETCH(QString, email);
    QFETCH(bool, hasAdmin);
    const QString password = testing::seededPassword(key);
    QVERIFY2(!password.isEmpty(), "the seeded passwords are missing; start the stack first");
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(email, password));
    // Both the cached token and a freshly renewed one must carry the same claims, so renewal keeps
    // the admin claim.
    for (const bool force : {false, true}) {
      const cloud::IdTokenResult result = testing::valueOf(user->getIdTokenResult(force));
      QCOMPARE(result.claims.contains("admin"), hasAdmin);
      if (hasAdmin) {
        // The claim must be the boolean true, not a string.
        QVERIFY(result.claims["admin"].is_boolean());
        QCOMPARE(result.claims["admin"].get<bool>(), true);
      }
    }
  }

  // Once the account is disabled, a forced renewal fails with "user-disabled" and signs the client
  // out, which adds a null event.
  void renewalRefusedForGoodSignsOut() {
    const auto account = freshAccount();
    auto client = newClient();
    TokenEvents events;
    events.follow(*client, this);
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    QTRY_COMPARE(events.events.size(), size_t(2));

    QVERIFY(testing::setAccountDisabled(account.uid, true));
    QCOMPARE(failureCode(user->getIdToken(true)), QStringLiteral("user-disabled"));
    QVERIFY(!client->currentUser());
    QTRY_COMPARE(events.events.size(), size_t(3));
    QVERIFY(!events.events[2].user);
  }

  // After sign-out, a user handle that was kept gives no token, neither from the cache nor by
  // renewal.
  void signedOutAccountGivesNoToken() {
    const auto account = freshAccount();
    auto client = newClient();
    const UserPtr user = testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    testing::valueOf(client->signOut());
    QCOMPARE(failureCode(user->getIdToken(false)), QStringLiteral("no-current-user"));
    QCOMPARE(failureCode(user->getIdTokenResult(true)), QStringLiteral("no-current-user"));
  }

  // A second sign-in replaces the first. The first user's handle loses its session and gives
  // "no-current-user".
  void newSignInReplacesTheAccount() {
    const auto first = freshAccount();
    const auto second = freshAccount();
    auto client = newClient();
    const UserPtr one = testing::valueOf(client->signInWithEmailAndPassword(first.email, first.password));
    const UserPtr two = testing::valueOf(client->signInWithEmailAndPassword(second.email, second.password));
    QVERIFY(one != two);
    QCOMPARE(client->currentUser(), two);
    QCOMPARE(two->uid(), second.uid);
    QCOMPARE(failureCode(one->getIdToken(false)), QStringLiteral("no-current-user"));
  }

  // A 1 ms timer runs during the sign-in wait. ticks > 0 shows the timer fired while valueOf was
  // waiting, so the wait keeps the event loop going.
  void eventLoopStaysResponsiveDuringSignIn() {
    const auto account = freshAccount();
    auto client = newClient();
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start();
    testing::valueOf(client->signInWithEmailAndPassword(account.email, account.password));
    ticker.stop();
    QVERIFY(ticks > 0);
  }
};

QTEST_GUILESS_MAIN(IdentityEmulatorTest)
#include "tst_identityemulator.moc"
