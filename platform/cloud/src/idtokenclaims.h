#pragma once
// Reading an ID token (a JSON Web Token): its payload claims and their times.
// Nothing here checks the signature; the services that receive the token do.

#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "cloud/value.h"

namespace cloud {

// The payload of "header.payload.signature" as a JSON object, keys in the
// token's order; none when the text is not a token with an object payload.
std::optional<Value> decodeIdTokenClaims(const QString& token);

// The latest time a token's claims may name: 9999-12-31T23:59:59Z.
inline constexpr qint64 kLatestClaimSeconds = 253402300799;

// The claim `key` (seconds since 1970-01-01 UTC, integer or not) as a UTC
// date-time; an invalid date-time when it is missing, not a number, or not a
// time between 1970 and kLatestClaimSeconds (NaN, infinite, negative, huge).
QDateTime claimTime(const Value& claims, const char* key);

}  // namespace cloud
