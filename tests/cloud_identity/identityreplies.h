/*
 * Builds the byte bodies a scripted peer sends back for identity requests. Tokens are three
 * base64url parts: a header naming no algorithm, the JSON claims, and an empty signature.
 * claimsFor fills the usual claims for one uid, and signInReply, renewalReply and serviceError
 * wrap tokens or an error in the JSON shapes the client parses.
 */
#pragma once
// Answers of the identity service for the scripted peer: unsigned ID tokens
// as the emulator makes them, sign-in and renewal replies, service errors.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace testing::replies {

inline QByteArray base64Url(const QByteArray& data) {
  // URL-safe alphabet with padding dropped, the form token segments use.
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An unsigned token whose payload is the JSON text given.
inline QByteArray tokenWithPayload(const QByteArray& payload) {
  // The trailing dot leaves the signature segment empty.
  return base64Url(R"({"alg":"none","typ":"JWT"})") + '.' + base64Url(payload) + '.';
}

// An unsigned token, as the emulator makes them.
inline QByteArray makeToken(const QJsonObject& claims) {
  // Compact form, so the payload carries no whitespace or newlines.
  return tokenWithPayload(QJsonDocument(claims).toJson(QJsonDocument::Compact));
}

inline QJsonObject claimsFor(const QString& uid, qint64 issuedAt, std::optional<bool> emailVerified = true) {
  // exp is always one hour after iat: issuedAt 1000 gives exp 4600.
  QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/demo-velmora")},
                     {QStringLiteral("user_id"), uid},
                     {QStringLiteral("sub"), uid},
                     {QStringLiteral("email"), QStringLiteral("staff@velmora.test")},
                     {QStringLiteral("iat"), issuedAt},
                     {QStringLiteral("exp"), issuedAt + 3600}};
  // nullopt leaves email_verified out altogether, which differs from sending false.
  if (emailVerified) claims.insert(QStringLiteral("email_verified"), *emailVerified);
  return claims;
}

inline QByteArray signInReply(const QByteArray& idToken, const QByteArray& refreshToken,
                              const QJsonValue& expiresIn = QStringLiteral("3600")) {
  return QJsonDocument(QJsonObject{{QStringLiteral("localId"), QStringLiteral("uid-1")},
                                   {QStringLiteral("email"), QStringLiteral("staff@velmora.test")},
                                   {QStringLiteral("idToken"), QString::fromLatin1(idToken)},
                                   {QStringLiteral("refreshToken"), QString::fromLatin1(refreshToken)},
                                   {QStringLiteral("expiresIn"), expiresIn},
                                   {QStringLiteral("registered"), true}})
      .toJson();
}

inline QByteArray renewalReply(const QByteArray& idToken, const QByteArray& refreshToken) {
  // Snake_case keys here, unlike the camelCase sign-in reply; the lifetime is fixed at "3600".
  return QJsonDocument(QJsonObject{{QStringLiteral("id_token"), QString::fromLatin1(idToken)},
                                   {QStringLiteral("refresh_token"), QString::fromLatin1(refreshToken)},
                                   {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                   {QStringLiteral("user_id"), QStringLiteral("uid-1")}})
      .toJson();
}

inline QByteArray serviceError(int status, const QString& message) {
  // The status goes both in the body's code and, separately, in the HTTP status the caller
  // chooses.
  return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                        {QStringLiteral("message"), message}}}})
      .toJson();
}

}  // namespace testing::replies
