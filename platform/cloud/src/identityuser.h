#pragma once
// One signed-in session of the identity client: the account's profile and its
// tokens. The refresh token stays inside this object: no accessor hands it to
// the application, and nothing writes it to a log.

#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "cloud/identity.h"

namespace cloud {

class IdentityRestClient;

class IdentityUser final : public User, public std::enable_shared_from_this<IdentityUser> {
public:
  struct Tokens {
    QString idToken;
    QString refreshToken;
    QDateTime expiresAt;  // UTC
  };

  IdentityUser(IdentityRestClient* client, QString uid, std::optional<QString> email, bool emailVerified, Tokens tokens);

  // User
  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override { return m_email; }
  bool emailVerified() const override { return m_emailVerified; }
  QCoro::Task<QString> getIdToken(bool forceRefresh = false) override;
  QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh = false) override;

  // For the identity client.
  const QString& idToken() const { return m_tokens.idToken; }
  const QString& refreshToken() const { return m_tokens.refreshToken; }
  const QDateTime& expiresAt() const { return m_tokens.expiresAt; }
  void setTokens(Tokens tokens) { m_tokens = std::move(tokens); }
  void setProfile(std::optional<QString> email, bool emailVerified);
  // Ends the session: the tokens are dropped and every later token request fails.
  void endSession();
  bool sessionEnded() const { return m_sessionEnded; }

private:
  QPointer<IdentityRestClient> m_client;
  QString m_uid;
  std::optional<QString> m_email;
  bool m_emailVerified = false;
  Tokens m_tokens;
  bool m_sessionEnded = false;
};

}  // namespace cloud
