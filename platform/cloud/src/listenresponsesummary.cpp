/*
 * Turns one Listen response into one log line by switching on its response kind, naming documents,
 * target ids and counts but no field values or token bytes.
 */
#include "listenresponsesummary.h"

#include <QtCore/QStringList>

namespace cloud::firestore {

namespace v1 = google::firestore::v1;

namespace {

template <typename Ids>
QString idList(const Ids& ids) {
  QStringList texts;
  for (const int id : ids) texts.append(QString::number(id));
  // Ids 1 and 2 give "[1,2]"; no ids give "[]".
  return u'[' + texts.join(u',') + u']';
}

QString changeTypeName(v1::TargetChange::TargetChangeType type) {
  switch (type) {
    case v1::TargetChange::NO_CHANGE: return QStringLiteral("no change");
    case v1::TargetChange::ADD: return QStringLiteral("add");
    case v1::TargetChange::REMOVE: return QStringLiteral("remove");
    case v1::TargetChange::CURRENT: return QStringLiteral("current");
    case v1::TargetChange::RESET: return QStringLiteral("reset");
    // A value outside the five named ones prints as "type N", e.g. "type 7".
    default: return QStringLiteral("type %1").arg(int(type));
  }
}

QString nameOf(const std::string& name) { return QString::fromStdString(name); }

}  // namespace

QString summarizeListenResponse(const v1::ListenResponse& response) {
  switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: {
      const v1::TargetChange& change = response.target_change();
      QString text = QStringLiteral("target change: %1 %2").arg(changeTypeName(change.target_change_type()),
                                                                idList(change.target_ids()));
      // Only the cause's status code is shown, never its message.
      if (change.has_cause()) text += QStringLiteral(", cause %1").arg(change.cause().code());
      // Just the presence of a resume token is told.
      if (!change.resume_token().empty()) text += QStringLiteral(", with a resume token");
      return text;
    }
    case v1::ListenResponse::kDocumentChange: {
      const v1::DocumentChange& change = response.document_change();
      // The count of fields is given in place of the fields themselves.
      return QStringLiteral("document change: %1 (%2 fields) for %3, removed from %4")
          .arg(nameOf(change.document().name()))
          .arg(change.document().fields_size())
          .arg(idList(change.target_ids()), idList(change.removed_target_ids()));
    }
    case v1::ListenResponse::kDocumentDelete:
      return QStringLiteral("document delete: %1 from %2")
          .arg(nameOf(response.document_delete().document()), idList(response.document_delete().removed_target_ids()));
    case v1::ListenResponse::kDocumentRemove:
      return QStringLiteral("document remove: %1 from %2")
          .arg(nameOf(response.document_remove().document()), idList(response.document_remove().removed_target_ids()));
    // Reports the target id and the filter's count.
    case v1::ListenResponse::kFilter:
      return QStringLiteral("existence filter: target %1, %2 documents")
          .arg(response.filter().target_id())
          .arg(response.filter().count());
    // Covers a response with no kind set and any kind not handled above.
    default: return QStringLiteral("response of no known kind");
  }
}

}  // namespace cloud::firestore
