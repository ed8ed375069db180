#pragma once
// Cloud identity client (Firebase Authentication, e-mail and password).

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"
#include "cloud/subscription.h"
#include "cloud/value.h"

namespace cloud {

struct IdTokenResult {
  QString token;
  Value claims = Value::object();  // the token's payload claims, as given (custom claims such as `admin` included)
  QDateTime issuedAt;
  QDateTime expirationTime;
};

// A signed-in account. The object stays the same for one sign-in session; a new
// sign-in gives a new object.
class User {
public:
  virtual ~User() = default;
  virtual QString uid() const = 0;
  virtual std::optional<QString> email() const = 0;
  virtual bool emailVerified() const = 0;
  // The ID token, cached or (forceRefresh) renewed first. Fails with CloudError.
  virtual QCoro::Task<QString> getIdToken(bool forceRefresh = false) = 0;
  virtual QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) = 0;
};
using UserPtr = std::shared_ptr<User>;

class IdentityClient {
public:
  virtual ~IdentityClient() = default;

  virtual UserPtr currentUser() const = 0;
  // Fails with CloudError (plugin "firebase_auth") carrying the code.
  virtual QCoro::Task<UserPtr> signInWithEmailAndPassword(const QString& email, const QString& password) = 0;
  virtual QCoro::Task<void> sendPasswordResetEmail(const QString& email) = 0;
  virtual QCoro::Task<void> signOut() = 0;

  // The stream of ID-token changes: delivers the current user (or null) once,
  // queued, soon after subscribing; then every sign-in, sign-out and new ID
  // token of the signed-in account. Callbacks run on the event loop, never
  // after `context` is destroyed or the subscription is released.
  virtual SubscriptionPtr idTokenChanges(QObject* context, std::function<void(UserPtr)> onEvent,
                                         std::function<void(const CloudError&)> onError = {}) = 0;
};

}  // namespace cloud
