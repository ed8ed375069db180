/*
 * Runs one transaction attempt through the client. get reads a single document and records its
 * update time per path, with an empty string standing for a missing document. set and remove queue
 * writes whose precondition comes from that record. commit sends the queued writes plus one verify
 * write for each path that was read but never written, all in a single commit under the same
 * deadline. The calls must come in order: every get first, then the writes, then commit.
 */
#include "firestoretransaction.h"

#include "firestoreclient.h"
#include "firestorecodec.h"

namespace cloud {

FirestoreTransaction::FirestoreTransaction(FirestoreClient& client, QDeadlineTimer deadline)
    : m_client(client), m_deadline(deadline) {}

QCoro::Task<DocumentSnapshot> FirestoreTransaction::get(const QString& documentPath) {
  const QString path = firestore::checkedDocumentPath(documentPath);
  // A non-empty m_writes means set or remove already ran, and a read made now would not be covered
  // by the versions the earlier writes were built on.
  if (!m_writes.empty()) {
    throw firestore::makeError(QStringLiteral("invalid-argument"),
                               QStringLiteral("Transactions require all reads to be executed before all writes."));
  }
  QStringList paths{path};
  auto reading = m_client.readDocuments(std::move(paths), m_deadline);
  std::vector<firestore::ReadDocument> documents = co_await std::move(reading);
  firestore::ReadDocument& read = documents.front();
  const auto known = m_readVersions.constFind(path);
  // Only a path read earlier in this attempt is checked. A document that was missing on both reads
  // compares as equal (empty against empty) and passes.
  if (known != m_readVersions.constEnd() && *known != read.updateTime) {
    throw firestore::makeError(QStringLiteral("aborted"),
                               QStringLiteral("Document version changed between two reads."));
  }
  // The version is recorded for later preconditions and verify writes even when the document is
  // missing (empty update time).
  m_readVersions.insert(path, read.updateTime);
  co_return std::move(read.snapshot);
}

Value FirestoreTransaction::preconditionFor(const QString& path) const {
  // Only the first write of a read document carries its version: later
  // writes of the same commit see the result of the earlier ones.
  const auto known = m_readVersions.constFind(path);
  if (known == m_readVersions.constEnd() || m_written.contains(path)) return nullptr;
  // An empty version means the document was missing when read, so the write requires that it still
  // does not exist.
  if (known->isEmpty()) return Value{{"exists", false}};
  return Value{{"updateTime", known->toStdString()}};
}

void FirestoreTransaction::set(const QString& documentPath, const Value& data, SetOptions options) {
  const QString path = firestore::checkedDocumentPath(documentPath);
  m_writes.push_back(firestore::makeSetWrite(m_client.databaseName(), path, data, options, preconditionFor(path)));
  m_written.insert(path);
}

void FirestoreTransaction::remove(const QString& documentPath) {
  const QString path = firestore::checkedDocumentPath(documentPath);
  m_writes.push_back(firestore::makeDeleteWrite(m_client.databaseName(), path, preconditionFor(path)));
  m_written.insert(path);
}

QCoro::Task<void> FirestoreTransaction::commit() {
  // Works on a copy, so commit leaves m_writes unchanged and the verify writes go only into what
  // is sent.
  Value writes = m_writes;
  for (auto it = m_readVersions.constBegin(); it != m_readVersions.constEnd(); ++it) {
    // A written path already carried its version as the precondition of its first write.
    if (m_written.contains(it.key())) continue;
    const Value version = it->isEmpty() ? Value{{"exists", false}} : Value{{"updateTime", it->toStdString()}};
    writes.push_back(firestore::makeVerifyWrite(m_client.databaseName(), it.key(), version));
  }
  // An attempt that neither read nor wrote sends no commit at all.
  if (writes.empty()) co_return;
  auto writing = m_client.commitWrites(std::move(writes), m_deadline);
  co_await std::move(writing);
}

}  // namespace cloud
