/*
 * Runs the studio client and the document writer against a live local stack made up of an identity
 * emulator, a Firestore emulator and the studio API. initTestCase signs each seeded account in on
 * the identity emulator and keeps a FakeUser holding its ID token in g_users. Each test then picks
 * an account with signInAs, which makes it the current user of g_identity, registered through
 * setCloudServices. The administrator write test creates an ads document named after the process
 * id, and cleanupTestCase deletes it straight on the emulator.
 */
#include "tst_studiostack.h"

#include <QtCore/QCoreApplication>

#include "awaittask.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "documentwriter.h"
#include "errors.h"
#include "fakeidentity.h"
#include "httpclient.h"
#include "settings.h"
#include "studioclient.h"
#include "core/seededpasswords.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

QString authHost() { return env("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099")); }
QString firestoreHost() { return env("FIRESTORE_EMULATOR_HOST", QStringLiteral("127.0.0.1:8080")); }


// Signs in on the identity emulator and answers the account's ID token.
QCoro::Task<QString> signIn(QString email, QString password) {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any")
                         .arg(authHost()));
  request.headers = {{"Content-Type", "application/json"}};
  const Value body = {{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}};
  request.body = QByteArray::fromStdString(body.dump());
  request.timeout = 10s;
  const HttpResponse response = co_await HttpClient::sendOnce(request);
  // Any status other than 200 ends the task with the reply body in the message, so a wrong
  // password or a stopped emulator shows up in token.describe().
  if (response.status != 200)
    throw MessageError(QStringLiteral("sign-in of %1 failed: %2").arg(email, QString::fromUtf8(response.body)));
  const Value reply = Value::parse(response.body.toStdString());
  co_return QString::fromStdString(reply.at("idToken").get<std::string>());
}

// key indexes both g_users and seededPassword; uid and email go into the FakeUser.
struct Account {
  QString key;
  QString email;
  QString uid;
};

const Account kAdmin{QStringLiteral("admin"), QStringLiteral("admin@velmora.test"), QStringLiteral("seed-admin")};
const Account kModerator{QStringLiteral("moderator"), QStringLiteral("moderator@velmora.test"),
                         QStringLiteral("seed-moderator")};
const Account kNoRole{QStringLiteral("norole"), QStringLiteral("viewer@velmora.test"), QStringLiteral("seed-norole")};

FakeIdentityClient g_identity;
std::map<QString, std::shared_ptr<FakeUser>> g_users;

// Makes `account` the signed-in user of the process-wide identity client.
std::shared_ptr<FakeUser> signInAs(const Account& account) {
  // std::map::at throws when the key is absent, which happens when initTestCase stopped before
  // signing this account in.
  g_identity.setUser(g_users.at(account.key));
  return g_users.at(account.key);
}

// Uses the process id, e.g. core-stack-test-4242 for pid 4242, so concurrent runs against one
// emulator write to different documents.
const QString kStackAdId = QStringLiteral("core-stack-test-%1").arg(QCoreApplication::applicationPid());

}  // namespace

void StudioStackTest::initTestCase() {
  velmora::testing::useStudioAt(env("VELMORA_STUDIO_API_BASE_URL", QStringLiteral("http://127.0.0.1:8787/api/studio")));
  // The client functions find the signed-in user through this registration; the second service is
  // left null.
  setCloudServices(&g_identity, nullptr);
  for (const Account& account : {kAdmin, kModerator, kNoRole}) {
    const QString password = seededPassword(account.key);
    // A failed QVERIFY2 returns from initTestCase, and Qt Test then runs none of the test
    // functions.
    QVERIFY2(!password.isEmpty(), qPrintable(QStringLiteral("no password for %1 in %2; is the stack started "
                                                            "(devstack/stack.sh start)?")
                                                 .arg(account.email, devstackStateDir())));
    const auto token = awaitTask(signIn(account.email, password));
    QVERIFY2(token.ok(), qPrintable(token.describe()));
    g_users[account.key] = std::make_shared<FakeUser>(account.uid, account.email, *token.value);
  }
}

void StudioStackTest::cleanupTestCase() {
  // Take the test's ad out again, straight on the emulator (as its owner).
  HttpRequest request;
  request.method = "DELETE";
  request.url = QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/ads/%3")
                         .arg(firestoreHost(), settings().cloudAppOptions.projectId, kStackAdId));
  request.headers = {{"Authorization", "Bearer owner"}};
  request.timeout = 10s;
  // The reply is ignored, so cleanup still passes when the write test never created the document.
  awaitTask(HttpClient::sendOnce(request));
  setCloudServices(nullptr, nullptr);
}

