#pragma once

#include "cloud/database.h"
#include "core/savequeue.h"

namespace velmora {

// The notification save queue's target: new ids are auto ids of the
// collection `notifications`; a save writes the whole document through the
// mirrored write, with a create-if-absent transaction as the fallback, so a
// document the back-end already wrote wins over the fallback's copy.
class NotificationSaveTarget final : public SaveTarget {
public:
  explicit NotificationSaveTarget(cloud::DocumentDatabase* database);

  QString newDocumentId() override;
  // writeNotification; the create flag is not used.
  QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) override;

  // The record with `eventId` "admin:<id>", written with merge off. Completes
  // when the document is written or the fallback has run.
  QCoro::Task<void> writeNotification(QString documentId, Value record);
  // One transaction: reads notifications/<id> and sets it (no merge) only
  // when it does not exist. The transaction's failure is the call's.
  QCoro::Task<void> createNotificationIfAbsent(QString documentId, Value document);

private:
  cloud::DocumentDatabase* m_database;
};

}  // namespace velmora
