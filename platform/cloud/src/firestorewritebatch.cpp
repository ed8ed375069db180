/*
 * Collects set and delete writes, in call order, into one array of encoded writes for the client's
 * database, and sends them with a single commitWrites call; commit may be called only once, and
 * every call needs the client to still exist.
 */
#include "firestorewritebatch.h"

#include "firestoreclient.h"
#include "firestorecodec.h"

namespace cloud {

FirestoreWriteBatch::FirestoreWriteBatch(FirestoreClient* client) : m_client(client) {}

void FirestoreWriteBatch::set(const QString& documentPath, const Value& data, SetOptions options) {
  // Once the client is gone the write is dropped without an error; commit then throws "cancelled".
  if (!m_client) return;
  m_writes.push_back(firestore::makeSetWrite(m_client->databaseName(), firestore::checkedDocumentPath(documentPath),
                                             data, options));
}

void FirestoreWriteBatch::remove(const QString& documentPath) {
  if (!m_client) return;
  m_writes.push_back(
      firestore::makeDeleteWrite(m_client->databaseName(), firestore::checkedDocumentPath(documentPath)));
}

QCoro::Task<void> FirestoreWriteBatch::commit() {
  if (m_committed) {
    throw firestore::makeError(QStringLiteral("failed-precondition"),
                               QStringLiteral("A write batch can only be committed once."));
  }
  if (!m_client) {
    throw firestore::makeError(QStringLiteral("cancelled"), QStringLiteral("The database client is gone."));
  }
  // Marked before the empty check and the request, so a second commit throws "failed-precondition"
  // even after an empty or failed first one.
  m_committed = true;
  // An empty batch succeeds without a request, as in the SDKs.
  if (m_writes.empty()) co_return;
  auto writing = m_client->commitWrites(std::move(m_writes));
  co_await std::move(writing);
}

}  // namespace cloud
