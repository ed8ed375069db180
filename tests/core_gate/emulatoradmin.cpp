/*
 * Administers the local Auth and Firestore emulators over their REST endpoints for the gate tests.
 * Hosts come from environment variables with loopback defaults, and the project id comes from
 * settings with a fixed fallback. Every administrative call goes through send, which blocks on the
 * request and ends the whole test process on any status outside 2xx, so callers only ever see
 * successful responses. Account calls use Identity Toolkit paths, while staff_roles documents are
 * written or deleted as Firestore documents, with their field values converted to REST typed
 * values by restValue.
 */
#include "emulatoradmin.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include "httpclient.h"
#include "settings.h"

namespace gatetest {

namespace {

using namespace std::chrono_literals;

// The request blocks through QCoro::waitFor with a 10 s timeout. The owner bearer header is added
// unless asOwner is false, and Content-Type is set only when there is a body.
velmora::HttpResponse send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                           bool asOwner = true) {
  velmora::HttpRequest request;
  request.method = method;
  request.url = url;
  request.timeout = 10s;
  if (asOwner) request.headers.emplace_back("Authorization", "Bearer owner");
  if (!body.isEmpty()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body;
  }
  velmora::HttpResponse response = QCoro::waitFor(velmora::HttpClient::sendOnce(request));
  if (response.status < 200 || response.status > 299) {
    qFatal("emulator request %s %s failed: %d %s", method.constData(), qPrintable(url.toString()), response.status,
           response.body.constData());
  }
  return response;
}

QUrl authUrl(const QString& path) {
  return QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/%2").arg(authEmulatorHost(), path));
}

QUrl staffRoleUrl(const QString& uid) {
  return QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/staff_roles/%3")
                  .arg(firestoreEmulatorHost(), projectId(), uid));
}

// A JSON value as a Firestore REST value.
QJsonObject restValue(const QByteArray& json) {
  // Wrapping the text in [] lets a bare scalar such as true or "admin" be read as the array's
  // first element.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
  const QJsonValue value = doc.array().at(0);
  switch (value.type()) {
    case QJsonValue::Bool:
      return {{"booleanValue", value.toBool()}};
    case QJsonValue::Double:
      // Firestore REST carries integers as decimal strings, so 3 becomes {"integerValue":"3"}.
      return {{"integerValue", QString::number(value.toInteger())}};
    case QJsonValue::String:
      return {{"stringValue", value.toString()}};
    // Null, arrays, objects and unparseable text all end up here, because an empty array's at(0)
    // is Undefined.
    default:
      return {{"nullValue", QJsonValue::Null}};
  }
}

}  // namespace

QString authEmulatorHost() { return qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"); }
QString firestoreEmulatorHost() { return qEnvironmentVariable("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"); }
QString projectId() {
  const QString fromSettings = velmora::settings().cloudAppOptions.projectId;
  // An empty projectId in settings falls back to "demo-velmora".
  return fromSettings.isEmpty() ? QStringLiteral("demo-velmora") : fromSettings;
}

// Any HTTP answer counts, even an error status, because sendOnce is called directly rather than
// through send. Only an exception returns false, and the check stops at the first host that fails.
bool stackAnswers() {
  for (const QString& host : {authEmulatorHost(), firestoreEmulatorHost()}) {
    velmora::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(QStringLiteral("http://%1/").arg(host));
    request.timeout = 3s;
    try {
      QCoro::waitFor(velmora::HttpClient::sendOnce(request));
    } catch (...) {
      return false;
    }
  }
  return true;
}

Account createAccount(const QString& prefix) {
  Account account;
  // The address is unique because it adds the first 12 hex digits of a new UUID, and the password
  // is a second full 32-digit UUID.
  account.email = QStringLiteral("%1-%2@velmora.test")
                      .arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
  account.password = QUuid::createUuid().toString(QUuid::Id128);
  const QJsonObject body{{"email", account.email}, {"password", account.password}, {"returnSecureToken", true}};
  // Sign-up goes without the owner header and carries a key query parameter instead.
  const auto response =
      send("POST", QUrl(authUrl("accounts:signUp").toString() + "?key=test-key"),
           QJsonDocument(body).toJson(QJsonDocument::Compact), false);
  account.uid = QJsonDocument::fromJson(response.body).object().value("localId").toString();
  // A response without localId aborts the process, because no later call could address the
  // account.
  if (account.uid.isEmpty()) qFatal("sign-up gave no uid: %s", response.body.constData());
  return account;
}

void setCustomClaims(const QString& uid, const QByteArray& claimsJson) {
  // customAttributes takes the claims as a JSON text string rather than as a nested object.
  const QJsonObject body{{"localId", uid}, {"customAttributes", QString::fromUtf8(claimsJson)}};
  send("POST", authUrl(QStringLiteral("projects/%1/accounts:update").arg(projectId())),
       QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void setEmailVerified(const QString& uid, bool verified) {
  const QJsonObject body{{"localId", uid}, {"emailVerified", verified}};
  send("POST", authUrl(QStringLiteral("projects/%1/accounts:update").arg(projectId())),
       QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void setDisabled(const QString& uid, bool disabled) {
  const QJsonObject body{{"localId", uid}, {"disableUser", disabled}};
  send("POST", authUrl(QStringLiteral("projects/%1/accounts:update").arg(projectId())),
       QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void writeStaffRole(const QString& uid, const QByteArray& activeJson, const QByteArray& roleJson) {
  // PATCH without an update mask leaves the document with exactly these two fields, and it creates
  // the document if it is missing.
  const QJsonObject fields{{"active", restValue(activeJson)}, {"role", restValue(roleJson)}};
  send("PATCH", staffRoleUrl(uid), QJsonDocument(QJsonObject{{"fields", fields}}).toJson(QJsonDocument::Compact));
}

void deleteStaffRole(const QString& uid) { send("DELETE", staffRoleUrl(uid), {}); }

}  // namespace gatetest
