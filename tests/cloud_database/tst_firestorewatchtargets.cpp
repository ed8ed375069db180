// What the Listen channel makes of the server's responses, fed in by hand
// where the emulator will not produce them on demand: snapshots only at a
// global consistency point, changes naming no target reaching only the
// targets the server has answered, RESET, existence filters, removals with
// and without a cause, deletes and removals of documents, query order and limit, documents'
// fields in the order they came on the wire, a document's same version again,
// and responses that fail the stream (a target never asked for, a document
// that cannot be read).

#include <cstring>
#include <optional>

#include <QtTest/QtTest>

#include <google/firestore/v1/firestore.pb.h>

#include "firestorewatchtargets.h"
#include "wirebytes.h"
#include "cloud/valuekinds.h"

using cloud::FirestoreWatchTargets;
using cloud::Query;
using cloud::Value;
namespace v1 = google::firestore::v1;

namespace {

const QString kDatabase = QStringLiteral("projects/p/databases/(default)");
const std::string kDocs = "projects/p/databases/(default)/documents/";

using namespace velmora::testing::wire;

// ListenResponse { document_change { document { name, fields..., update_time }, target_ids } }.
std::string changeBytes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                        const std::vector<int>& targets, const std::vector<int>& removed = {},
                        std::optional<int64_t> updateSeconds = {}) {
  std::string document = delimited(1, kDocs + path);
  for (const auto& [key, value] : fields) document += delimited(2, delimited(1, key) + delimited(2, value));
  if (updateSeconds) document += delimited(4, varintField(1, uint64_t(*updateSeconds)) + varintField(2, 5000));
  std::string change = delimited(1, document);
  for (const int id : targets) change += varintField(5, uint64_t(id));
  for (const int id : removed) change += varintField(6, uint64_t(id));
  return delimited(3, change);
}
std::string integerValue(int64_t n) { return varintField(2, uint64_t(n)); }
std::string stringValue(const std::string& text) { return delimited(17, text); }

struct Feed {
  FirestoreWatchTargets targets{kDatabase};
  // Applies wire bytes; answers the outcome.
  FirestoreWatchTargets::Outcome wire(const std::string& bytes) {
    v1::ListenResponse response;
    if (!response.ParseFromString(bytes)) qFatal("test response does not parse");
    return targets.apply(response, bytes);
  }
  FirestoreWatchTargets::Outcome message(const v1::ListenResponse& response) {
    return wire(response.SerializeAsString());
  }
  FirestoreWatchTargets::Outcome targetChange(v1::TargetChange::TargetChangeType type, std::vector<int> ids,
                                              int causeCode = 0) {
    v1::ListenResponse response;
    v1::TargetChange* change = response.mutable_target_change();
    change->set_target_change_type(type);
    for (const int id : ids) change->add_target_ids(id);
    if (causeCode) {
      change->mutable_cause()->set_code(causeCode);
      change->mutable_cause()->set_message("Missing or insufficient permissions.");
    }
    return message(response);
  }
  // NO_CHANGE for no target with a read time: the global consistency point.
  FirestoreWatchTargets::Outcome consistent() {
    v1::ListenResponse response;
    response.mutable_target_change()->mutable_read_time()->set_seconds(1797430031);
    return message(response);
  }
  FirestoreWatchTargets::Outcome change(const std::string& path, int64_t n, std::vector<int> ids,
                                        std::vector<int> removed = {}, std::optional<int64_t> updateSeconds = {}) {
    return wire(changeBytes(path, {{"n", integerValue(n)}}, ids, removed, updateSeconds));
  }
  FirestoreWatchTargets::Outcome documentDelete(const std::string& path, std::vector<int> ids) {
    v1::ListenResponse response;
    response.mutable_document_delete()->set_document(kDocs + path);
    for (const int id : ids) response.mutable_document_delete()->add_removed_target_ids(id);
    return message(response);
  }
  FirestoreWatchTargets::Outcome documentRemove(const std::string& path, std::vector<int> ids) {
    v1::ListenResponse response;
    response.mutable_document_remove()->set_document(kDocs + path);
    for (const int id : ids) response.mutable_document_remove()->add_removed_target_ids(id);
    return message(response);
  }
  FirestoreWatchTargets::Outcome filter(int id, int count) {
    v1::ListenResponse response;
    response.mutable_filter()->set_target_id(id);
    response.mutable_filter()->set_count(count);
    return message(response);
  }
};

