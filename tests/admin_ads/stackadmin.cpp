/*
 * Signs up a new account on the Auth emulator over its REST paths, gives it an admin custom
 * attribute through the emulator's update call, then starts the cloud app, signs in through the
 * identity client and installs the identity and database clients as the application's cloud
 * services. A function-local static keeps the studio base URL the stack uses, so tests that point
 * the studio client elsewhere can still find the stack's back-end. Every REST call goes through a
 * blocking helper that ends the process on any reply other than 200, so callers only ever see
 * success.
 */
#include "stackadmin.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <qcoro/qcorotask.h>

#include "cloud/core.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "core/awaittask.h"
#include "cloudservices.h"
#include "httpclient.h"
#include "settings.h"
#include "core/studiosettings.h"

namespace velmora::testing {

namespace {

// An unset variable and one set to an empty value both give the fallback.
QString envOr(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// Blocks until the reply arrives or the 10-second timeout passes, and ends the process with qFatal
// on any status other than 200. The bearer header is added only when one is given.
QJsonObject postJson(const QString& url, const QJsonObject& body, const QByteArray& bearer = {}) {
  HttpRequest request;
  request.method = "POST";
  request.url = QUrl(url);
  request.headers = {{"Content-Type", "application/json"}};
  if (!bearer.isEmpty()) request.headers.push_back({"Authorization", "Bearer " + bearer});
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  request.timeout = std::chrono::milliseconds(10000);
  const HttpResponse response = awaitResult(HttpClient::sendOnce(request));
  if (response.status != 200) qFatal("%s answered %d: %s", qPrintable(url), response.status, response.body.constData());
  return QJsonDocument::fromJson(response.body).object();
}

// Empty until signInStackAdmin or useStudioBaseUrl first fills it; an empty value makes
// stackStudioBaseUrl fall back to the settings.
QString& stackBaseUrl() {
  static QString url;
  return url;
}

}  // namespace

StackAdmin signInStackAdmin(const QString& accountPrefix) {
  StackAdmin admin;
  // The stamp is the current milliseconds since the epoch in base 36 followed by a random number
  // below 100000, also in base 36. Two runs in the same millisecond get different stamps only when
  // the random parts differ.
  admin.stamp = QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
                QString::number(QRandomGenerator::global()->bounded(100000), 36);
  const QString authHost = envOr("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
  admin.email = QStringLiteral("%1-%2@velmora.test").arg(accountPrefix, admin.stamp);
  const QString password = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Aa1!");
  const QJsonObject created =
      postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any").arg(authHost),
               {{"email", admin.email}, {"password", password}, {"returnSecureToken", true}});
  const QString projectId = settings().cloudAppOptions.projectId;
  // The bearer "owner" is sent to the emulator's update call. customAttributes is passed as JSON
  // text inside a string, not as a nested object.
  postJson(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update").arg(authHost, projectId),
           {{"localId", created.value("localId").toString()}, {"customAttributes", R"({"admin":true})"}}, "owner");

  cloud::CloudApp* app = awaitResult(
      cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), settings().cloudAppOptions));
  if (!app) qFatal("the cloud app did not start");
  admin.identity = cloud::authService().identityFor(app);
  admin.database = cloud::firestoreService().databaseFor(app);
  if (!admin.identity || !admin.database) qFatal("the cloud clients are missing");
  const cloud::UserPtr user = awaitResult(admin.identity->signInWithEmailAndPassword(admin.email, password));
  if (!user) qFatal("sign-in failed");
  // Installing the clients comes after a successful sign-in, so the application never sees clients
  // without a signed-in user.
  setCloudServices(admin.identity, admin.database);
  stackBaseUrl() = settings().studioApiBaseUrl;
  return admin;
}

void useStudioBaseUrl(const QString& baseUrl) {
  // The stack's URL is recorded only the first time, before the client is pointed elsewhere, so
  // later calls cannot overwrite it with the scripted server's address.
  if (stackBaseUrl().isEmpty()) stackBaseUrl() = settings().studioApiBaseUrl;
  velmora::testing::useStudioAt(baseUrl);
}

QString stackStudioBaseUrl() { return stackBaseUrl().isEmpty() ? settings().studioApiBaseUrl : stackBaseUrl(); }

// Listening on port 0 lets the system pick a free port, which is closed again at once. Nothing of
// this process listens there afterwards.
quint16 closedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace velmora::testing
