/*
 * Gives the display text of a listed document's field, falling back when it is absent, and deletes
 * a listed document by its path through the default cloud database.
 */
#include "listeddocument.h"

#include <stdexcept>

#include "core/cloudservices.h"
#include "core/valuetext.h"

namespace velmora {

QString listedText(const cloud::DocumentSnapshot& document, const char* field, const QString& fallback) {
  if (!hasValueAt(document.data, field)) return fallback;
  return textForm(valueAt(document.data, field));
}

QCoro::Task<void> deleteListedDocument(cloud::DocumentSnapshot document) {
  cloud::DocumentDatabase* database = documentDatabase();
  // The null check runs before any write, so a missing database fails the task instead of being
  // used.
  if (!database) throw std::logic_error("the cloud database is not ready");
  auto writing = database->deleteDocument(document.path);
  co_await std::move(writing);
}

}  // namespace velmora
