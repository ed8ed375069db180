#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include "cloud/database.h"

namespace cloud {

class FirestoreClient;

// One attempt of a transaction, with optimistic concurrency as the official
// SDKs run it: reads go to the database without locks and record each
// document's version (its update time, or its absence); the commit sends the
// writes with these versions as preconditions and a verify write for every
// document read but not written, so any change made by someone else since the
// read fails the commit ("failed-precondition", "already-exists" or
// "aborted") and the runner starts a new attempt. Every request of the
// attempt ends by the runner's deadline.
class FirestoreTransaction final : public Transaction {
public:
  FirestoreTransaction(FirestoreClient& client, QDeadlineTimer deadline);

  // Throws CloudError "invalid-argument" once a write was made: all reads
  // come before any write. Reading a document again with another version
  // throws "aborted".
  QCoro::Task<DocumentSnapshot> get(const QString& documentPath) override;
  void set(const QString& documentPath, const Value& data, SetOptions options = {}) override;
  void remove(const QString& documentPath) override;

  // Sends the writes and verifies; nothing is sent when nothing was read or
  // written.
  QCoro::Task<void> commit();

private:
  Value preconditionFor(const QString& path) const;

  FirestoreClient& m_client;
  QDeadlineTimer m_deadline;
  QHash<QString, QString> m_readVersions;  // path -> update time, empty for a missing document
  QSet<QString> m_written;
  Value m_writes = Value::array();
};

}  // namespace cloud