QStringList idsOf(const cloud::QuerySnapshot& snapshot) {
  QStringList ids;
  for (const auto& doc : snapshot.docs) ids.append(doc.id);
  return ids;
}

}  // namespace

class FirestoreWatchTargetsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void snapshotOnlyOnceCurrentAndConsistent();
  void resetDropsDocumentsUntilCurrentAgain();
  void existenceFilterMismatchAsksForAFreshTarget_data();
  void existenceFilterMismatchAsksForAFreshTarget();
  void removalWithCauseIsThatTargetsFailure();
  void removalUnaskedAddsTheTargetAgainThenFails();
  void changesForNoTargetReachOnlyAnsweredTargets();
  void deletesAndRemovalsLeaveTheTarget();
  void queryOrderAndLimit();
  void restartWaitsForCurrentAgainAndKeepsResumeTokens();
  void sameVersionAgainRaisesNoSnapshot();
  void targetsNeverAskedForFailTheStream_data();
  void targetsNeverAskedForFailTheStream();
  void fieldsKeepTheirWireOrder();
  void valueOrder_data();
  void valueOrder();
  void referencesAndGeoPointsTakeTheirPlaceInTheOrder();
};

void FirestoreWatchTargetsTest::snapshotOnlyOnceCurrentAndConsistent() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"));
  feed.targets.addQuery(2, Query(QStringLiteral("ads")));
  QVERIFY(feed.targetChange(v1::TargetChange::ADD, {1, 2}).documents.empty());
  QVERIFY(feed.change("ads/a", 1, {1, 2}).documents.empty());
  // CURRENT alone is not yet consistent; the global point is.
  const auto current = feed.targetChange(v1::TargetChange::CURRENT, {1});
  QVERIFY(current.documents.empty() && current.queries.empty());
  auto outcome = feed.consistent();
  QCOMPARE(outcome.documents.size(), size_t(1));
  QVERIFY(outcome.documents[0].snapshot.exists);
  QCOMPARE(outcome.documents[0].snapshot.data, (Value{{"n", 1}}));
  QVERIFY(outcome.queries.empty());  // target 2 is not CURRENT yet

  feed.targetChange(v1::TargetChange::CURRENT, {2});
  outcome = feed.consistent();
  QVERIFY(outcome.documents.empty());  // unchanged since its last snapshot
  QCOMPARE(outcome.queries.size(), size_t(1));
  QCOMPARE(idsOf(outcome.queries[0].snapshot), QStringList{"a"});

  // A NO_CHANGE naming targets is no consistency point.
  feed.change("ads/a", 2, {1, 2});
  v1::ListenResponse named;
  named.mutable_target_change()->add_target_ids(1);
  named.mutable_target_change()->mutable_read_time()->set_seconds(1797430032);
  QVERIFY(feed.message(named).documents.empty());
  outcome = feed.consistent();
  QCOMPARE(outcome.documents.size(), size_t(1));
  QCOMPARE(outcome.queries.size(), size_t(1));
  QCOMPARE(outcome.documents[0].snapshot.data, (Value{{"n", 2}}));

  // A document target over a document that does not exist.
  Feed missing;
  missing.targets.addDocument(5, QStringLiteral("ads/none"));
  missing.targetChange(v1::TargetChange::CURRENT, {5});
  const auto none = missing.consistent();
  QCOMPARE(none.documents.size(), size_t(1));
  QVERIFY(!none.documents[0].snapshot.exists);
  QCOMPARE(none.documents[0].snapshot.path, QStringLiteral("ads/none"));
}

