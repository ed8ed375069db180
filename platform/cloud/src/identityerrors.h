#pragma once
// Error codes of the identity client, as the official SDKs report them.

#include <QtCore/QString>

#include "cloud/errors.h"

namespace cloud {

inline constexpr const char* kAuthPlugin = "firebase_auth";

// The code for an error message of the identity service ("EMAIL_NOT_FOUND",
// "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account ..."): the SDKs' name
// for the known ones ("user-not-found", "too-many-requests"), otherwise the
// message's first word in lower case with "_" written as "-".
QString identityErrorCode(const QString& serviceMessage);

// The error for a code, with a readable message; `detail` (the service's
// message) is appended when given.
CloudError identityError(const QString& code, const QString& detail = {});

// Connection failures, time-outs and replies that are not JSON.
CloudError identityNetworkError(const QString& detail = {});

// Codes after which a session cannot be renewed any more: the account was
// disabled or deleted, or its refresh token was revoked or expired.
bool endsSession(const QString& code);

}  // namespace cloud
