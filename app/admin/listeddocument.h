#pragma once
// Rows of the live lists of the ads and notifications panels: what a listed
// document shows, and its "Delete".

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"

namespace velmora {

// The text of `field` of a listed document, `fallback` when the document has
// no such field (or holds null there); other values are printed (textForm).
QString listedText(const cloud::DocumentSnapshot& document, const char* field, const QString& fallback = {});

// Deletes the listed document at once through the default cloud database
// (no confirmation). Fails with the database's error; a database that is not
// ready fails with a logic error.
QCoro::Task<void> deleteListedDocument(cloud::DocumentSnapshot document);

}  // namespace velmora
