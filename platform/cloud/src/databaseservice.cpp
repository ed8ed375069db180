#include "databaseservice.h"

#include "cloud/identity.h"
#include "cloud/kit.h"
#include "firestoreclient.h"
#include "identityerrors.h"

namespace cloud {
namespace {

// The signed-in account's ID token, or an empty text when nobody is signed
// in (the request then goes out without credentials and the security rules
// decide). A token that cannot be had for want of a connection fails the
// database request as "unavailable", like any other connection failure.
QCoro::Task<QString> signedInIdToken(IdentityClient* identity) {
  if (!identity) co_return QString();
  const UserPtr user = identity->currentUser();
  if (!user) co_return QString();
  std::optional<CloudError> failure;
  try {
    auto reading = user->getIdToken(false);
    co_return co_await std::move(reading);
  } catch (const CloudError& error) {
    failure = error;
  }
  if (failure->code() == QLatin1String("network-request-failed")) {
    throw CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"), failure->message());
  }
  co_return QString();
}

// A renewed ID token of the signed-in account, for a request the database
// refused; fails when it cannot be had (the identity client signs the account
// out when the service refuses the renewal for good).
QCoro::Task<QString> renewedIdToken(IdentityClient* identity) {
  const UserPtr user = identity ? identity->currentUser() : nullptr;
  if (!user) co_return QString();
  auto renewing = user->getIdToken(true);
  co_return co_await std::move(renewing);
}

}  // namespace

DatabaseService::DatabaseService(AuthService& auth) : m_auth(auth) {}
DatabaseService::~DatabaseService() = default;

DocumentDatabase* DatabaseService::databaseFor(CloudApp* app) {
  if (!app) return nullptr;
  auto& client = m_clients[app];
  if (!client) {
    IdentityClient* identity = m_auth.identityFor(app);
    const Endpoints endpoints = currentEndpoints();
    client = std::make_unique<FirestoreClient>(app->options().projectId, endpoints.firestoreEmulatorHost,
                                               [identity] { return signedInIdToken(identity); });
    client->setIdTokenRenewal([identity] { return renewedIdToken(identity); });
    if (endpoints.firestoreStreams == u"listen") client->setStreamTransport(StreamTransport::Listen);
    if (endpoints.firestoreStreams == u"poll") client->setStreamTransport(StreamTransport::Polling);
    // Sign-in, sign-out and every new ID token re-open the client's Listen
    // channel with the token in force.
    if (identity) {
      FirestoreClient* database = client.get();
      m_tokenWatches[app] =
          identity->idTokenChanges(database, [database](const UserPtr&) { database->credentialsChanged(); });
    }
  }
  return client.get();
}

}  // namespace cloud