void FirestoreWatchTargetsTest::resetDropsDocumentsUntilCurrentAgain() {
  Feed feed;
  feed.targets.addQuery(3, Query(QStringLiteral("ads")));
  feed.change("ads/a", 1, {3});
  feed.change("ads/b", 1, {3});
  feed.targetChange(v1::TargetChange::CURRENT, {3});
  QCOMPARE(idsOf(feed.consistent().queries.at(0).snapshot), (QStringList{"a", "b"}));

  feed.targetChange(v1::TargetChange::RESET, {3});
  QVERIFY(feed.consistent().queries.empty());  // not current after the reset
  feed.change("ads/b", 1, {3});
  feed.targetChange(v1::TargetChange::CURRENT, {3});
  QCOMPARE(idsOf(feed.consistent().queries.at(0).snapshot), QStringList{"b"});
}

void FirestoreWatchTargetsTest::existenceFilterMismatchAsksForAFreshTarget_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("reset");
  QTest::newRow("count as held") << 2 << false;
  QTest::newRow("fewer on the server") << 1 << true;
  QTest::newRow("more on the server") << 3 << true;
}

void FirestoreWatchTargetsTest::existenceFilterMismatchAsksForAFreshTarget() {
  QFETCH(int, count);
  QFETCH(bool, reset);
  Feed feed;
  feed.targets.addQuery(4, Query(QStringLiteral("ads")), "token-4");
  feed.change("ads/a", 1, {4});
  feed.change("ads/b", 1, {4});
  feed.targetChange(v1::TargetChange::CURRENT, {4});
  feed.consistent();
  const auto outcome = feed.filter(4, count);
  QCOMPARE(outcome.resets, reset ? std::vector<int>{4} : std::vector<int>{});
  // A reset target starts over: no resume token, nothing held, not current.
  QCOMPARE(feed.targets.resumeToken(4), reset ? std::string() : std::string("token-4"));
  feed.change("ads/c", 1, {4});
  QCOMPARE(feed.consistent().queries.size(), size_t(reset ? 0 : 1));
}

void FirestoreWatchTargetsTest::removalWithCauseIsThatTargetsFailure() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("staff_roles/me"));
  feed.targets.addDocument(2, QStringLiteral("staff_roles/other"));
  feed.targets.addDocument(3, QStringLiteral("staff_roles/third"));
  // A removal asked for drops the target at once; the server confirms it
  // without a cause: no failure, nothing to add again.
  feed.targets.remove(1);
  const auto confirmed = feed.targetChange(v1::TargetChange::REMOVE, {1});
  QVERIFY(confirmed.failures.empty() && confirmed.readds.empty());
  const auto refused = feed.targetChange(v1::TargetChange::REMOVE, {2}, 7);
  QCOMPARE(refused.failures.size(), size_t(1));
  QCOMPARE(refused.failures[0].targetId, 2);
  QCOMPARE(refused.failures[0].error.code(), QStringLiteral("permission-denied"));
  QCOMPARE(refused.failures[0].error.message(), QStringLiteral("Missing or insufficient permissions."));
  QVERIFY(!feed.targets.contains(2));
  QVERIFY(feed.targets.contains(3));
  QCOMPARE(cloud::errorFromStatusCode(16, {}).code(), QStringLiteral("unauthenticated"));
  QCOMPARE(cloud::errorFromStatusCode(14, {}).code(), QStringLiteral("unavailable"));
  QCOMPARE(cloud::errorFromStatusCode(99, {}).code(), QStringLiteral("unknown"));
}

void FirestoreWatchTargetsTest::removalUnaskedAddsTheTargetAgainThenFails() {
  // The client still holds the target, so it never asked for this removal.
  Feed feed;
  feed.targets.addQuery(1, Query(QStringLiteral("ads")), "token-1");
  feed.targetChange(v1::TargetChange::ADD, {1});
  feed.change("ads/a", 1, {1});
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  QCOMPARE(idsOf(feed.consistent().queries.at(0).snapshot), QStringList{"a"});

  auto outcome = feed.targetChange(v1::TargetChange::REMOVE, {1});
  QCOMPARE(outcome.readds, std::vector<int>{1});
  QVERIFY(outcome.failures.empty());
  // Added again from where it was: its documents and resume token stay, and
  // it waits to be CURRENT again.
  QCOMPARE(feed.targets.resumeToken(1), std::string("token-1"));
  feed.change("ads/b", 1, {1});
  QVERIFY(feed.consistent().queries.empty());
  feed.targetChange(v1::TargetChange::ADD, {1});
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  QCOMPARE(idsOf(feed.consistent().queries.at(0).snapshot), (QStringList{"a", "b"}));

  // Once CURRENT again, another unasked removal is added again too...
  QCOMPARE(feed.targetChange(v1::TargetChange::REMOVE, {1}).readds, std::vector<int>{1});
  // ...but removed again before it was CURRENT, it is the target's failure.
  outcome = feed.targetChange(v1::TargetChange::REMOVE, {1});
  QVERIFY(outcome.readds.empty());
  QCOMPARE(outcome.failures.size(), size_t(1));
  QCOMPARE(outcome.failures[0].targetId, 1);
  QCOMPARE(outcome.failures[0].error.code(), QStringLiteral("aborted"));
  QVERIFY(!feed.targets.contains(1));
}

