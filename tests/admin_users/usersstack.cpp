/*
 * Helpers for the users-section tests that run against the local emulator stack. They create and
 * sign in test accounts, make run-unique ids, read, write and batch-delete documents, and poll
 * until a condition holds. Each call blocks until the asynchronous client finishes. postJson ends
 * the whole process with qFatal on any answer other than 200, so a setup failure stops the run
 * instead of failing a single case.
 */
#include "usersstack.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include "cloud/core.h"
#include "cloud/kit.h"
#include "core/awaittask.h"
#include "core/httpclient.h"
#include "core/settings.h"
#include "firestoretestenv.h"

namespace userstest {

namespace {

// Sends one POST with a 10 s timeout and answers the parsed object; a body that is not a JSON
// object gives an empty object.
QJsonObject postJson(const QString& url, const QJsonObject& body, const QByteArray& bearer = {}) {
  velmora::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(url);
  request.headers = {{"Content-Type", "application/json"}};
  if (!bearer.isEmpty()) request.headers.push_back({"Authorization", "Bearer " + bearer});
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  request.timeout = std::chrono::milliseconds(10000);
  const velmora::HttpResponse response = QCoro::waitFor(velmora::HttpClient::sendOnce(request));
  if (response.status != 200) qFatal("%s answered %d: %s", qPrintable(url), response.status, response.body.constData());
  return QJsonDocument::fromJson(response.body).object();
}

}  // namespace

StackSession signInNewAccount(const QString& prefix, bool administrator) {
  const QString authHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
  const QString email = uniqueId(prefix).toLower() + QStringLiteral("@velmora.test");
  // QString::number in base 36 gives only lower-case letters and digits; the fixed suffix adds an
  // upper-case letter, a digit and a symbol.
  const QString password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Aa1!");
  const QJsonObject created =
      postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any").arg(authHost),
               {{"email", email}, {"password", password}, {"returnSecureToken", true}});
  const QString uid = created.value("localId").toString();
  if (administrator) {
    const QString projectId = velmora::settings().cloudAppOptions.projectId;
    // The claim is set through the emulator's account-update endpoint with the owner bearer token;
    // customAttributes goes as a JSON string, not as a nested object.
    postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update")
                 .arg(authHost, projectId),
             {{"localId", uid}, {"customAttributes", R"({"admin":true})"}}, "owner");
  }
  cloud::CloudApp* app = QCoro::waitFor(cloud::coreService().initializeApp(
      QString::fromLatin1(cloud::kDefaultAppName), velmora::settings().cloudAppOptions));
  StackSession session;
  session.identity = cloud::authService().identityFor(app);
  session.database = cloud::firestoreService().databaseFor(app);
  session.uid = uid;
  // The uid check ties the signed-in user to the account created above.
  const cloud::UserPtr user = QCoro::waitFor(session.identity->signInWithEmailAndPassword(email, password));
  if (!user || user->uid() != uid) qFatal("sign-in of %s failed", qPrintable(email));
  return session;
}

std::unique_ptr<cloud::FirestoreClient> otherWriter() { return velmora::testing::ownerClient(); }

// Time and random number are joined without a separator: prefix admin, 123456 ms and 42 give
// admin-12345642.
QString uniqueId(const QString& prefix) {
  return QStringLiteral("%1-%2%3")
      .arg(prefix)
      .arg(QDateTime::currentMSecsSinceEpoch())
      .arg(QRandomGenerator::global()->bounded(100000));
}

std::optional<cloud::Value> readDocument(cloud::DocumentDatabase& database, const QString& path) {
  const cloud::DocumentSnapshot snapshot = velmora::testing::awaitResult(database.getDocument(path));
  if (!snapshot.exists) return std::nullopt;
  return snapshot.data;
}

void writeDocument(cloud::DocumentDatabase& database, const QString& path, const cloud::Value& data) {
  velmora::testing::awaitResult(database.setDocument(path, data));
}

void deleteDocuments(cloud::DocumentDatabase& database, const QStringList& paths) {
  // Commits at most 400 removals per batch: 950 paths make batches of 400, 400 and 150, and an
  // empty list commits nothing.
  for (qsizetype start = 0; start < paths.size(); start += 400) {
    std::unique_ptr<cloud::WriteBatch> batch = database.batch();
    for (const QString& path : paths.mid(start, 400)) batch->remove(path);
    velmora::testing::awaitResult(batch->commit());
  }
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is checked before the clock, so a condition that already holds returns true even
  // with a zero timeout; between checks, events run for 20 ms.
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(20);
  }
  return true;
}

}  // namespace userstest
