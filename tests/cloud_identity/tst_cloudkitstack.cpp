// The kit's wiring against the local stack: the document database sends the
// signed-in account's ID token, so the database's security rules see the
// staff account, and its snapshot streams follow sign-in and sign-out.

#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "emulatoraccounts.h"
#include "taskoutcome.h"

using cloud::CloudError;

namespace {

// Turns one read into a single string that a data row can compare: "ok" when the document exists,
// "absent" when the read is allowed but finds nothing, or the CloudError's code when the read
// fails, e.g. "permission-denied" when the rules refuse it.
QCoro::Task<QString> readOutcome(cloud::DocumentDatabase& database, QString path) {
  try {
    const cloud::DocumentSnapshot snapshot = co_await database.getDocument(path);
    co_return snapshot.exists ? QStringLiteral("ok") : QStringLiteral("absent");
  } catch (const CloudError& error) {
    co_return error.code();
  }
}

}  // namespace

// Both tests share the app that initTestCase registers. Each test signs out before it starts and
// again at its end, so one row's account never carries into the next row or test.
class CloudKitStackTest : public QObject {
  Q_OBJECT

  cloud::CloudApp* m_app = nullptr;

private Q_SLOTS:
  // Registers the default app with fixed demo options and the stack's project ID. The
  // seeded-password check stops the run early with a start hint, because every row below signs in
  // with seeded accounts.
  void initTestCase() {
    cloud::AppOptions options;
    options.apiKey = QStringLiteral("demo-velmora-api-key");
    options.appId = QStringLiteral("1:000000000000:web:velmorastudio");
    options.projectId = testing::projectId();
    options.storageBucket = QStringLiteral("demo-velmora.appspot.com");
    // The app comes back from the initialize task through valueOf and is kept in m_app for
    // identityFor and databaseFor below.
    m_app = testing::valueOf(cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), options));
    QVERIFY(m_app);
    QVERIFY2(!testing::seededPassword(QStringLiteral("admin")).isEmpty(), "start the stack first: devstack/stack.sh start");
  }

  // Each row gives a seeded account key for seededPassword and its e-mail address, a document
  // path, and the expected readOutcome. Pairing each role with both documents shows the split:
  // settings read only for the administrator, media for the administrator and the moderator.
  void rulesSeeTheSignedInAccount_data() {
    QTest::addColumn<QString>("account");  // seeded key, or empty for nobody
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");
    const QString settings = QStringLiteral("app_settings/telegram");
    const QString media = QStringLiteral("media/seed-movie-bagan");
    QTest::addRow("nobody, settings") << QString() << QString() << settings << "permission-denied";
    QTest::addRow("nobody, media") << QString() << QString() << media << "permission-denied";
    QTest::addRow("administrator, settings") << "admin" << "admin@velmora.test" << settings << "ok";
    QTest::addRow("administrator, media") << "admin" << "admin@velmora.test" << media << "ok";
    QTest::addRow("moderator, media") << "moderator" << "moderator@velmora.test" << media << "ok";
    QTest::addRow("moderator, settings") << "moderator" << "moderator@velmora.test" << settings << "permission-denied";
    QTest::addRow("account without role, media") << "norole" << "viewer@velmora.test" << media << "permission-denied";
    // A read that is allowed but finds no document gives "absent", not a refusal.
    QTest::addRow("account without role, own staff document")
        << "norole" << "viewer@velmora.test" << QStringLiteral("staff_roles/seed-norole") << "absent";
  }

  // The opening sign-out means every row starts signed out, even if an earlier row failed before
  // its closing sign-out.
  void rulesSeeTheSignedInAccount() {
    QFETCH(QString, account);
    QFETCH(QString, email);
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    // Identity and database are both looked up for the same m_app, so the database's reads carry
    // this client's sign-in.
    cloud::IdentityClient* identity = cloud::authService().identityFor(m_app);
    cloud::DocumentDatabase* database = cloud::firestoreService().databaseFor(m_app);
    QVERIFY(identity && database);
    testing::valueOf(identity->signOut());
    if (!account.isEmpty()) {
      testing::valueOf(identity->signInWithEmailAndPassword(email, testing::seededPassword(account)));
    }
    QCOMPARE(testing::valueOf(readOutcome(*database, path)), outcome);
    testing::valueOf(identity->signOut());
  }

  // One listener on the media document stays open through four sign-in changes. snapshots records
  // exists for each delivered snapshot and errors records each error code, so the list lengths
  // show exactly which changes the stream reported.
  void streamsFollowTheSignedInAccount() {
    cloud::IdentityClient* identity = cloud::authService().identityFor(m_app);
    cloud::DocumentDatabase* database = cloud::firestoreService().databaseFor(m_app);
    QVERIFY(identity && database);
    testing::valueOf(identity->signOut());
    testing::valueOf(identity->signInWithEmailAndPassword(QStringLiteral("moderator@velmora.test"),
                                                          testing::seededPassword(QStringLiteral("moderator"))));
    QList<bool> snapshots;  // exists, per snapshot
    QStringList errors;
    // The lambdas capture snapshots, errors and laterErrors by reference. context is the receiver
    // of both listeners, and it lives in the same scope as those locals.
    QObject context;
    const auto stream = database->listenDocument(
        QStringLiteral("media/seed-movie-bagan"), &context,
        [&](const cloud::DocumentSnapshot& snapshot) { snapshots.append(snapshot.exists); },
        [&](const CloudError& error) { errors.append(error.code()); });
    // Signed in as the moderator, the stream delivers exactly one snapshot, and the document
    // exists.
    QTRY_COMPARE_WITH_TIMEOUT(snapshots, QList<bool>{true}, 10000);

    // Another account without a role: the open stream learns of it and is refused.
    testing::valueOf(identity->signInWithEmailAndPassword(QStringLiteral("viewer@velmora.test"),
                                                          testing::seededPassword(QStringLiteral("norole"))));
    // Switching to the account without a role produces exactly one refusal and no further
    // snapshot.
    QTRY_COMPARE_WITH_TIMEOUT(errors, QStringList{"permission-denied"}, 10000);
    // Signed out: refused still, not told twice.
    testing::valueOf(identity->signOut());
    // A stream opened now is refused after the open one has been asked again.
    QStringList laterErrors;
    // A second listener on another path, opened while signed out, must be refused on its own.
    const auto later = database->listenDocument(
        QStringLiteral("media/seed-movie-bagan-later"), &context, [](const cloud::DocumentSnapshot&) {},
        [&](const CloudError& error) { laterErrors.append(error.code()); });
    QTRY_COMPARE_WITH_TIMEOUT(laterErrors, QStringList{"permission-denied"}, 10000);
    // By the time the later stream has been refused, the first stream still holds one error: the
    // sign-out after a refusal is not reported again.
    QCOMPARE(errors, QStringList{"permission-denied"});
    // The moderator again: the document reads again.
    testing::valueOf(identity->signInWithEmailAndPassword(QStringLiteral("moderator@velmora.test"),
                                                          testing::seededPassword(QStringLiteral("moderator"))));
    // Signing the moderator in again makes the refused stream deliver a second snapshot, so a
    // refusal does not close the stream for good.
    QTRY_COMPARE_WITH_TIMEOUT(snapshots, (QList<bool>{true, true}), 10000);
    QCOMPARE(errors, QStringList{"permission-denied"});
    testing::valueOf(identity->signOut());
  }
};

// Runs under a QCoreApplication without GUI, which gives the event loop that QTRY_ waits and the
// coroutine tasks need.
QTEST_GUILESS_MAIN(CloudKitStackTest)
#include "tst_cloudkitstack.moc"