void FirestoreWatchTargetsTest::changesForNoTargetReachOnlyAnsweredTargets() {
  // Target 1 is served; target 2 was just added (on a resumed stream, with
  // the token of the stream before) and the server has not answered it yet.
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"));
  feed.targets.addQuery(2, Query(QStringLiteral("ads")), "token-2");
  feed.targetChange(v1::TargetChange::ADD, {1});
  feed.change("ads/a", 1, {1});

  v1::ListenResponse global;
  global.mutable_target_change()->set_resume_token("global-7");
  feed.message(global);
  QCOMPARE(feed.targets.resumeToken(1), std::string("global-7"));
  QCOMPARE(feed.targets.resumeToken(2), std::string("token-2"));

  // A document change that names target 2 tells of the document, not of the
  // target: target 2 is still not served.
  feed.change("ads/b", 1, {2});
  global.mutable_target_change()->set_resume_token("global-7b");
  feed.message(global);
  QCOMPARE(feed.targets.resumeToken(2), std::string("token-2"));

  // A CURRENT for no target, then the consistency point: only target 1 has
  // a snapshot; target 2 hands out no empty list.
  feed.targetChange(v1::TargetChange::CURRENT, {});
  auto outcome = feed.consistent();
  QCOMPARE(outcome.documents.size(), size_t(1));
  QVERIFY(outcome.queries.empty());

  // Answered, target 2 takes what names no target too.
  feed.targetChange(v1::TargetChange::ADD, {2});
  feed.change("ads/a", 1, {1, 2});
  global.mutable_target_change()->set_resume_token("global-8");
  feed.message(global);
  QCOMPARE(feed.targets.resumeToken(2), std::string("global-8"));
  feed.targetChange(v1::TargetChange::CURRENT, {});
  outcome = feed.consistent();
  QCOMPARE(outcome.queries.size(), size_t(1));
  QCOMPARE(idsOf(outcome.queries[0].snapshot), (QStringList{"a", "b"}));

  // A new stream: no target is served until the server answers it again.
  feed.targets.restart();
  global.mutable_target_change()->set_resume_token("global-9");
  feed.message(global);
  QCOMPARE(feed.targets.resumeToken(1), std::string("global-8"));
  QCOMPARE(feed.targets.resumeToken(2), std::string("global-8"));
}

void FirestoreWatchTargetsTest::deletesAndRemovalsLeaveTheTarget() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"));
  feed.targets.addQuery(2, Query(QStringLiteral("ads")));
  feed.change("ads/a", 1, {1, 2});
  feed.change("ads/b", 1, {2});
  feed.targetChange(v1::TargetChange::CURRENT, {1, 2});
  feed.consistent();

  // "a" no longer matches the query but still exists.
  feed.change("ads/a", 2, {1}, {2});
  auto outcome = feed.consistent();
  QCOMPARE(idsOf(outcome.queries.at(0).snapshot), QStringList{"b"});
  QCOMPARE(outcome.documents.at(0).snapshot.data, (Value{{"n", 2}}));
  feed.documentRemove("ads/b", {2});
  QVERIFY(feed.consistent().queries.at(0).snapshot.docs.empty());
  feed.documentDelete("ads/a", {1});
  outcome = feed.consistent();
  QVERIFY(!outcome.documents.at(0).snapshot.exists);
  QCOMPARE(outcome.documentsReceived, 0);
}