void StudioStackTest::roleOfSeededAccounts_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("role");
  QTest::addRow("administrator by claim") << kAdmin.key << QStringLiteral("AdminStaffRole.administrator");
  QTest::addRow("moderator by staff document") << kModerator.key << QStringLiteral("AdminStaffRole.moderator");
  // The empty string stands for an account with no role, matching the empty QString built when the
  // inner optional is empty.
  QTest::addRow("account without a role") << kNoRole.key << QString();
}
void StudioStackTest::roleOfSeededAccounts() {
  QFETCH(QString, key);
  QFETCH(QString, role);
  const auto outcome = awaitTask(fetchStaffRole(g_users.at(key)));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  // The outer value is present on success; the inner optional is empty when the account has no
  // role.
  QCOMPARE(outcome.value->has_value() ? toString(**outcome.value) : QString(), role);
}

void StudioStackTest::administratorReadsTheCatalogue() {
  signInAs(kAdmin);
  const auto page = awaitTask(searchMedia(0, false, QString()));
  QVERIFY2(page.ok(), qPrintable(page.describe()));
  QVERIFY(page.value->contains("items"));
  QVERIFY(page.value->at("items").is_array());
  QVERIFY(!page.value->at("items").empty());

  const auto totals = awaitTask(loadMediaTotals());
  QVERIFY2(totals.ok(), qPrintable(totals.describe()));
  QVERIFY(totals.value->total > 0);
  // Totals must add up, e.g. 5 movies plus 3 series gives a total of 8.
  QCOMPARE(totals.value->total, totals.value->movies + totals.value->series);

  const auto item = awaitTask(fetchMediaItem(QStringLiteral("seed-movie-golden-city")));
  QVERIFY2(item.ok(), qPrintable(item.describe()));
  QCOMPARE(QString::fromStdString(item.value->at("title").get<std::string>()), QStringLiteral("ရွှေမြို့တော်"));
}

void StudioStackTest::unknownMediaItemIsRefused() {
  signInAs(kAdmin);
  // The id contains a space and a slash, so only a 4xx range is checked rather than one exact
  // code.
  const auto outcome = awaitTask(fetchMediaItem(QStringLiteral("no such/item")));
  const auto error = outcome.errorAs<StudioApiError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->message(), QStringLiteral("Could not load this media item."));
  QVERIFY(error->statusCode().has_value());
  QVERIFY(*error->statusCode() >= 400 && *error->statusCode() < 500);
}

void StudioStackTest::accountWithoutRoleIsRefused() {
  signInAs(kNoRole);
  const auto outcome = awaitTask(searchMedia(0, false, QStringLiteral("city")));
  const auto error = outcome.errorAs<StudioApiError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  QCOMPARE(error->message(), QStringLiteral("Could not search the complete media library."));
  // An account with no role must be refused with exactly 403.
  QCOMPARE(error->statusCode(), std::optional<int>(403));
}

void StudioStackTest::administratorsMirroredWriteLands() {
  signInAs(kAdmin);
  int fallbackRuns = 0;
  const Value fields = {{"title", "Core stack test"}, {"active", false}, {"createdAt", "2026-01-01T00:00:00.000Z"}};
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(
      QStringLiteral("ads/") + kStackAdId, fields, [&fallbackRuns]() -> QCoro::Task<void> {
        ++fallbackRuns;
        co_return;
      }));
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QCOMPARE(fallbackRuns, 0);

  // The document is in the database.
  HttpRequest read;
  read.method = "GET";
  read.url = QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/ads/%3")
                      .arg(firestoreHost(), settings().cloudAppOptions.projectId, kStackAdId));
  read.headers = {{"Authorization", "Bearer owner"}};
  // Reads the document back with the emulator's owner token, independently of the studio API.
  const auto stored = awaitTask(HttpClient::sendOnce(read));
  QVERIFY2(stored.ok(), qPrintable(stored.describe()));
  QCOMPARE(stored.value->status, 200);
  QVERIFY(stored.value->body.contains("Core stack test"));
}

void StudioStackTest::moderatorsMirroredWriteIsRefusedWithoutFallback() {
  signInAs(kModerator);
  int fallbackRuns = 0;
  const auto outcome = awaitTask(DocumentWriter::instance().writeDocument(
      QStringLiteral("ads/") + kStackAdId + QStringLiteral("-moderator"), Value{{"title", "x"}},
      [&fallbackRuns]() -> QCoro::Task<void> {
        ++fallbackRuns;
        co_return;
      }));
  const auto error = outcome.errorAs<MessageError>();
  QVERIFY2(error, qPrintable(outcome.describe()));
  // The refusal must surface as an error carrying the status, and the fallback must not run in its
  // place.
  QCOMPARE(error->message(), QStringLiteral("VPS document write failed (403)."));
  QCOMPARE(fallbackRuns, 0);
}

void StudioStackTest::genreSectionsReadThroughTheBackEnd() {
  signInAs(kModerator);
  const auto outcome = awaitTask(DocumentWriter::instance().readGenreSections());
  QVERIFY2(outcome.ok(), qPrintable(outcome.describe()));
  QVERIFY(!outcome.value->empty());
  // Every genre section must be a JSON object.
  for (const Value& section : *outcome.value)
    QVERIFY(section.is_object());
}

// Generates main with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(StudioStackTest)
