#pragma once
// A document of the Listen channel read straight from its wire bytes.
//
// The generated message classes keep a document's fields in a hash map and
// lose their order; the value model keeps map keys in the order the server
// sends them, as the REST replies do. So the fields of a DocumentChange are
// decoded here from the protocol's binary form, in order, into the value
// model (the same kinds as the REST decoding: time stamps, bytes, references
// as paths, geo points as {latitude, longitude}).

#include <optional>
#include <string>

#include <QtCore/QString>

#include "cloud/database.h"

namespace cloud::firestore {

// The document of a ListenResponse's document_change, from the response's
// wire bytes; none when the response holds no document change or the bytes
// are malformed (or nest deeper than the database allows).
std::optional<DocumentSnapshot> decodeListenedDocument(const std::string& responseBytes, const QString& databaseName);

}  // namespace cloud::firestore