void FirestoreWatchTargetsTest::queryOrderAndLimit() {
  Feed feed;
  // Two documents tie on "rank": the path decides, in the last order's direction.
  feed.targets.addQuery(1, Query(QStringLiteral("ads")).orderBy(QStringLiteral("rank"), true).limit(3));
  const auto put = [&](const std::string& id, int64_t rank) {
    feed.wire(changeBytes("ads/" + id, {{"rank", integerValue(rank)}}, {1}));
  };
  put("a", 1);
  put("b", 5);
  put("c", 5);
  put("d", 3);
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  QCOMPARE(idsOf(feed.consistent().queries.at(0).snapshot), (QStringList{"c", "b", "d"}));

  Feed ascending;
  ascending.targets.addQuery(1, Query(QStringLiteral("ads")).orderBy(QStringLiteral("meta.order")));
  ascending.wire(changeBytes("ads/x", {{"meta", delimited(6, delimited(1, delimited(1, "order") +
                                                                              delimited(2, integerValue(2))))}},
                             {1}));
  ascending.wire(changeBytes("ads/y", {{"meta", delimited(6, delimited(1, delimited(1, "order") +
                                                                              delimited(2, integerValue(1))))}},
                             {1}));
  ascending.targetChange(v1::TargetChange::CURRENT, {1});
  QCOMPARE(idsOf(ascending.consistent().queries.at(0).snapshot), (QStringList{"y", "x"}));
}

void FirestoreWatchTargetsTest::restartWaitsForCurrentAgainAndKeepsResumeTokens() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"));
  feed.change("ads/a", 1, {1});
  v1::ListenResponse current;
  current.mutable_target_change()->set_target_change_type(v1::TargetChange::CURRENT);
  current.mutable_target_change()->add_target_ids(1);
  current.mutable_target_change()->set_resume_token("resume-1");
  feed.message(current);
  QCOMPARE(feed.consistent().documents.size(), size_t(1));
  QCOMPARE(feed.targets.resumeToken(1), std::string("resume-1"));

  feed.targets.restart();
  QCOMPARE(feed.targets.resumeToken(1), std::string("resume-1"));
  feed.change("ads/a", 2, {1});
  QVERIFY(feed.consistent().documents.empty());
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  QCOMPARE(feed.consistent().documents.at(0).snapshot.data, (Value{{"n", 2}}));

  // Unchanged after a reported failure: handed out all the same.
  feed.targets.markAllChanged();
  QCOMPARE(feed.consistent().documents.size(), size_t(1));
  // Another account: everything read again from scratch.
  feed.targets.forgetAll();
  QCOMPARE(feed.targets.resumeToken(1), std::string());
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  QVERIFY(!feed.consistent().documents.at(0).snapshot.exists);
}

void FirestoreWatchTargetsTest::sameVersionAgainRaisesNoSnapshot() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"));
  feed.targets.addQuery(2, Query(QStringLiteral("ads")));
  feed.targetChange(v1::TargetChange::ADD, {1, 2});
  feed.change("ads/a", 1, {1, 2}, {}, 1797430031);
  feed.targetChange(v1::TargetChange::CURRENT, {1, 2});
  auto outcome = feed.consistent();
  QVERIFY(outcome.documents.size() == 1 && outcome.queries.size() == 1);

  // A resumed stream sends the document again at the same version: nothing new.
  feed.targets.restart();
  feed.targetChange(v1::TargetChange::ADD, {1, 2});
  feed.change("ads/a", 1, {1, 2}, {}, 1797430031);
  feed.targetChange(v1::TargetChange::CURRENT, {1, 2});
  outcome = feed.consistent();
  QVERIFY(outcome.consistent);
  QVERIFY(outcome.documents.empty() && outcome.queries.empty());

  // A newer version is a change, for both targets.
  feed.change("ads/a", 2, {1, 2}, {}, 1797430032);
  outcome = feed.consistent();
  QVERIFY(outcome.documents.size() == 1 && outcome.queries.size() == 1);
  QCOMPARE(outcome.documents[0].snapshot.data, (Value{{"n", 2}}));
  // Without an update time a change is never taken for the same version.
  feed.change("ads/a", 3, {1});
  QCOMPARE(feed.consistent().documents.size(), size_t(1));
}

