#pragma once
// Translation between the value model (cloud/value.h) and the JSON messages of
// the Cloud Firestore REST protocol (v1): typed values, documents, writes,
// structured queries, field paths, time-stamp texts and error replies.

#include <cstdint>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/database.h"

namespace cloud::firestore {

inline constexpr const char* kPluginName = "cloud_firestore";

CloudError makeError(const QString& code, const QString& message);
// The error for a reply of the wrong shape ("unknown").
CloudError malformedReply();

// "2026-12-16T04:54:39.529927Z" (always six fraction digits, UTC).
QString formatTimestampText(std::int64_t microsSinceEpoch);
// RFC 3339 text with 0 to 9 fraction digits and "Z" or a numeric offset;
// digits beyond microseconds are dropped. None for malformed text.
std::optional<std::int64_t> parseTimestampText(const QString& text);

// "2026-12-16T04:54:39.529927Z" needs a time between 0001-01-01T00:00:00Z and
// 9999-12-31T23:59:59.999999Z, the range the database stores.
bool isStorableTimestamp(std::int64_t microsSinceEpoch);

// Typed value message ({"integerValue": "3"}, {"mapValue": {...}}, ...).
// Throws CloudError "invalid-argument" for values the database cannot store
// (a server-time marker outside a document field, an integer beyond 64 bits,
// a time stamp outside the storable range, maps and lists nested deeper than
// kMaxValueDepth).
Value encodeValue(const Value& value);
// References keep the resource name they were read with, geo points their
// degrees (cloud/value.h).
Value decodeValue(const Value& message);
// Map of field name to typed value message, and back.
Value encodeFields(const Value& data);
Value decodeFields(const Value& fields);

// A field path segment, quoted with back-ticks unless it is a simple name.
QString quoteFieldPathSegment(const QString& segment);
// A dot-separated field path ("a.b") in the protocol's quoted form.
QString encodeDottedFieldPath(const QString& dotted);

// Path checks: non-empty segments, an even count for documents and an odd
// count for collections. Answer the normalised path (no outer slashes);
// throw CloudError "invalid-argument".
QString checkedDocumentPath(const QString& path);
QString checkedCollectionPath(const QString& path);
// "telegram_accounts/42/devices/d1" -> "telegram_accounts/42/devices".
QString parentCollectionOf(const QString& documentPath);

// "projects/p/databases/(default)/documents/<path>".
QString documentName(const QString& databaseName, const QString& documentPath);
// The inverse; empty when `name` is not inside the database.
QString documentPathOf(const QString& databaseName, const QString& name);

// A stored document as read, with the version used by transactions.
struct ReadDocument {
  DocumentSnapshot snapshot;
  QString updateTime;  // empty when the document does not exist
};
// Throws malformedReply() for a document message of the wrong shape (no name
// inside the database, fields or update time of the wrong type).
ReadDocument decodeDocument(const Value& document, const QString& databaseName);
ReadDocument missingDocument(const QString& documentPath);

// Write messages of a commit. A set without merge replaces the document; a
// merge set names the data's leaf field paths in its update mask, so nested
// maps merge field by field. Server-time markers become REQUEST_TIME field
// transforms. `precondition` is a Precondition message or null.
Value makeSetWrite(const QString& databaseName, const QString& documentPath, const Value& data,
                   SetOptions options, const Value& precondition = nullptr);
Value makeDeleteWrite(const QString& databaseName, const QString& documentPath,
                      const Value& precondition = nullptr);
Value makeVerifyWrite(const QString& databaseName, const QString& documentPath, const Value& precondition);
// Paths of the documents that a list of writes changes (verify writes excluded).
QStringList writtenDocumentPaths(const Value& writes, const QString& databaseName);

// Body of :runQuery ({"structuredQuery": ...}) and the parent it is sent to
// (a document path, empty for the database root).
Value encodeRunQuery(const Query& query);
QString queryParentPath(const Query& query);
// A text that equals for equal queries (used to share query streams).
QString queryKey(const Query& query);

// The error of a failed call: the reply's {"error": {"status": ...}} when
// present, else the HTTP status. Codes are those of the official SDKs.
CloudError errorFromReply(int httpStatus, const QByteArray& body);
// The same for a reply already parsed.
CloudError errorFromReplyValue(int httpStatus, const Value& reply);
// "PERMISSION_DENIED" -> "permission-denied".
QString codeFromStatusText(const QString& status);
QString codeFromHttpStatus(int httpStatus);

// Errors worth running a transaction again for, as the SDKs decide it.
bool isRetryableTransactionError(const QString& code);

}  // namespace cloud::firestore
