/*
 * Holds one signed-in account's profile and tokens. Token requests go through the REST client, and
 * getIdTokenResult decodes the token it answers into claims and issue and expiry times.
 */
#include "identityuser.h"

#include "identityerrors.h"
#include "identityrestclient.h"
#include "idtokenclaims.h"

namespace cloud {

IdentityUser::IdentityUser(IdentityRestClient* client, QString uid, std::optional<QString> email, bool emailVerified,
                           Tokens tokens)
    : m_client(client), m_uid(std::move(uid)), m_email(std::move(email)), m_emailVerified(emailVerified),
      m_tokens(std::move(tokens)) {}

void IdentityUser::setProfile(std::optional<QString> email, bool emailVerified) {
  m_email = std::move(email);
  m_emailVerified = emailVerified;
}

void IdentityUser::endSession() {
  m_sessionEnded = true;
  m_tokens = {};
}

QCoro::Task<QString> IdentityUser::getIdToken(bool forceRefresh) {
  // The shared pointer keeps the user alive while the coroutine is suspended; shared_from_this
  // requires the user to be owned by a shared_ptr.
  auto self = shared_from_this();
  QPointer<IdentityRestClient> client = m_client;
  // Through QPointer a destroyed client reads as null, so the call throws no-current-user instead
  // of using it.
  if (!client) throw identityError(QStringLiteral("no-current-user"));
  auto reading = client->idTokenFor(self, forceRefresh);
  co_return co_await std::move(reading);
}

QCoro::Task<IdTokenResult> IdentityUser::getIdTokenResult(bool forceRefresh) {
  auto self = shared_from_this();
  auto reading = self->getIdToken(forceRefresh);
  const QString token = co_await std::move(reading);
  const auto claims = decodeIdTokenClaims(token);
  // A token that is not three parts with an object payload ends in internal-error.
  if (!claims) throw identityError(QStringLiteral("internal-error"), QStringLiteral("The ID token could not be read."));
  IdTokenResult result;
  result.token = token;
  result.claims = *claims;
  // A missing or out-of-range iat or exp gives an invalid date-time rather than an error.
  result.issuedAt = claimTime(*claims, "iat");
  result.expirationTime = claimTime(*claims, "exp");
  co_return result;
}

}  // namespace cloud
