#pragma once
// FirestoreService: one document database client per cloud app, made on
// first use; its requests carry the ID token of the app's signed-in account,
// and its Listen channel follows that account's token changes.

#include <map>
#include <memory>

#include "cloud/core.h"
#include "cloud/subscription.h"

namespace cloud {

class FirestoreClient;

class DatabaseService final : public FirestoreService {
public:
  explicit DatabaseService(AuthService& auth);
  ~DatabaseService() override;
  DatabaseService(const DatabaseService&) = delete;
  DatabaseService& operator=(const DatabaseService&) = delete;

  DocumentDatabase* databaseFor(CloudApp* app) override;

private:
  AuthService& m_auth;
  std::map<CloudApp*, std::unique_ptr<FirestoreClient>> m_clients;
  std::map<CloudApp*, SubscriptionPtr> m_tokenWatches;
};

}  // namespace cloud
