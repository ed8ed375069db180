/*
 * Writes notification documents for the notification SaveQueue. Ids come from the database's auto
 * ids. Each save adds an `eventId` derived from the document id and hands the whole document to
 * DocumentWriter, with a transactional create-if-absent as its fallback. That fallback leaves any
 * existing document untouched.
 */
#include "notificationsavetarget.h"

#include <stdexcept>

#include "core/documentwriter.h"
#include "core/valuetext.h"

namespace velmora {

namespace {

QString notificationPath(const QString& documentId) { return QStringLiteral("notifications/") + documentId; }

}  // namespace

NotificationSaveTarget::NotificationSaveTarget(cloud::DocumentDatabase* database) : m_database(database) {}

QString NotificationSaveTarget::newDocumentId() {
  if (!m_database) throw std::logic_error("the cloud database is not ready");
  return m_database->autoId();
}

QCoro::Task<void> NotificationSaveTarget::save(const QString& documentId, const Value& payload, bool create) {
  Q_UNUSED(create);
  QCoro::Task<void> write = writeNotification(documentId, payload);
  co_await std::move(write);
}

QCoro::Task<void> NotificationSaveTarget::writeNotification(QString documentId, Value record) {
  Value document = std::move(record);
  // For example, id "abc" gets the eventId "admin:abc". Because the id stays fixed for one set of
  // inputs, a retried save carries the same eventId.
  document["eventId"] = textValue(QStringLiteral("admin:") + documentId);
  // Named, not temporaries of the co_await: GCC 12 destroys temporaries of a
  // co_await expression twice when the awaited call throws.
  std::function<QCoro::Task<void>()> fallback = [this, documentId, document]() -> QCoro::Task<void> {
    QCoro::Task<void> create = createNotificationIfAbsent(documentId, document);
    co_await std::move(create);
  };
  QCoro::Task<void> write =
      DocumentWriter::instance().writeDocument(notificationPath(documentId), document, std::move(fallback), false);
  co_await std::move(write);
}

QCoro::Task<void> NotificationSaveTarget::createNotificationIfAbsent(QString documentId, Value document) {
  if (!m_database) throw std::logic_error("the cloud database is not ready");
  const QString path = notificationPath(documentId);
  std::function<QCoro::Task<void>(cloud::Transaction&)> body =
      [path, document](cloud::Transaction& transaction) -> QCoro::Task<void> {
    QCoro::Task<cloud::DocumentSnapshot> read = transaction.get(path);
    const cloud::DocumentSnapshot stored = co_await std::move(read);
    // An existing document is left as it is, whatever its contents.
    if (!stored.exists) transaction.set(path, document);
  };
  QCoro::Task<void> transaction = m_database->runTransaction(std::move(body));
  co_await std::move(transaction);
}

}  // namespace velmora
