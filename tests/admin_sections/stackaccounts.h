#pragma once
// The seeded accounts of the local stack (devstack/), signed in through the
// cloud kit on the default cloud app: its identity client and database.

#include <QtCore/QString>

#include "cloud/core.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "settings.h"
#include "tests/core/awaittask.h"
#include "tests/core/seededpasswords.h"

namespace testing_admin {

using velmora::testing::seededPassword;

struct StackClients {
  cloud::IdentityClient* identity = nullptr;
  cloud::DocumentDatabase* database = nullptr;
};

inline StackClients stackClients() {
  cloud::CloudApp* app = velmora::testing::awaitResult(cloud::coreService().initializeApp(
      QString::fromLatin1(cloud::kDefaultAppName), velmora::settings().cloudAppOptions));
  return {cloud::authService().identityFor(app), cloud::firestoreService().databaseFor(app)};
}

// Signs `identity` in as the seeded account `key` ("admin", "moderator").
inline bool signInSeeded(cloud::IdentityClient* identity, const QString& key) {
  const QString email = key == u"admin" ? QStringLiteral("admin@velmora.test")
                                        : QStringLiteral("%1@velmora.test").arg(key == u"norole" ? "viewer" : key);
  const QString password = seededPassword(key);
  if (password.isEmpty()) return false;
  auto outcome = velmora::testing::awaitTask(identity->signInWithEmailAndPassword(email, password));
  if (!outcome.ok()) qWarning("sign-in of %s: %s", qPrintable(email), qPrintable(outcome.describe()));
  return outcome.ok();
}

}  // namespace testing_admin
