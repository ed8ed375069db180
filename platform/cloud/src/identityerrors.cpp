/*
 * Translates the identity service's error messages into short codes and turns codes into
 * CloudError values with readable text. identityErrorCode takes the name before the first colon of
 * a message and looks it up in a fixed table of service names; unknown names become a derived code
 * instead. identityError then finds a sentence for the code, appends the service's own message,
 * and tags the error with kAuthPlugin. endsSession picks out the codes after which the client
 * signs the account out. Both tables are function-local statics, built once on first use.
 */
#include "identityerrors.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

namespace cloud {
namespace {

// Several service names share one code: INVALID_LOGIN_CREDENTIALS, INVALID_IDP_RESPONSE and
// INVALID_PENDING_TOKEN all give invalid-credential, and USER_NOT_FOUND gives user-token-expired,
// not user-not-found. Lookups are exact and case-sensitive.
const QHash<QString, QString>& serviceCodes() {
  static const QHash<QString, QString> codes = {
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_PENDING_TOKEN"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("INVALID_IDENTIFIER"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), QStringLiteral("too-many-requests")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("INVALID_OOB_CODE"), QStringLiteral("invalid-action-code")},
      {QStringLiteral("EXPIRED_OOB_CODE"), QStringLiteral("expired-action-code")},
      {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
      {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
      {QStringLiteral("API_KEY_INVALID"), QStringLiteral("invalid-api-key")},
      {QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("internal-error")},
      {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("internal-error")},
      {QStringLiteral("MISSING_REQ_TYPE"), QStringLiteral("internal-error")},
  };
  return codes;
}

// Any code not listed, including the ones derived in identityErrorCode, gets the generic refusal
// sentence. The network-request-failed and no-current-user entries serve codes that come from the
// clients, not from serviceCodes.
QString describe(const QString& code) {
  static const QHash<QString, QString> texts = {
      {QStringLiteral("user-not-found"), QStringLiteral("There is no account for this e-mail address.")},
      {QStringLiteral("wrong-password"), QStringLiteral("The password is invalid.")},
      {QStringLiteral("invalid-credential"), QStringLiteral("The supplied credentials are incorrect, malformed or have expired.")},
      {QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted.")},
      {QStringLiteral("missing-password"), QStringLiteral("No password was given.")},
      {QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled by an administrator.")},
      {QStringLiteral("too-many-requests"), QStringLiteral("Too many requests from this device; try again later.")},
      {QStringLiteral("operation-not-allowed"), QStringLiteral("E-mail and password sign-in is not enabled for this project.")},
      {QStringLiteral("network-request-failed"),
       QStringLiteral("A network error (such as a time-out, an interrupted connection or an unreachable host) has occurred.")},
      {QStringLiteral("user-token-expired"), QStringLiteral("The session has expired; sign in again.")},
      {QStringLiteral("invalid-user-token"), QStringLiteral("The session is no longer valid; sign in again.")},
      {QStringLiteral("no-current-user"), QStringLiteral("No account is signed in.")},
      {QStringLiteral("invalid-api-key"), QStringLiteral("The API key is not valid.")},
      {QStringLiteral("internal-error"), QStringLiteral("The identity service gave an unexpected answer.")},
  };
  return texts.value(code, QStringLiteral("The identity service refused the request."));
}

}  // namespace

QString identityErrorCode(const QString& serviceMessage) {
  // "CODE : details" or "CODE"; the real service also answers some requests
  // with a plain sentence ("API key not valid. Please pass a valid API key.").
  const QString message = serviceMessage.trimmed();
  // Checked before splitting because such a sentence has no colon: it would otherwise become its
  // own name and derive "api-key-not-valid.-please-pass-a-valid-api-key.".
  if (message.startsWith(QLatin1String("API key not valid"), Qt::CaseInsensitive)) {
    return QStringLiteral("invalid-api-key");
  }
  // Text before the first colon, or the whole message when there is none:
  // "TOO_MANY_ATTEMPTS_TRY_LATER : Access ..." gives "TOO_MANY_ATTEMPTS_TRY_LATER".
  const QString name = message.section(QLatin1Char(':'), 0, 0).trimmed();
  // An empty message, or one starting with a colon, has no name to look up.
  if (name.isEmpty()) return QStringLiteral("internal-error");
  const auto known = serviceCodes().constFind(name);
  if (known != serviceCodes().constEnd()) return *known;
  // Runs of underscores and white space collapse to one hyphen, while other characters such as
  // dots stay: "PASSWORD_DOES_NOT_MEET_REQUIREMENTS" becomes
  // "password-does-not-meet-requirements".
  static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
  QString code = name.toLower();
  code.replace(separators, QStringLiteral("-"));
  return code;
}

// The code is kept as given even when describe has no text for it. With detail "INVALID_PASSWORD"
// the message reads "The password is invalid. (INVALID_PASSWORD)".
CloudError identityError(const QString& code, const QString& detail) {
  QString message = describe(code);
  if (!detail.isEmpty()) message += QStringLiteral(" (") + detail + QLatin1Char(')');
  return CloudError(QString::fromLatin1(kAuthPlugin), code, message);
}

// Every transport failure shares this one code; only `detail` tells a time-out from a refused
// connection.
CloudError identityNetworkError(const QString& detail) {
  return identityError(QStringLiteral("network-request-failed"), detail);
}

// The other codes leave the session in place, so a background renewal that fails with them is
// tried again later.
bool endsSession(const QString& code) {
  return code == QLatin1String("user-disabled") || code == QLatin1String("user-token-expired") ||
         code == QLatin1String("invalid-user-token") || code == QLatin1String("user-not-found");
}

}  // namespace cloud
