/*
 * Stands in for the identity client and its user with no service behind them. A test builds a
 * FakeUser with a fixed uid, email and token and hands it over through setUser; code under test
 * then reaches it through currentUser. getIdToken counts each call and each forced refresh, then
 * throws the failure set by setTokenFailure or returns the token. getIdTokenResult goes through
 * getIdToken, so it is counted too, and it adds the claims from setClaims. Sign-in always fails,
 * sign-out drops the user, and idTokenChanges gives no subscription.
 */
#pragma once
// An identity client without a service behind it: the signed-in user, its
// token and its failures are whatever the test sets.

#include <memory>
#include <optional>

#include "cloud/identity.h"

namespace velmora::testing {

class FakeUser final : public cloud::User {
public:
  FakeUser(QString uid, std::optional<QString> email, QString token)
      : m_uid(std::move(uid)), m_email(std::move(email)), m_token(std::move(token)) {}

  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override { return m_email; }
  bool emailVerified() const override { return m_verified; }

  // The counts go up before the failure check, so a call that throws still counts as a request.
  QCoro::Task<QString> getIdToken(bool forceRefresh) override {
    ++m_tokenRequests;
    if (forceRefresh)
      ++m_forcedRefreshes;
    if (m_tokenFailure)
      throw *m_tokenFailure;
    co_return QString(m_token);  // a copy: QCoro 0.8 moves from an lvalue given to co_return
  }
  QCoro::Task<cloud::IdTokenResult> getIdTokenResult(bool forceRefresh) override {
    cloud::IdTokenResult result;
    result.token = co_await getIdToken(forceRefresh);
    result.claims = m_claims;
    co_return result;
  }

  void setToken(QString token) { m_token = std::move(token); }
  // The claims of the token's payload ({"admin": true} for an administrator).
  void setClaims(cloud::Value claims) { m_claims = std::move(claims); }
  void setTokenFailure(std::optional<cloud::CloudError> failure) { m_tokenFailure = std::move(failure); }
  int tokenRequests() const { return m_tokenRequests; }
  int forcedRefreshes() const { return m_forcedRefreshes; }

private:
  QString m_uid;
  std::optional<QString> m_email;
  QString m_token;
  cloud::Value m_claims = cloud::Value::object();
  // This stays true because nothing changes it, so emailVerified() always reports a verified
  // address.
  bool m_verified = true;
  std::optional<cloud::CloudError> m_tokenFailure;
  int m_tokenRequests = 0;
  int m_forcedRefreshes = 0;
};

class FakeIdentityClient final : public cloud::IdentityClient {
public:
  cloud::UserPtr currentUser() const override { return m_user; }
  void setUser(std::shared_ptr<FakeUser> user) { m_user = std::move(user); }
  std::shared_ptr<FakeUser> fakeUser() const { return m_user; }

  // Sign-in always throws operation-not-allowed. The co_return after the throw is never reached
  // and only makes the function a coroutine.
  QCoro::Task<cloud::UserPtr> signInWithEmailAndPassword(const QString&, const QString&) override {
    throw cloud::CloudError(QStringLiteral("firebase_auth"), QStringLiteral("operation-not-allowed"), QString());
    co_return cloud::UserPtr();
  }
  QCoro::Task<void> sendPasswordResetEmail(const QString&) override { co_return; }
  QCoro::Task<void> signOut() override {
    m_user.reset();
    co_return;
  }
  cloud::SubscriptionPtr idTokenChanges(QObject*, std::function<void(cloud::UserPtr)>,
                                        std::function<void(const cloud::CloudError&)>) override {
    return nullptr;
  }

private:
  std::shared_ptr<FakeUser> m_user;
};

}  // namespace velmora::testing
