/*
 * Keeps the client-side state of the watch targets on one Listen stream. For each target id it
 * holds the documents seen, the resume token and the current, changed, served and removedUnasked
 * flags. The owner registers targets with addDocument or addQuery before asking the server for
 * them. apply then takes each parsed response together with its wire bytes, updates the targets
 * and returns an Outcome: snapshots taken at a consistency point, targets to add again, failed
 * targets, targets reset by an existence filter, and protocol errors. compareFirestoreValues and
 * sortByQueryOrder put query results in order, ranking types first as typeRank does.
 */
#include "firestorewatchtargets.h"

#include <algorithm>
#include <cmath>

#include <google/firestore/v1/firestore.pb.h>

#include "firestorecodec.h"
#include "cloud/valuekinds.h"
#include "firestorewiredocument.h"

namespace cloud {

namespace v1 = google::firestore::v1;

namespace {

// The value's rank in Firestore's order of types.
int typeRank(const Value& value) {
  // Binary values carry timestamps, document references, geo points and plain bytes alike; the
  // checks decide the kind, and plain bytes rank 5, between strings and references.
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: return 0;
    case Value::value_t::boolean: return 1;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return 2;
    case Value::value_t::binary:
      if (isTimestamp(value)) return 3;
      if (isDocumentReference(value)) return 6;
      if (isGeoPoint(value)) return 7;
      return 5;
    case Value::value_t::string: return 4;
    case Value::value_t::array: return 8;
    case Value::value_t::object: return 9;
  }
  return 0;
}

int sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareNumbers(const Value& a, const Value& b) {
  // Two integers compare exactly as int64. Any other pair compares as doubles, so 3 and 3.0 are
  // equal.
  if (a.is_number_integer() && b.is_number_integer()) {
    const auto x = a.get<std::int64_t>();
    const auto y = b.get<std::int64_t>();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = a.get<double>();
  const double y = b.get<double>();
  // NaN comes before every other number.
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
  return sign(x, y);
}

// Texts compare by their UTF-8 bytes.
int compareBytes(const std::string& a, const std::string& b) {
  // std::string::compare uses char_traits<char>, which orders chars as unsigned bytes, so this is
  // UTF-8 byte order; the result is reduced to -1, 0 or 1.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// "a.b" inside the document's data; none when a segment is missing.
const Value* fieldAt(const Value& data, const QString& dotted) {
  // Example: "a.b" on {"a":{"b":1}} yields 1, and on {"a":5} yields null, because 5 is not an
  // object.
  const Value* at = &data;
  for (const QString& segment : dotted.split(u'.')) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(segment.toStdString());
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

int comparePaths(const QString& a, const QString& b) {
  // Paths compare segment by segment. "a/b" comes before "a-b" because segment "a" is a prefix of
  // "a-b", whereas comparing the whole strings would put "a-b" first ('-' is below '/').
  const QStringList x = a.split(u'/');
  const QStringList y = b.split(u'/');
  for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
    const int c = compareBytes(x[i].toStdString(), y[i].toStdString());
    if (c != 0) return c;
  }
  // With equal leading segments, the path with fewer segments comes first.
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

}  // namespace

CloudError errorFromStatusCode(int code, const QString& message) {
  // The protocol's canonical codes, in the words of the REST errors.
  static const char* const kCodes[] = {"ok",
                                       "cancelled",
                                       "unknown",
                                       "invalid-argument",
                                       "deadline-exceeded",
                                       "not-found",
                                       "already-exists",
                                       "permission-denied",
                                       "resource-exhausted",
                                       "failed-precondition",
                                       "aborted",
                                       "out-of-range",
                                       "unimplemented",
                                       "internal",
                                       "unavailable",
                                       "data-loss",
                                       "unauthenticated"};
  // The array index is the status code, so 10 yields "aborted"; a negative code or one past 16
  // yields "unknown".
  const QString text = code >= 0 && code < int(std::size(kCodes)) ? QString::fromLatin1(kCodes[code])
                                                                  : QStringLiteral("unknown");
  const QString trimmed = message.trimmed();
  // A blank or whitespace-only message is replaced by a default text.
  return firestore::makeError(text, trimmed.isEmpty() ? QStringLiteral("The database ended the stream.") : trimmed);
}

int compareFirestoreValues(const Value& a, const Value& b) {
  const int ra = typeRank(a);
  const int rb = typeRank(b);
  // Values of different types order by rank alone: any boolean comes before any number, whatever
  // the values.
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    // false (0) minus true (1) gives -1, so false comes first.
    case 1: return int(a.get<bool>()) - int(b.get<bool>());
    case 2: return compareNumbers(a, b);
    case 3: {
      // Rank 3 was given only after isTimestamp accepted each value, so both optionals are taken
      // as present; the values compare by microseconds.
      const auto x = *timestampMicrosOf(a);
      const auto y = *timestampMicrosOf(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 4: return compareBytes(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    case 5: {
      const auto& x = a.get_binary();
      const auto& y = b.get_binary();
      // The bytes compare lexicographically, and a prefix comes first: {1} sorts before {1,0}.
      if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
      return std::equal(x.begin(), x.end(), y.begin(), y.end()) ? 0 : 1;
    }
    // References order by their paths, segment by segment, just as comparePaths orders documents.
    case 6: return comparePaths(*referencePathOf(a), *referencePathOf(b));
    case 7: {
      const GeoPoint x = *geoPointOf(a);
      const GeoPoint y = *geoPointOf(b);
      // Latitude decides first, and longitude only breaks a tie.
      const int latitude = sign(x.latitude, y.latitude);
      return latitude != 0 ? latitude : sign(x.longitude, y.longitude);
    }
    case 8: {
      // Arrays compare element by element, recursing into each element; an equal prefix puts the
      // shorter array first.
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int c = compareFirestoreValues(a[i], b[i]);
        if (c != 0) return c;
      }
      return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    case 9: {
      // Maps compare key by key in the order of their keys.
      std::vector<std::string> ka;
      std::vector<std::string> kb;
      for (auto it = a.begin(); it != a.end(); ++it) ka.push_back(it.key());
      for (auto it = b.begin(); it != b.end(); ++it) kb.push_back(it.key());
      std::sort(ka.begin(), ka.end());
      std::sort(kb.begin(), kb.end());
      for (size_t i = 0; i < ka.size() && i < kb.size(); ++i) {
        const int keys = compareBytes(ka[i], kb[i]);
        if (keys != 0) return keys;
        const int values = compareFirestoreValues(a.at(ka[i]), b.at(kb[i]));
        if (values != 0) return values;
      }
      return ka.size() < kb.size() ? -1 : (ka.size() > kb.size() ? 1 : 0);
    }
    default: return 0;
  }
}

void sortByQueryOrder(std::vector<DocumentSnapshot>& docs, const Query& query) {
  // Documents tied on every order field fall back to path order, taken in the direction of the
  // last order; with no orders the direction is ascending.
  const bool lastDescending = !query.orders.empty() && query.orders.back().descending;
  std::stable_sort(docs.begin(), docs.end(), [&](const DocumentSnapshot& x, const DocumentSnapshot& y) {
    for (const Query::Order& order : query.orders) {
      const Value* a = fieldAt(x.data, order.field);
      const Value* b = fieldAt(y.data, order.field);
      // A missing field compares as null, so documents without it come first in an ascending
      // order.
      static const Value kNull;
      int c = compareFirestoreValues(a ? *a : kNull, b ? *b : kNull);
      // Negating the result reverses just this field, leaving the other fields as they are.
      if (order.descending) c = -c;
      if (c != 0) return c < 0;
    }
    const int c = comparePaths(x.path, y.path);
    return lastDescending ? c > 0 : c < 0;
  });
}

FirestoreWatchTargets::FirestoreWatchTargets(QString databaseName) : m_databaseName(std::move(databaseName)) {}

// Replaces whatever this id held before. The id stays in m_askedFor for good, so the server's
// later ADD or CURRENT for it is accepted.
void FirestoreWatchTargets::addDocument(int targetId, const QString& documentPath, std::string resumeToken) {
  m_askedFor.insert(targetId);
  Target& target = m_targets[targetId];
  target = Target{};
  target.documentPath = documentPath;
  target.resumeToken = std::move(resumeToken);
}

void FirestoreWatchTargets::addQuery(int targetId, const Query& query, std::string resumeToken) {
  m_askedFor.insert(targetId);
  Target& target = m_targets[targetId];
  target = Target{};
  target.isQuery = true;
  target.query = query;
  target.resumeToken = std::move(resumeToken);
}

// Only the state goes; the id stays in m_askedFor, so a late confirmation for it is not treated as
// a protocol error.
void FirestoreWatchTargets::remove(int targetId) { m_targets.erase(targetId); }

// Documents, tokens and changed flags are kept: the new stream resumes, and each target must be
// named again and marked CURRENT again.
void FirestoreWatchTargets::restart() {
  for (auto& [id, target] : m_targets) {
    target.current = false;
    target.served = false;
  }
}

// The next consistency point then reports every current target, whether or not its documents
// changed.
void FirestoreWatchTargets::markAllChanged() {
  for (auto& [id, target] : m_targets) target.changed = true;
}

// Clears the tokens as well, so targets added after this start from nothing rather than resuming.
void FirestoreWatchTargets::forgetAll() {
  for (auto& [id, target] : m_targets) {
    target.docs.clear();
    target.resumeToken.clear();
    target.current = false;
    target.served = false;
    target.changed = true;
  }
}

std::string FirestoreWatchTargets::resumeToken(int targetId) const {
  const auto found = m_targets.find(targetId);
  // An unknown id gives an empty token.
  return found == m_targets.end() ? std::string() : found->second.resumeToken;
}

template <typename Ids>
std::vector<int> FirestoreWatchTargets::idsOrAll(const Ids& ids) const {
  std::vector<int> all;
  if (ids.empty()) {
    for (const auto& [id, target] : m_targets) {
      if (target.served) all.push_back(id);
    }
  } else {
    for (const int id : ids) {
      if (m_targets.count(id)) all.push_back(id);
    }
  }
  return all;
}

bool FirestoreWatchTargets::allCurrent() const {
  // True when no targets are held.
  return std::all_of(m_targets.begin(), m_targets.end(), [](const auto& entry) { return entry.second.current; });
}

// Reports only targets that are both current and changed, and clears changed, so each change is
// reported once.
void FirestoreWatchTargets::consistencyPoint(Outcome& outcome) {
  outcome.consistent = true;
  for (auto& [id, target] : m_targets) {
    if (!target.current || !target.changed) continue;
    target.changed = false;
    if (!target.isQuery) {
      const auto found = target.docs.find(target.documentPath);
      // A document target holding no entry for its path reports the document as missing.
      outcome.documents.push_back({id, found != target.docs.end() ? found->second.snapshot
                                                                  : firestore::missingDocument(target.documentPath).snapshot});
      continue;
    }
    QuerySnapshot snapshot;
    snapshot.docs.reserve(target.docs.size());
    // Docs are copied in map order and then sorted by the query's orders.
    for (const auto& [path, doc] : target.docs) snapshot.docs.push_back(doc.snapshot);
    sortByQueryOrder(snapshot.docs, *target.query);
    // The server keeps a limited query to its limit; a stale extra document
    // (sent before its removal) is never shown.
    if (target.query->limitCount && snapshot.docs.size() > size_t(*target.query->limitCount)) {
      snapshot.docs.resize(size_t(*target.query->limitCount));
    }
    outcome.queries.push_back({id, std::move(snapshot)});
  }
}

FirestoreWatchTargets::Outcome FirestoreWatchTargets::apply(const v1::ListenResponse& response,
                                                             const std::string& wire) {
  Outcome outcome;
  switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: {
      const v1::TargetChange& change = response.target_change();
      const auto type = change.target_change_type();
      // ADD or CURRENT naming an id this client never registered stops the apply at once; the
      // outcome carries every id of that change.
      if (type == v1::TargetChange::ADD || type == v1::TargetChange::CURRENT) {
        // Only the targets asked for can be added or become current; a
        // server that says otherwise is out of step with this client.
        for (const int id : change.target_ids()) {
          if (m_askedFor.count(id)) continue;
          outcome.protocolError = QStringLiteral("The database sent %1 for target %2, which was never asked for.")
                                      .arg(type == v1::TargetChange::ADD ? u"ADD" : u"CURRENT")
                                      .arg(id);
          outcome.protocolErrorTargets.assign(change.target_ids().begin(), change.target_ids().end());
          return outcome;
        }
      }
      // The ids come back filtered to targets still held, so the m_targets[id] lookups below find
      // existing entries rather than create new ones.
      const std::vector<int> ids = idsOrAll(change.target_ids());
      const bool removal = change.target_change_type() == v1::TargetChange::REMOVE;
      // Naming a target is serving it.
      if (!removal) {
        for (const int id : change.target_ids()) {
          if (const auto found = m_targets.find(id); found != m_targets.end()) found->second.served = true;
        }
      }
      // An empty target list hands the token to every served target. Removals never update the
      // token, so a target added again resumes from its last token.
      if (!change.resume_token().empty() && !removal) {
        for (const int id : ids) m_targets[id].resumeToken = change.resume_token();
      }
      switch (change.target_change_type()) {
        case v1::TargetChange::NO_CHANGE:
          // Only a NO_CHANGE that names no targets and carries a read time is a consistency point
          // for the whole stream.
          if (change.target_ids().empty() && change.has_read_time()) consistencyPoint(outcome);
          break;
        case v1::TargetChange::ADD: break;
        case v1::TargetChange::REMOVE: {
          // A removal with a non-zero cause code is an error from the server; a removal without
          // one was not asked for.
          const bool caused = change.has_cause() && change.cause().code() != 0;
          for (const int id : ids) {
            const auto found = m_targets.find(id);
            if (found == m_targets.end()) continue;  // the confirmation of a removal asked for
            Target& target = found->second;
            // The first unasked removal asks for the target to be added again. A second one with
            // no CURRENT in between fails the target with "aborted", since CURRENT is what clears
            // removedUnasked.
            if (!caused && !target.removedUnasked) {
              // Not asked for: add it again, resuming where it was.
              target.removedUnasked = true;
              target.served = false;
              target.current = false;
              outcome.readds.push_back(id);
              continue;
            }
            const CloudError error =
                caused ? errorFromStatusCode(change.cause().code(), QString::fromStdString(change.cause().message()))
                       : firestore::makeError(QStringLiteral("aborted"),
                                              QStringLiteral("The database stopped serving this stream."));
            outcome.failures.push_back({id, error});
            // A failed target is dropped and receives no further changes.
            m_targets.erase(found);
          }
          break;
        }
        case v1::TargetChange::CURRENT:
          for (const int id : ids) {
            Target& target = m_targets[id];
            target.current = true;
            target.removedUnasked = false;
          }
          break;
        case v1::TargetChange::RESET:
          // The target stays not current until the server sends CURRENT again; changed makes the
          // next consistency point report its rebuilt documents.
          for (const int id : ids) {
            Target& target = m_targets[id];
            target.docs.clear();
            target.current = false;
            target.changed = true;
          }
          break;
        default: break;
      }
      break;
    }
    case v1::ListenResponse::kDocumentChange: {
      const v1::DocumentChange& change = response.document_change();
      ++outcome.documentsReceived;
      // The document is decoded from the wire bytes, not from the parsed message, using the
      // database name to turn the full name into a path.
      std::optional<firestore::ListenedDocument> decoded = firestore::decodeListenedDocument(wire, m_databaseName);
      if (!decoded) {
        // protobuf parsed it, so the change is there: the stream cannot go on
        // without it.
        outcome.protocolError = QStringLiteral("The database sent a document change that cannot be read (%1).")
                                    .arg(QString::fromStdString(change.document().name()));
        outcome.protocolErrorTargets.assign(change.target_ids().begin(), change.target_ids().end());
        outcome.protocolErrorTargets.insert(outcome.protocolErrorTargets.end(), change.removed_target_ids().begin(),
                                            change.removed_target_ids().end());
        return outcome;
      }
      const QString& path = decoded->snapshot.path;
      for (const int id : change.target_ids()) {
        const auto target = m_targets.find(id);
        if (target == m_targets.end()) continue;
        auto& docs = target->second.docs;
        const auto held = docs.find(path);
        // The same version again (a resumed stream's initial state, say)
        // changes nothing.
        if (held != docs.end() && decoded->updateTime && held->second.updateTime == decoded->updateTime) continue;
        // Without an update time the decoded document always replaces the held one.
        docs.insert_or_assign(path, *decoded);
        target->second.changed = true;
      }
      // The document no longer matches these targets, so it is dropped from each of them.
      for (const int id : change.removed_target_ids()) {
        const auto target = m_targets.find(id);
        if (target == m_targets.end()) continue;
        target->second.docs.erase(path);
        target->second.changed = true;
      }
      break;
    }
    case v1::ListenResponse::kDocumentDelete:
    case v1::ListenResponse::kDocumentRemove: {
      const bool isDelete = response.response_type_case() == v1::ListenResponse::kDocumentDelete;
      // Delete and remove are handled alike: the document leaves each target listed in
      // removed_target_ids.
      const std::string& name = isDelete ? response.document_delete().document() : response.document_remove().document();
      const auto& removed =
          isDelete ? response.document_delete().removed_target_ids() : response.document_remove().removed_target_ids();
      ++outcome.documentsReceived;
      const QString path = firestore::documentPathOf(m_databaseName, QString::fromStdString(name));
      for (const int id : removed) {
        const auto target = m_targets.find(id);
        if (target == m_targets.end()) continue;
        target->second.docs.erase(path);
        target->second.changed = true;
      }
      break;
    }
    case v1::ListenResponse::kFilter: {
      const v1::ExistenceFilter& filter = response.filter();
      const auto target = m_targets.find(filter.target_id());
      if (target == m_targets.end()) break;
      // If the server's count differs from the held documents (say 5 held, count 4), the target
      // drops its documents and token and goes through resets; an equal count changes nothing.
      if (target->second.docs.size() != size_t(filter.count())) {
        target->second.docs.clear();
        target->second.resumeToken.clear();
        target->second.current = false;
        target->second.changed = true;
        outcome.resets.push_back(filter.target_id());
      }
      break;
    }
    default: break;
  }
  return outcome;
}

}  // namespace cloud
