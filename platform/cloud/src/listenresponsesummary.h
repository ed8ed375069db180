#pragma once
// What a Listen response is about, for the debug log: its kind, the
// documents' names, target ids and counts. Never field values, resume tokens
// or anything else the database holds for its users.

#include <QtCore/QString>

#include <google/firestore/v1/firestore.pb.h>

namespace cloud::firestore {

QString summarizeListenResponse(const google::firestore::v1::ListenResponse& response);

}  // namespace cloud::firestore
