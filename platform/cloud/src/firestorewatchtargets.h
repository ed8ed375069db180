#pragma once
// What one Listen stream of the document database has told about its targets.
//
// Each target (a document or a query) holds the documents the server has
// sent for it. A target is consistent once the server has marked it CURRENT
// and then sent a global consistency point (a NO_CHANGE for no target ids,
// with a read time); only then is its snapshot handed out, and only when it
// changed since the last one. RESET drops a target's documents until it is
// CURRENT again; an existence filter whose count differs from the documents
// held asks for the target to be listened to afresh; a REMOVE with a cause is
// the target's failure. Resume tokens are kept per target so that a new
// stream resumes where the old one ended.
//
// A target is served once a target change names it (ADD, the answer to its
// AddTarget, comes first). A document change that names it does not serve
// it: the protocol's TargetChange tells what "changed" for "the targets"
// (ADD: "The targets have been added"), while a DocumentChange's target ids
// are "target IDs of targets that match this document", a fact about the
// document that holds before the target's state on this stream is known.
// Changes that name no target ("If empty, the change applies to all
// targets": a global resume token, CURRENT, RESET) apply to served targets
// only: a target still waiting for its answer must not take a resume token
// issued before the server served it. A REMOVE without a cause for a target
// still held was not asked for (a removal asked for drops the target at
// once): the target is to be added again, and when the server removes it
// again before it was CURRENT, it is that target's failure.
//
// An ADD or CURRENT for a target this client never asked for, and a document
// change whose document cannot be read, fail the stream (Outcome's
// protocolError): the server and this client no longer agree on the stream,
// and a new stream resumes from the resume tokens held. A document change
// that brings a document at the update time already held changes nothing.
//
// No network here: the channel feeds in every response and acts on the
// outcome.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QtCore/QString>

#include "cloud/database.h"
#include "firestorewiredocument.h"

namespace google::firestore::v1 {
class ListenResponse;
}

namespace cloud {

class FirestoreWatchTargets {
public:
  struct DocumentResult {
    int targetId = 0;
    DocumentSnapshot snapshot;
  };
  struct QueryResult {
    int targetId = 0;
    QuerySnapshot snapshot;
  };
  struct Failure {
    int targetId = 0;
    CloudError error;
  };
  struct Outcome {
    std::vector<DocumentResult> documents;
    std::vector<QueryResult> queries;
    std::vector<Failure> failures;  // targets removed by the server; no longer held
    std::vector<int> resets;        // targets to listen to afresh (existence filter mismatch)
    std::vector<int> readds;        // targets to add again, with their resume tokens (removed unasked)
    int documentsReceived = 0;      // document messages in the response
    bool consistent = false;        // a global consistency point
    // A response this client cannot follow (a target it never asked for
    // added or made current; a document change that cannot be read): the
    // stream is to fail, and nothing of the response was applied. The
    // targets it names come with it.
    std::optional<QString> protocolError;
    std::vector<int> protocolErrorTargets;
  };

  explicit FirestoreWatchTargets(QString databaseName);

  // A document target (its path) or a query target.
  void addDocument(int targetId, const QString& documentPath, std::string resumeToken = {});
  void addQuery(int targetId, const Query& query, std::string resumeToken = {});
  void remove(int targetId);
  bool contains(int targetId) const { return m_targets.count(targetId) != 0; }

  // `wire` holds the response's bytes as received (a document change's
  // fields are read from them in the server's order).
  Outcome apply(const google::firestore::v1::ListenResponse& response, const std::string& wire);

  // A new stream: every target waits to be CURRENT again; documents and
  // resume tokens stay.
  void restart();
  // The next consistent snapshot of every target is handed out even when
  // unchanged (after a failure was reported).
  void markAllChanged();
  // Drops every target's documents and resume token (another account).
  void forgetAll();

  std::string resumeToken(int targetId) const;
  // Every target held is CURRENT.
  bool allCurrent() const;

private:
  struct Target {
    bool isQuery = false;
    QString documentPath;             // document target
    std::optional<Query> query;       // query target
    std::map<QString, firestore::ListenedDocument> docs;  // by document path
    std::string resumeToken;
    bool served = false;   // the server answered its AddTarget on this stream
    bool current = false;
    bool changed = true;   // not handed out since the last change (or ever)
    bool removedUnasked = false;  // removed without a cause, and not CURRENT since
  };

  void consistencyPoint(Outcome& outcome);
  template <typename Ids>
  std::vector<int> idsOrAll(const Ids& ids) const;

  QString m_databaseName;
  std::map<int, Target> m_targets;
  std::set<int> m_askedFor;  // every target id ever added, removed ones too
};

// The error of a gRPC status code (7 -> "permission-denied"), as the REST
// errors name it.
CloudError errorFromStatusCode(int code, const QString& message);

// Firestore's order of values (null, booleans, numbers, time stamps, texts,
// bytes, references, geo points, lists, maps), on the decoded value model:
// negative, zero or positive.
int compareFirestoreValues(const Value& a, const Value& b);
// The query's documents in its order: its order-by fields, then the document
// path in the direction of the last order (ascending without one).
void sortByQueryOrder(std::vector<DocumentSnapshot>& docs, const Query& query);

}  // namespace cloud