void FirestoreWatchTargetsTest::targetsNeverAskedForFailTheStream_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<std::vector<int>>("ids");
  QTest::addColumn<bool>("fails");
  QTest::newRow("ADD of a target never asked for") << int(v1::TargetChange::ADD) << std::vector<int>{1, 9} << true;
  QTest::newRow("CURRENT of a target never asked for") << int(v1::TargetChange::CURRENT) << std::vector<int>{9} << true;
  // Target 3 was asked for and removed since: the server may still answer it.
  QTest::newRow("ADD of a target removed since") << int(v1::TargetChange::ADD) << std::vector<int>{1, 3} << false;
  QTest::newRow("CURRENT of a target removed since") << int(v1::TargetChange::CURRENT) << std::vector<int>{3} << false;
  QTest::newRow("RESET of a target never asked for") << int(v1::TargetChange::RESET) << std::vector<int>{9} << false;
}

void FirestoreWatchTargetsTest::targetsNeverAskedForFailTheStream() {
  QFETCH(int, type);
  QFETCH(std::vector<int>, ids);
  QFETCH(bool, fails);
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("ads/a"), "token-1");
  feed.targets.addDocument(3, QStringLiteral("ads/c"));
  feed.targets.remove(3);
  v1::ListenResponse response;
  response.mutable_target_change()->set_target_change_type(v1::TargetChange::TargetChangeType(type));
  for (const int id : ids) response.mutable_target_change()->add_target_ids(id);
  response.mutable_target_change()->set_resume_token("token-of-the-response");
  const auto outcome = feed.message(response);
  QCOMPARE(outcome.protocolError.has_value(), fails);
  // No target appears for an id it names; a failed response changes nothing.
  QVERIFY(!feed.targets.contains(9) && !feed.targets.contains(3));
  if (fails) {
    QVERIFY2(outcome.protocolError->contains(u"target 9"), qPrintable(*outcome.protocolError));
    QCOMPARE(outcome.protocolErrorTargets, ids);
    QCOMPARE(feed.targets.resumeToken(1), std::string("token-1"));
  }
}

void FirestoreWatchTargetsTest::fieldsKeepTheirWireOrder() {
  Feed feed;
  feed.targets.addDocument(1, QStringLiteral("media/m1"));
  const std::string timestamp = delimited(10, varintField(1, 1797430031) + varintField(2, 529927000));
  const std::string nested = delimited(6, delimited(1, delimited(1, "z") + delimited(2, stringValue("last"))) +
                                               delimited(1, delimited(1, "a") + delimited(2, integerValue(-3))));
  const std::string list = delimited(9, delimited(1, integerValue(1)) + delimited(1, stringValue("two")));
  const std::string doubleValue = doubleField(3, 0.5);
  const auto outcome = feed.wire(changeBytes(
      "media/m1",
      {{"title", stringValue("Hello")},
       {"at", timestamp},
       {"meta", nested},
       {"tags", list},
       {"ratio", doubleValue},
       {"off", varintField(1, 0)},
       {"none", varintField(11, 0)},
       {"link", delimited(5, kDocs + "media/m2")},
       {"raw", delimited(18, std::string("\x01\x02", 2))},
       {"place", delimited(8, doubleField(1, 16.8) + doubleField(2, -96.5))}},
      {1}));
  QCOMPARE(outcome.documentsReceived, 1);
  feed.targetChange(v1::TargetChange::CURRENT, {1});
  const cloud::DocumentSnapshot snapshot = feed.consistent().documents.at(0).snapshot;
  QStringList keys;
  for (auto it = snapshot.data.begin(); it != snapshot.data.end(); ++it) keys.append(QString::fromStdString(it.key()));
  QCOMPARE(keys, (QStringList{"title", "at", "meta", "tags", "ratio", "off", "none", "link", "raw", "place"}));
  QCOMPARE(snapshot.data["meta"].dump(), std::string(R"({"z":"last","a":-3})"));
  QCOMPARE(snapshot.data["tags"], (Value::array({1, "two"})));
  QCOMPARE(cloud::timestampMicrosOf(snapshot.data["at"]), std::optional<std::int64_t>(1797430031529927));
  QCOMPARE(snapshot.data["ratio"], Value(0.5));
  QCOMPARE(snapshot.data["off"], Value(false));
  QVERIFY(snapshot.data["none"].is_null());
  QCOMPARE(snapshot.data["link"], cloud::documentReference(kDocs + "media/m2"));
  QCOMPARE(snapshot.data["place"], cloud::geoPointValue(16.8, -96.5));
  QCOMPARE(snapshot.data["raw"], Value::binary({1, 2}));
  QCOMPARE(snapshot.id, QStringLiteral("m1"));

  // Cut-off bytes are not half read: the stream cannot go on without them.
  Feed cut;
  cut.targets.addDocument(1, QStringLiteral("media/m1"));
  std::string whole = changeBytes("media/m1", {{"title", stringValue("Hello")}}, {1});
  v1::ListenResponse parsed;
  parsed.ParseFromString(whole);
  std::string broken = whole;
  broken[broken.size() - 12] = char(0x7f);  // a length far beyond the end
  const auto failed = cut.targets.apply(parsed, broken);
  QVERIFY(failed.protocolError.has_value());
  QCOMPARE(failed.protocolErrorTargets, std::vector<int>{1});
  cut.targetChange(v1::TargetChange::CURRENT, {1});
  QVERIFY(!cut.consistent().documents.at(0).snapshot.exists);
}

