#pragma once

#include <QtCore/QPointer>

#include "cloud/database.h"

namespace cloud {

class FirestoreClient;

// Writes collected in order and sent as one :commit, which the database
// applies all together or not at all.
class FirestoreWriteBatch final : public WriteBatch {
public:
  explicit FirestoreWriteBatch(FirestoreClient* client);

  void set(const QString& documentPath, const Value& data, SetOptions options = {}) override;
  void remove(const QString& documentPath) override;
  // Throws CloudError; "failed-precondition" for a batch committed twice.
  QCoro::Task<void> commit() override;

private:
  QPointer<FirestoreClient> m_client;
  Value m_writes = Value::array();
  bool m_committed = false;
};

}  // namespace cloud
