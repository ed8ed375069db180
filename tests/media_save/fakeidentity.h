/*
 * Stands in for the cloud identity client with one fixed user whose token calls finish at once
 * with a constant token. A test stages a signed-out save by resetting the public user field,
 * directly or through signOut, after which currentUser returns null. Signing in hands back
 * whatever user is held, and token-change subscriptions return null.
 */
#pragma once
// A signed-in (or signed-out) identity client without a network: the media
// document builder only asks it for the current user.

#include <memory>

#include "cloud/identity.h"

class FakeUser final : public cloud::User {
public:
  FakeUser(QString uid, QString email) : m_uid(std::move(uid)), m_email(std::move(email)) {}
  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override { return m_email; }
  bool emailVerified() const override { return true; }
  QCoro::Task<QString> getIdToken(bool) override { co_return QStringLiteral("fake-token"); }
  QCoro::Task<cloud::IdTokenResult> getIdTokenResult(bool) override {
    cloud::IdTokenResult result;
    result.token = QStringLiteral("fake-token");
    co_return result;
  }

private:
  QString m_uid;
  QString m_email;
};

class FakeIdentity final : public cloud::IdentityClient {
public:
  // Public so a case can replace or reset it; the save-flow test puts a fresh user back in init
  // before each case.
  cloud::UserPtr user = std::make_shared<FakeUser>(QStringLiteral("staff-1"), QStringLiteral("staff@velmora.test"));
  cloud::UserPtr currentUser() const override { return user; }
  QCoro::Task<cloud::UserPtr> signInWithEmailAndPassword(const QString&, const QString&) override { co_return user; }
  QCoro::Task<void> sendPasswordResetEmail(const QString&) override { co_return; }
  QCoro::Task<void> signOut() override {
    user.reset();
    co_return;
  }
  cloud::SubscriptionPtr idTokenChanges(QObject*, std::function<void(cloud::UserPtr)>,
                                        std::function<void(const cloud::CloudError&)>) override {
    return nullptr;
  }
};
