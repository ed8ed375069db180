#pragma once
// Why the staff member's session ended without a sign-out of their own: the
// identity service refused to renew a token the back-end or the database
// no longer accepted (a password reset, a disabled or deleted account, the
// local stack seeded anew). The identity client then signs the account out,
// as signing out does; the sign-in screen that follows says why, once.

#include <optional>

#include <QtCore/QString>

namespace cloud {
class IdentityClient;
}  // namespace cloud

namespace velmora {

// Remembers the reason of a refused renewal, by the identity service's
// error code: "user-disabled" gives describeAuthError's text for it; any
// other code "Your session has ended. Sign in again to continue.".
void noteSessionEnded(const QString& identityCode);

// The reason noted last, once; none when there is none.
std::optional<QString> takeSessionEndedText();

// Follows the identity client for the rest of the run: an account that goes
// signed out without a sign-out by hand (the identity client ending a session
// whose renewal the service refused: the database or a background renewal
// met it) notes "Your session has ended. Sign in again to continue." unless
// a more precise reason is noted already.
void followSessionEnds(cloud::IdentityClient* identity);

// The staff member signs out: the sign-out that follows is no ended session.
void noteSignOutByHand();

// Whether an identity error code means the service refused the session for
// good (rather than, say, a connection failure).
bool identityCodeEndsSession(const QString& code);

}  // namespace velmora
