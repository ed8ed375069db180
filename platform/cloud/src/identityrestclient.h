#pragma once
// The identity client over the Firebase Authentication REST protocol:
// identitytoolkit v1 (accounts:signInWithPassword, accounts:sendOobCode,
// accounts:lookup) and securetoken v1 (token renewal).
//
// Requests go to the public services, or to the Auth emulator given as
// "host:port" (http://HOST/identitytoolkit.googleapis.com/v1/...). The ID
// token is renewed by itself shortly before it expires (kDefaultRenewalMargin
// ahead of its `exp`), and every new token is reported on the stream of
// ID-token changes. A renewal that the service refuses for good (account
// disabled or deleted, refresh token revoked) signs the account out; one that
// fails for want of a connection is tried again later. The stream therefore
// reports no errors of its own: every trouble ends either in a later renewal
// or in a sign-out event.
//
// The client writes nothing to any log; the refresh token never leaves the
// session object.

#include <chrono>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include "cloud/identity.h"

class QNetworkAccessManager;
class QNetworkRequest;
class QTimer;

namespace cloud {

class IdentityUser;

class IdentityRestClient final : public QObject, public IdentityClient {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(IdentityRestClient)

public:
  // Deadline of one request, from sending it to the last byte of the reply.
  static constexpr std::chrono::milliseconds kDefaultRequestTimeout{30000};
  // Largest reply read: the service's answers are a few kilobytes (an ID
  // token with its custom claims, an account record).
  static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
  static constexpr std::chrono::milliseconds kDefaultRenewalMargin{5 * 60 * 1000};
  // A cached token closer to its expiry than this is renewed before use.
  static constexpr std::chrono::milliseconds kExpiryBuffer{30000};

  IdentityRestClient(QString apiKey, QString emulatorHost, QObject* parent = nullptr);
  ~IdentityRestClient() override;

  // "https://identitytoolkit.googleapis.com/v1/" or
  // "http://<emulator>/identitytoolkit.googleapis.com/v1/".
  QString identityToolkitBase() const { return m_toolkitBase; }
  QString secureTokenUrl() const { return m_secureTokenUrl; }

  void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
  // How long before the token's expiry the client renews it by itself.
  void setRenewalMargin(std::chrono::milliseconds margin);
  // When the signed-in account's token is renewed next; invalid with nobody
  // signed in.
  QDateTime renewalDue() const { return m_renewalDue; }

  // IdentityClient
  UserPtr currentUser() const override;
  QCoro::Task<UserPtr> signInWithEmailAndPassword(const QString& email, const QString& password) override;
  QCoro::Task<void> sendPasswordResetEmail(const QString& email) override;
  QCoro::Task<void> signOut() override;
  SubscriptionPtr idTokenChanges(QObject* context, std::function<void(UserPtr)> onEvent,
                                 std::function<void(const CloudError&)> onError = {}) override;

  // The ID token of `user`, renewed first when forced or about to expire.
  QCoro::Task<QString> idTokenFor(std::shared_ptr<IdentityUser> user, bool forceRefresh);

Q_SIGNALS:
  void refreshSettled();

private:
  struct Listener;
  class ListenerHandle;

  QUrl toolkitUrl(const QString& method) const;
  QCoro::Task<Value> postJson(QUrl url, Value body);
  QCoro::Task<Value> post(QUrl url, QByteArray contentType, QByteArray body);
  QCoro::Task<void> refresh(std::shared_ptr<IdentityUser> user);
  QCoro::Task<void> renewInBackground();
  void replaceCurrentUser(std::shared_ptr<IdentityUser> user);
  void scheduleRenewal(std::chrono::milliseconds retryDelay = std::chrono::milliseconds::zero());
  void armRenewalTimer();
  void onRenewalTimer();
  void notify();
  void deliver(const std::shared_ptr<Listener>& listener);
  void removeListener(const Listener* listener);

  QString m_apiKey;
  QString m_toolkitBase;
  QString m_secureTokenUrl;
  std::chrono::milliseconds m_requestTimeout = kDefaultRequestTimeout;
  std::chrono::milliseconds m_renewalMargin = kDefaultRenewalMargin;
  std::chrono::milliseconds m_retryDelay{0};
  QNetworkAccessManager* m_network = nullptr;
  QTimer* m_renewalTimer = nullptr;
  QDateTime m_renewalDue;
  std::shared_ptr<IdentityUser> m_currentUser;
  bool m_refreshing = false;
  std::optional<CloudError> m_lastRefreshError;
  std::vector<std::shared_ptr<Listener>> m_listeners;
};

}  // namespace cloud