void FirestoreWatchTargetsTest::valueOrder_data() {
  QTest::addColumn<QByteArray>("lower");
  QTest::addColumn<QByteArray>("higher");
  QTest::newRow("null before false") << QByteArray("null") << QByteArray("false");
  QTest::newRow("bool before number") << QByteArray("true") << QByteArray("-5");
  QTest::newRow("integer and double mix") << QByteArray("1") << QByteArray("1.5");
  QTest::newRow("number before text") << QByteArray("99") << QByteArray("\"a\"");
  QTest::newRow("texts by bytes") << QByteArray("\"B\"") << QByteArray("\"a\"");
  QTest::newRow("text before list") << QByteArray("\"z\"") << QByteArray("[1]");
  QTest::newRow("shorter list first") << QByteArray("[1]") << QByteArray("[1,0]");
  QTest::newRow("list before map") << QByteArray("[9]") << QByteArray("{}");
  QTest::newRow("maps by sorted keys") << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"b":0})");
}

void FirestoreWatchTargetsTest::valueOrder() {
  QFETCH(QByteArray, lower);
  QFETCH(QByteArray, higher);
  const Value a = Value::parse(lower.toStdString());
  const Value b = Value::parse(higher.toStdString());
  QVERIFY(cloud::compareFirestoreValues(a, b) < 0);
  QVERIFY(cloud::compareFirestoreValues(b, a) > 0);
  QCOMPARE(cloud::compareFirestoreValues(a, a), 0);
}

void FirestoreWatchTargetsTest::referencesAndGeoPointsTakeTheirPlaceInTheOrder() {
  // Bytes, references (by path segment), geo points (latitude, then
  // longitude), lists: each before the next.
  const std::string root = "projects/p/databases/(default)/documents/";
  const std::vector<Value> ascending = {Value::binary({0xff}),
                                        cloud::documentReference(root + "a/b"),
                                        cloud::documentReference(root + "a/b/c/d"),
                                        cloud::documentReference(root + "a-z/b"),
                                        cloud::geoPointValue(-10, 50),
                                        cloud::geoPointValue(5, -170),
                                        cloud::geoPointValue(5, 1),
                                        Value::array()};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    QVERIFY2(cloud::compareFirestoreValues(ascending[i], ascending[i + 1]) < 0, qPrintable(QString::number(i)));
    QVERIFY(cloud::compareFirestoreValues(ascending[i + 1], ascending[i]) > 0);
    QCOMPARE(cloud::compareFirestoreValues(ascending[i], ascending[i]), 0);
  }
}

QTEST_GUILESS_MAIN(FirestoreWatchTargetsTest)
#include "tst_firestorewatchtargets.moc"
