#pragma once
// Rules and texts of the admin sign-in form.

#include <optional>

#include <QtCore/QString>

namespace velmora {

// "Enter your administrator email address." unless the trimmed text looks
// like name@domain.tld (no blanks, one "@", a dot after it).
std::optional<QString> validateAdminEmail(const QString& text);
// No check while a reset e-mail is asked for; otherwise "Enter your
// password." for an empty text. The password is not trimmed.
std::optional<QString> validateAdminPassword(const QString& text, bool resetMode);
// The message for an identity-service error code.
QString describeAuthError(const QString& code);

// The notice after a reset request (also for an address without an account).
QString passwordResetNoticeText();
// The message for a failure that is not an identity-service error.
QString signInConnectionFailureText();

}  // namespace velmora
