/*
 * Keeps the session-ended notice in file-level globals. followSessionEnds sets the default text
 * when a signed-in user turns signed out without noteSignOutByHand. noteSessionEnded overwrites
 * the text by error code, and takeSessionEndedText hands it out once and clears it.
 */
#include "sessionnotice.h"

#include <QtCore/QCoreApplication>

#include "cloud/identity.h"
#include "signinrules.h"

namespace velmora {

namespace {

std::optional<QString> g_sessionEndedText;
bool g_signingOutByHand = false;
cloud::SubscriptionPtr g_following;

const QString kSessionEndedText = QStringLiteral("Your session has ended. Sign in again to continue.");

}  // namespace

void followSessionEnds(cloud::IdentityClient* identity) {
  g_following.reset();
  if (!identity || !QCoreApplication::instance()) return;
  // This shared flag carries the last signed-in state between callbacks. It is seeded from
  // currentUser, so a null event for a client that is already signed out adds no notice.
  auto signedIn = std::make_shared<bool>(identity->currentUser() != nullptr);
  g_following = identity->idTokenChanges(QCoreApplication::instance(), [signedIn](const cloud::UserPtr& user) {
    if (!user && *signedIn && !g_signingOutByHand && !g_sessionEndedText) g_sessionEndedText = kSessionEndedText;
    if (!user) g_signingOutByHand = false;
    *signedIn = user != nullptr;
  });
}

void noteSignOutByHand() { g_signingOutByHand = true; }

void noteSessionEnded(const QString& identityCode) {
  g_sessionEndedText = identityCode == u"user-disabled"
                           ? describeAuthError(identityCode)
                           : kSessionEndedText;
}

std::optional<QString> takeSessionEndedText() {
  std::optional<QString> text;
  text.swap(g_sessionEndedText);
  return text;
}

bool identityCodeEndsSession(const QString& code) {
  return code == u"user-disabled" || code == u"user-token-expired" || code == u"invalid-user-token" ||
         code == u"user-not-found";
}

}  // namespace velmora
