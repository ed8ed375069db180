/*
 * Holds the sign-in screen's rules: input checks that return an error text, or nullopt when the
 * input passes, and fixed texts chosen by identity error code.
 */
#include "signinrules.h"

#include <QtCore/QRegularExpression>

namespace velmora {

std::optional<QString> validateAdminEmail(const QString& text) {
  // \s as in ECMAScript: ASCII blanks, no-break and other Unicode spaces,
  // line and paragraph separators and the byte-order mark.
  static const QRegularExpression pattern(QStringLiteral(
      "\\A[^@\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"
      "@[^@\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"
      "\\.[^@\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+\\z"));
  // Only the trimmed text is matched, so surrounding blanks pass. The pattern requires exactly one
  // @, a dot somewhere after it, non-empty parts between them, and no blanks anywhere.
  if (!pattern.match(text.trimmed()).hasMatch())
    return QStringLiteral("Enter your administrator email address.");
  return std::nullopt;
}

std::optional<QString> validateAdminPassword(const QString& text, bool resetMode) {
  // In reset mode only the email is needed, so any password, even an empty one, passes.
  if (resetMode)
    return std::nullopt;
  if (text.isEmpty())
    return QStringLiteral("Enter your password.");
  return std::nullopt;
}

QString describeAuthError(const QString& code) {
  if (code == u"invalid-email")
    return QStringLiteral("Enter a valid email address.");
  // These three codes share one text, which does not say whether the email or the password was
  // wrong.
  if (code == u"invalid-credential" || code == u"wrong-password" || code == u"user-not-found")
    return QStringLiteral("Email or password is incorrect. You can use the reset email option below.");
  if (code == u"user-disabled")
    return QStringLiteral("This account is disabled. Contact the project owner.");
  if (code == u"network-request-failed")
    return QStringLiteral("Cannot reach Firebase. Check your internet connection and try again.");
  if (code == u"too-many-requests")
    return QStringLiteral("Too many attempts. Please wait a few minutes and try again.");
  if (code == u"operation-not-allowed")
    return QStringLiteral("Email/password sign-in is not enabled for this Firebase project. Contact the project owner.");
  // Any code not listed above, including an empty one, gets this general text.
  return QStringLiteral("Sign-in request failed. Please try again.");
}

QString passwordResetNoticeText() {
  return QStringLiteral(
      "If an account exists for this email, a password reset link has been sent. Check your inbox and spam folder, "
      "then return here to sign in.");
}

QString signInConnectionFailureText() {
  return QStringLiteral("Unable to complete the request. Check your connection and try again.");
}

}  // namespace velmora
