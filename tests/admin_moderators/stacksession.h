#pragma once
// Sessions on the local stack (devstack/): a seeded account signed in through
// the cloud kit, each in a cloud app of its own, so that one test can act as
// the administrator and as the moderator side by side.


#include "awaittask.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "core/seededpasswords.h"
#include "settings.h"

namespace velmora::testing {

struct StackSession {
  cloud::IdentityClient* identity = nullptr;
  cloud::DocumentDatabase* database = nullptr;
  cloud::UserPtr user;
};

// Signs `email` in on the cloud app `appName` (made on first use). Throws
// when the stack does not answer.
inline StackSession signInOnStack(const QString& appName, const QString& email, const QString& passwordKey) {
  const QString password = seededPassword(passwordKey);
  if (password.isEmpty())
    throw std::runtime_error("no seeded password: is the stack started (devstack/stack.sh start)?");
  cloud::CloudApp* app = awaitResult(cloud::coreService().initializeApp(appName, settings().cloudAppOptions), 30000);
  StackSession session;
  session.identity = cloud::authService().identityFor(app);
  session.database = cloud::firestoreService().databaseFor(app);
  session.user = awaitResult(session.identity->signInWithEmailAndPassword(email, password), 30000);
  return session;
}

}  // namespace velmora::testing
