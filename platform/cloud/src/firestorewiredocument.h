#pragma once
// A ListenResponse read straight from its wire bytes.
//
// The generated message classes keep a document's fields in a hash map and
// lose their order; the value model keeps map keys in the order the server
// sends them, as the REST replies do. So the document of a DocumentChange is
// decoded here from the protocol's binary form, in order, into the value
// model (the same kinds as the REST decoding: time stamps, bytes, document
// references, geo points).
//
// The decoding follows protobuf's own parse field for field: a message that
// occurs more than once is merged (as if its occurrences were one), the last
// of a one-of's members wins, a known field sent with another wire type is
// an unknown field, and unknown fields (groups included) are skipped. For
// every response protobuf accepts, it yields what protobuf's parse holds.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "cloud/database.h"

namespace cloud::firestore {

struct ListenedDocument {
  DocumentSnapshot snapshot;
  // The document's update time (seconds, nanoseconds); none when not sent.
  std::optional<std::pair<std::int64_t, std::int32_t>> updateTime;
};

// The document of a ListenResponse's document_change, from the response's
// wire bytes; none when the response holds no document change, when the
// bytes are malformed (or nest deeper than the database allows), or when the
// document is not inside the database `databaseName`.
std::optional<ListenedDocument> decodeListenedDocument(const std::string& responseBytes,
                                                       const QString& databaseName);

// The target ids that a ListenResponse names (a target change's, a document
// change's matching and removed ones, a delete's or a remove's removed ones,
// an existence filter's), in protobuf's order. A response that does not
// parse yields the ids read before the point where it stops parsing, so that
// the targets it was for can still be told.
std::vector<int> targetIdsNamedIn(const std::string& responseBytes);

}  // namespace cloud::firestore
