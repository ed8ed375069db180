/*
 * Wraps the emulator's REST interface in blocking helpers. emulatorCall sends one JSON request,
 * waits for it to finish and returns the HTTP status with the parsed body. Creating, disabling and
 * deleting an account, and counting password-reset codes, each come down to one such call. Host
 * and project id come from environment variables with loopback and demo fallbacks, so every helper
 * reaches the same emulator.
 */
#pragma once
// Accounts of the Auth emulator for the identity tests: fresh throwaway
// accounts made through the emulator's REST interface, and the seeded staff
// accounts of devstack/ whose passwords the stack keeps in devstack/.state/.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include "core/seededpasswords.h"

namespace testing {

inline QString authEmulatorHost() {
  const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
  return host.isEmpty() ? QStringLiteral("127.0.0.1:9099") : host;
}

inline QString projectId() {
  const QString id = qEnvironmentVariable("GCLOUD_PROJECT");
  return id.isEmpty() ? QStringLiteral("demo-velmora") : id;
}

using velmora::testing::seededPassword;

struct EmulatorReply {
  int status = 0;
  QJsonObject body;
};

// One request to the emulator, as its administrator ("Bearer owner").
inline EmulatorReply emulatorCall(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
  // A fresh manager per call; the reply is deleted below, before the manager goes out of scope.
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(authEmulatorHost(), path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader("Authorization", "Bearer owner");
  request.setTransferTimeout(10000);
  // Only a GET with no body sends nothing; every other call sends the object as JSON, even an
  // empty one.
  const QByteArray data = body.isEmpty() && method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
  QNetworkReply* reply = network.sendCustomRequest(request, method, data);
  // Blocks here until the reply finishes; the transfer timeout set above bounds the wait on a
  // silent emulator.
  QCoro::waitFor(qCoro(reply).waitForFinished());
  EmulatorReply result;
  // With no HTTP answer at all, status stays 0 and body is an empty object, since unparsable text
  // yields an empty document.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = QJsonDocument::fromJson(reply->readAll()).object();
  delete reply;
  return result;
}

struct TestAccount {
  QString uid;
  QString email;
  QString password;
};

// A new account with a unique address and a random password.
inline TestAccount createTestAccount(const QString& prefix = QStringLiteral("identity-test")) {
  TestAccount account;
  // The first 12 hex digits of a UUID give, for example, identity-test-<12 hex>@velmora.test, so
  // runs never collide on an address.
  const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
  account.email = QStringLiteral("%1-%2@velmora.test").arg(prefix, token);
  account.password = QUuid::createUuid().toString(QUuid::Id128);
  const EmulatorReply reply =
      emulatorCall("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test-key"),
                   QJsonObject{{QStringLiteral("email"), account.email},
                               {QStringLiteral("password"), account.password},
                               {QStringLiteral("returnSecureToken"), true}});
  // Left empty when sign-up fails, because localId is then absent; callers get no other sign of
  // failure.
  account.uid = reply.body.value(QStringLiteral("localId")).toString();
  return account;
}

inline bool setAccountDisabled(const QString& uid, bool disabled) {
  // Success means exactly HTTP 200; any other status, including 0 for no answer, gives false.
  return emulatorCall("POST",
                      QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(projectId()),
                      QJsonObject{{QStringLiteral("localId"), uid}, {QStringLiteral("disableUser"), disabled}})
             .status == 200;
}

inline void deleteAccount(const QString& uid) {
  // The reply is ignored, so deleting an unknown uid passes silently.
  emulatorCall("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:delete").arg(projectId()),
               QJsonObject{{QStringLiteral("localId"), uid}});
}

// How many password-reset mails the emulator holds for the address.
inline int passwordResetMails(const QString& email) {
  const EmulatorReply reply =
      emulatorCall("GET", QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(projectId()));
  // Only entries whose email and request type both match are counted; a failed call yields an
  // empty array and so 0.
  int count = 0;
  const auto codes = reply.body.value(QStringLiteral("oobCodes")).toArray();
  for (const auto& code : codes) {
    const QJsonObject entry = code.toObject();
    if (entry.value(QStringLiteral("email")).toString() == email &&
        entry.value(QStringLiteral("requestType")).toString() == QLatin1String("PASSWORD_RESET")) {
      ++count;
    }
  }
  return count;
}

}  // namespace testing
