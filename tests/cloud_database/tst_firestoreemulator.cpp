// The database client against the Firestore emulator: reads, writes, merges,
// server time, queries, batches, transactions with contention, security-rule
// refusals and typed values.

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "firestoretestenv.h"
#include "cloud/valuekinds.h"

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::Query;
using cloud::Value;
using velmora::testing::anonymousClient;
using velmora::testing::ownerClient;

namespace {

// Runs the coroutine to the end through the test environment's await and turns the outcome into
// one comparable string. A CloudError becomes its plugin and code joined by a slash, such as
// "cloud_firestore/permission-denied", and a finished action becomes "no error". Any other
// exception type is not caught here and reaches the calling test.
QString codeOf(const std::function<QCoro::Task<void>()>& action) {
  try {
    velmora::testing::await(action());
  } catch (const CloudError& error) {
    return error.plugin() + u'/' + error.code();
  }
  return QStringLiteral("no error");
}

// Keeps the order in which the snapshot lists its documents, so comparing with an expected list
// checks both which documents matched and how the query ordered them.
QStringList idsOf(const cloud::QuerySnapshot& snapshot) {
  QStringList ids;
  for (const DocumentSnapshot& doc : snapshot.docs) ids.append(doc.id);
  return ids;
}

// The data as text with map keys sorted: merges may store keys in another order.
QString sorted(const Value& data) { return QString::fromStdString(nlohmann::json::parse(data.dump()).dump()); }

// Walks the map in its own iteration order. The typed-values test compares these lists to show
// that a read gives keys back in the order they were written, as {"z","a","m"} rather than sorted.
std::vector<std::string> keysOf(const Value& map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

// Each private slot is a QtTest case, and a slot ending in _data supplies the rows for the slot of
// the same name. Paths built with path() or m_prefix sit under one prefix taken once in
// initTestCase.
class FirestoreEmulatorTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void readsMissingAndStoredDocuments();
  void setReplacesAndMergeMergesNestedMaps();
  void serverTimestampIsTheTimeOfTheWrite();
  void deletes();
  void autoIdsAreTwentyLettersOrDigits();
  void typedValuesRoundTrip();
  void everyValueTypeKeepsItsTypeThroughEveryReadAndWrite();
  void serverTimeOnlyMapsStoreWhatTheCallerMeant();
  void queries_data();
  void queries();
  void batchWritesAllOrNothing();
  void transactionRunsAgainAfterConflictingWrite();
  void transactionGivesUpAfterFiveAttempts();
  void createIfAbsentTransaction_data();
  void createIfAbsentTransaction();
  void transactionBodyErrorWritesNothing();
  void transactionRefusesReadAfterWrite();
  void rulesRefusalIsPermissionDenied();
  void unreachableDatabaseIsUnavailable();

private:
  // The collection may itself hold slashes for a sub-collection, as in
  // "telegram_accounts/42/devices", which yields prefix + "telegram_accounts/42/devices/d1".
  QString path(const QString& collection, const QString& id) const { return m_prefix + collection + u'/' + id; }
  // Only the decoded data is returned. For a missing document this is the snapshot's data, which
  // readsMissingAndStoredDocuments expects to be an empty object.
  Value read(const QString& documentPath) { return velmora::testing::await(m_db->getDocument(documentPath)).data; }
  // The document's fields as stored, typed messages and all.
  Value storedFields(const QString& documentPath) {
    // Goes through the raw REST call instead of the decoding getDocument, so the result keeps
    // wrappers such as integerValue or mapValue. A reply without "fields" yields an empty object.
    return velmora::testing::await(m_db->call("GET", QStringLiteral("/documents/") + documentPath)).value("fields", Value::object());
  }
  QString updateTimeOf(const QString& documentPath);

  // Filled once in initTestCase and read by every test that builds paths with path() or the
  // prefix.
  QString m_prefix;
  std::unique_ptr<cloud::FirestoreClient> m_db;
  // Changes documents while a transaction of m_db is in flight, so that transaction's commit meets
  // a conflicting write.
  std::unique_ptr<cloud::FirestoreClient> m_other;  // a second writer
};

// Both clients come from ownerClient. If emulatorProblem reports a non-empty problem, the run
// stops before any test touches the database.
void FirestoreEmulatorTest::initTestCase() {
  m_prefix = velmora::testing::uniqueRunPrefix();
  m_db = ownerClient();
  m_other = ownerClient();
  const QString problem = velmora::testing::emulatorProblem(*m_db);
  if (!problem.isEmpty()) QFAIL(qPrintable(problem));
}

// Returns the raw updateTime text of the REST reply, or an empty string when the reply has none.
// createIfAbsentTransaction compares two such strings to show that a transaction left a document
// unwritten.
QString FirestoreEmulatorTest::updateTimeOf(const QString& documentPath) {
  const Value reply = velmora::testing::await(m_db->call(
      "GET", QStringLiteral("/documents/") + documentPath));
  return QString::fromStdString(reply.value("updateTime", std::string()));
}

// A missing document still yields a snapshot with its id and full path, exists false and an empty
// object as data. No exception is thrown for it.
void FirestoreEmulatorTest::readsMissingAndStoredDocuments() {
  const QString missing = path(QStringLiteral("media"), QStringLiteral("missing"));
  const DocumentSnapshot none = velmora::testing::await(m_db->getDocument(missing));
  QVERIFY(!none.exists);
  QCOMPARE(none.id, QStringLiteral("missing"));
  QCOMPARE(none.path, missing);
  QVERIFY(none.data.is_object() && none.data.empty());

  // A document inside a sub-collection: the id is the last segment, d1, while the snapshot's path
  // keeps the whole prefixed path.
  const QString stored = path(QStringLiteral("telegram_accounts/42/devices"), QStringLiteral("d1"));
  velmora::testing::await(m_db->setDocument(stored, Value{{"label", "Phone"}}));
  const DocumentSnapshot one = velmora::testing::await(m_db->getDocument(stored));
  QVERIFY(one.exists);
  QCOMPARE(one.id, QStringLiteral("d1"));
  QCOMPARE(one.path, stored);
  QCOMPARE(one.data, (Value{{"label", "Phone"}}));
}

// Covers plain set, merge of nested maps, list replacement, keys with dots, and merge onto a
// missing document.
void FirestoreEmulatorTest::setReplacesAndMergeMergesNestedMaps() {
  const QString doc = path(QStringLiteral("app_settings"), QStringLiteral("telegram"));
  velmora::testing::await(m_db->setDocument(
      doc, Value::parse(R"({"a":1,"nested":{"keep":"k","change":"old","deep":{"x":1,"y":2}},"list":[1,2]})")));

  // Trace of this merge: "keep" stays "k", "change" becomes "new", deep keeps x 1 while y becomes
  // 3, and the empty map "added" is created. Top-level "a" and "list" are untouched, and "b" is
  // added.
  velmora::testing::await(m_db->setDocument(doc, Value::parse(R"({"nested":{"change":"new","deep":{"y":3},"added":{}},"b":2})"),
                                   cloud::SetOptions{true}));
  QCOMPARE(sorted(read(doc)), sorted(Value::parse(R"({"a":1,"nested":{"keep":"k","change":"new","deep":{"x":1,"y":3},"added":{}},)"
                                                 R"("list":[1,2],"b":2})")));

  // A list is replaced as a whole by a merge; a key that is not a simple
  // name is merged as one segment.
  velmora::testing::await(m_db->setDocument(doc, Value::parse(R"({"list":[9],"nested":{"9f-3a.b":true}})"), cloud::SetOptions{true}));
  // After this merge "list" holds only 9. The key "9f-3a.b" is one map key, not a path into maps
  // named "9f-3a" and "b". Unrelated nested keys such as "keep" survive.
  const Value merged = read(doc);
  QCOMPARE(merged["list"], Value::parse("[9]"));
  QCOMPARE(merged["nested"]["9f-3a.b"], Value(true));
  QCOMPARE(merged["nested"]["keep"], Value("k"));

  // A set without merge replaces everything.
  velmora::testing::await(m_db->setDocument(doc, Value{{"only", "this"}}));
  // Every earlier field, nested ones included, is gone after the plain set.
  QCOMPARE(read(doc), (Value{{"only", "this"}}));

  // A merge of a missing document creates it.
  const QString fresh = path(QStringLiteral("app_settings"), QStringLiteral("fresh"));
  // The merge needs no existing document: the result equals the merged data alone.
  velmora::testing::await(m_db->setDocument(fresh, Value::parse(R"({"m":{"a":1}})"), cloud::SetOptions{true}));
  QCOMPARE(read(fresh), Value::parse(R"({"m":{"a":1}})"));
}

// Server-time sentinels at the top level and inside a nested map must both come back as real
// timestamps, while fields the merge does not name stay as they were.
void FirestoreEmulatorTest::serverTimestampIsTheTimeOfTheWrite() {
  const QString doc = path(QStringLiteral("access_devices"), QStringLiteral("h1"));
  velmora::testing::await(m_db->setDocument(doc, Value{{"disabled", false}, {"telegramAccountKey", "42"}}));
  // before and after bracket the write on the test machine's clock. The 2000 ms slack on each side
  // allows for a clock difference with the emulator.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  velmora::testing::await(m_db->setDocument(
      doc, Value{{"disabled", true}, {"disabledAt", cloud::serverTimestamp()}, {"meta", Value{{"at", cloud::serverTimestamp()}}}},
      cloud::SetOptions{true}));
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  const Value data = read(doc);
  QCOMPARE(data["telegramAccountKey"], Value("42"));
  QCOMPARE(data["disabled"], Value(true));
  // Both the top-level sentinel and the one inside "meta" are checked, so a nested sentinel left
  // undecoded would fail here.
  for (const Value& stamp : {data["disabledAt"], data["meta"]["at"]}) {
    const auto at = cloud::timestampOf(stamp);
    QVERIFY2(at.has_value(), stamp.dump().c_str());
    QVERIFY(at->toMSecsSinceEpoch() >= before - 2000 && at->toMSecsSinceEpoch() <= after + 2000);
  }
}

// Deletes a stored document, then deletes the same path again.
void FirestoreEmulatorTest::deletes() {
  const QString doc = path(QStringLiteral("ads"), QStringLiteral("gone"));
  velmora::testing::await(m_db->setDocument(doc, Value{{"title", "x"}}));
  velmora::testing::await(m_db->deleteDocument(doc));
  // The read after the delete must report the document as absent.
  QVERIFY(!velmora::testing::await(m_db->getDocument(doc)).exists);
  // Deleting a missing document is not an error.
  velmora::testing::await(m_db->deleteDocument(doc));
}

// Draws 500 ids with no database call in between. Each must match the 20-character pattern, and
// the set of 500 shows that none repeated within this run.
void FirestoreEmulatorTest::autoIdsAreTwentyLettersOrDigits() {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{20}$"));
  QSet<QString> seen;
  for (int i = 0; i < 500; ++i) {
    const QString id = m_db->autoId();
    QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
    seen.insert(id);
  }
  QCOMPARE(seen.size(), 500);
}

// Writes one document of mixed kinds through the client and expects it back equal, with integer
// and float kinds and key order kept.
void FirestoreEmulatorTest::typedValuesRoundTrip() {
  const QString doc = path(QStringLiteral("media"), QStringLiteral("typed"));
  Value data = Value::object();
  data["zLast"] = "first key written";
  // One above 2^53, which a double cannot hold exactly, so the comparison at 203 fails if the
  // integer passes through floating point anywhere.
  data["integer"] = std::int64_t{9007199254740993};
  data["negative"] = -7;
  data["wholeDouble"] = 3.0;
  data["double"] = 0.1;
  data["stamp"] = cloud::timestampFromMicros(1797396879529927);
  data["nothing"] = nullptr;
  data["flag"] = false;
  // Non-Latin text to check that strings keep their UTF-8 content.
  data["title"] = "ရုပ်ရှင် 1";
  // Mixes integer and float in one list (1 and 1.5), a null, and a map nested inside a list with
  // keys out of alphabetical order.
  data["list"] = Value::parse(R"([1, 1.5, "x", null, {"b": 1, "a": [true, {"c": 2.5}]}])");
  data["map"] = Value::parse(R"({"z": {"y": 1, "b": 2}, "a": [], "m": {}})");
  // A binary value with the extreme byte values 0 and 255.
  data["bytes"] = Value::binary({0, 1, 255});
  velmora::testing::await(m_db->setDocument(doc, data));

  const Value back = read(doc);
  QCOMPARE(back, data);
  QVERIFY(back["integer"].is_number_integer());
  QVERIFY(back["wholeDouble"].is_number_float());
  QVERIFY(back["list"][1].is_number_float());
  QVERIFY(back["list"][0].is_number_integer());
  QCOMPARE(cloud::timestampMicrosOf(back["stamp"]), std::optional<std::int64_t>(1797396879529927));
  // Top-level keys come back in written order, so "zLast" stays first even though it sorts last.
  QCOMPARE(keysOf(back), keysOf(data));
  QCOMPARE(keysOf(back["map"]), (std::vector<std::string>{"z", "a", "m"}));
  QCOMPARE(keysOf(back["map"]["z"]), (std::vector<std::string>{"y", "b"}));
  QCOMPARE(keysOf(back["list"][4]), (std::vector<std::string>{"b", "a"}));
}

// "which" picks one query shape in queries(), and "ids" is the exact expected order. By lastSeenAt
// the seeded order is a3 10, a1 20, a4 30, a2 40, so descending with limit 2 gives a2, a4.
void FirestoreEmulatorTest::queries_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<QStringList>("ids");
  QTest::newRow("whole collection in id order") << 0 << QStringList{"a1", "a2", "a3", "a4"};
  QTest::newRow("ordered ascending") << 1 << QStringList{"a3", "a1", "a4", "a2"};
  QTest::newRow("ordered descending, limited") << 2 << QStringList{"a2", "a4"};
  QTest::newRow("where equal") << 3 << QStringList{"a1", "a3"};
  QTest::newRow("where equal, ordered descending") << 4 << QStringList{"a1", "a3"};
  // Only a4 stores kind as null, so equality with null matches just it. Its missing "meta" keeps
  // it out of row 6 as well.
  QTest::newRow("where equal to null") << 5 << QStringList{"a4"};
  // "meta.tier" reaches into the nested map; only a2 has tier 2.
  QTest::newRow("where equal on a nested field") << 6 << QStringList{"a2"};
  QTest::newRow("sub-collection ordered descending") << 7 << QStringList{"d2", "d1"};
  // A limit of zero returns no documents rather than meaning "no limit".
  QTest::newRow("limit 0") << 8 << QStringList{};
}

// Every row shares one seeded collection; the switch adds the row's clauses to a query over it,
// and each result is compared with the row's ids in order.
void FirestoreEmulatorTest::queries() {
  QFETCH(int, which);
  QFETCH(QStringList, ids);
  // QtTest calls queries() once per row, and the static survives between calls, so the batch is
  // written only on the first row run.
  static bool seeded = false;
  const QString accounts = m_prefix + QStringLiteral("q_accounts");
  if (!seeded) {
    seeded = true;
    auto batch = m_db->batch();
    batch->set(accounts + QStringLiteral("/a1"), Value::parse(R"({"kind":"x","lastSeenAt":20,"meta":{"tier":1}})"));
    batch->set(accounts + QStringLiteral("/a2"), Value::parse(R"({"kind":"y","lastSeenAt":40,"meta":{"tier":2}})"));
    batch->set(accounts + QStringLiteral("/a3"), Value::parse(R"({"kind":"x","lastSeenAt":10,"meta":{"tier":1}})"));
    batch->set(accounts + QStringLiteral("/a4"), Value::parse(R"({"kind":null,"lastSeenAt":30})"));
    // Documents in sub-collections under a1 and a2. Row 0 shows they are not listed with the
    // accounts, and row 7 shows d9 under a2 stays out of a1's devices.
    batch->set(accounts + QStringLiteral("/a1/devices/d1"), Value::parse(R"({"lastSeenAt":1})"));
    batch->set(accounts + QStringLiteral("/a1/devices/d2"), Value::parse(R"({"lastSeenAt":2})"));
    batch->set(accounts + QStringLiteral("/a2/devices/d9"), Value::parse(R"({"lastSeenAt":3})"));
    velmora::testing::await(batch->commit());
  }
  // With no clause added (row 0) the query lists the whole collection; the expected ids follow
  // document id order.
  Query query(accounts);
  switch (which) {
    case 1: query.orderBy(QStringLiteral("lastSeenAt")); break;
    case 2: query.orderBy(QStringLiteral("lastSeenAt"), true).limit(2); break;
    case 3: query.whereEqualTo(QStringLiteral("kind"), "x"); break;
    case 4: query.whereEqualTo(QStringLiteral("kind"), "x").orderBy(QStringLiteral("lastSeenAt"), true); break;
    case 5: query.whereEqualTo(QStringLiteral("kind"), nullptr); break;
    case 6: query.whereEqualTo(QStringLiteral("meta.tier"), 2); break;
    // Row 7 replaces the query entirely, so its collectionPath, checked at 262, is the
    // sub-collection.
    case 7: query = Query(accounts + QStringLiteral("/a1/devices")).orderBy(QStringLiteral("lastSeenAt"), true); break;
    case 8: query.limit(0); break;
    default: break;
  }
  const cloud::QuerySnapshot snapshot = velmora::testing::await(m_db->getQuery(query));
  QCOMPARE(idsOf(snapshot), ids);
  for (const DocumentSnapshot& doc : snapshot.docs) {
    QVERIFY(doc.exists);
    // Each returned document lies directly under the queried collection path.
    QVERIFY(doc.path.startsWith(query.collectionPath + u'/'));
    // Every seeded document has lastSeenAt, so its absence would mean the data was not decoded.
    QVERIFY(doc.data.contains("lastSeenAt"));
  }
}

// A successful batch mixing merge, plain set and delete must apply every write. A batch with one
// refused write must apply none, and a committed batch must refuse a second commit.
void FirestoreEmulatorTest::batchWritesAllOrNothing() {
  const QString a = path(QStringLiteral("genre_sections"), QStringLiteral("Action"));
  // The id holds a fullwidth slash, not a path separator, so it stays one document id in
  // genre_sections.
  const QString b = path(QStringLiteral("genre_sections"), QStringLiteral("Drama ／ Romance"));
  const QString c = path(QStringLiteral("genre_sections"), QStringLiteral("Old"));
  velmora::testing::await(m_db->setDocument(a, Value{{"title", "Action"}, {"order", 1}, {"visible", true}}));
  velmora::testing::await(m_db->setDocument(c, Value{{"title", "Old"}}));

  auto batch = m_db->batch();
  // A merge inside a batch keeps "title" and "visible", replaces "order" with 5, and adds a
  // server-time "updatedAt".
  batch->set(a, Value{{"order", 5}, {"updatedAt", cloud::serverTimestamp()}}, cloud::SetOptions{true});
  batch->set(b, Value{{"title", "Drama / Romance"}, {"order", 6}});
  batch->remove(c);
  velmora::testing::await(batch->commit());
  const Value merged = read(a);
  QCOMPARE(merged["title"], Value("Action"));
  QCOMPARE(merged["order"], Value(5));
  QVERIFY(cloud::isTimestamp(merged["updatedAt"]));
  QCOMPARE(read(b)["title"], Value("Drama / Romance"));
  QVERIFY(!velmora::testing::await(m_db->getDocument(c)).exists);

  // A batch with one write the database refuses (a reserved field name)
  // changes nothing.
  auto refused = m_db->batch();
  // This merge is valid on its own; the next write's reserved field name makes the commit fail as
  // a whole.
  refused->set(a, Value{{"order", 99}}, cloud::SetOptions{true});
  refused->set(b, Value{{"__reserved__", 1}});
  // The refusal reaches the caller as invalid-argument.
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await refused->commit(); }), QStringLiteral("cloud_firestore/invalid-argument"));
  // "order" still reads 5 instead of 99, so no write of the refused batch was stored.
  QCOMPARE(read(a)["order"], Value(5));

  // A batch commits once.
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await batch->commit(); }),
           QStringLiteral("cloud_firestore/failed-precondition"));
}

// Stores every protocol value kind through a raw commit, then checks that decoded reads by
// document, query and Listen agree. Writing back through set, merge, batch and transaction must
// store the same typed messages.
void FirestoreEmulatorTest::everyValueTypeKeepsItsTypeThroughEveryReadAndWrite() {
  // A document of every value type the protocol has, written by another tool
  // (the viewer app, say) straight through the protocol.
  const QString source = path(QStringLiteral("media"), QStringLiteral("alltypes"));
  const std::string account = (m_db->databaseName() + QStringLiteral("/documents/telegram_accounts/42")).toStdString();
  const Value reference{{"referenceValue", account}};
  const Value point = Value::parse(R"({"geoPointValue":{"latitude":16.8,"longitude":96.15}})");
  // Wraps a field map in the protocol's mapValue message, used for nested and for deeper inside
  // it.
  const auto mapOf = [](const Value& fields) { return Value{{"mapValue", Value{{"fields", fields}}}}; };
  Value fields = Value::object();
  fields["nothing"] = Value{{"nullValue", nullptr}};
  fields["flag"] = Value{{"booleanValue", true}};
  // The protocol carries integers as decimal strings. This one is above 2^53, so it would lose its
  // last digit as a double.
  fields["count"] = Value{{"integerValue", "9007199254740993"}};
  fields["ratio"] = Value{{"doubleValue", 0.5}};
  fields["at"] = Value{{"timestampValue", "2026-12-16T04:54:39.529927Z"}};
  fields["title"] = Value{{"stringValue", "ရုပ်ရှင်"}};
  fields["raw"] = Value{{"bytesValue", "AAH/"}};
  fields["owner"] = reference;
  fields["place"] = point;
  // A list holding a reference, a geo point and an integer, so kinds must also survive inside
  // arrays.
  fields["list"] = Value{{"arrayValue", Value{{"values", Value::array({reference, point, Value{{"integerValue", "1"}}})}}}};
  Value nested = Value::object();
  nested["owner"] = reference;
  nested["place"] = point;
  nested["deeper"] = mapOf(Value{{"place", point}});
  fields["nested"] = mapOf(nested);
  const std::string name = (m_db->databaseName() + QStringLiteral("/documents/") + source).toStdString();
  // The raw commit skips the client's encoding, so the stored fields are exactly the messages
  // built above.
  velmora::testing::await(m_db->call("POST", QStringLiteral("/documents:commit"),
                                     Value{{"writes", Value::array({Value{{"update", Value{{"name", name}, {"fields", fields}}}}})}}));
  // The document's stored messages equal what was sent, before any client write touches it.
  QCOMPARE(sorted(storedFields(source)), sorted(fields));

  // Read over REST, by document and by query: references and geo points keep their kinds.
  const Value data = read(source);
  QVERIFY(cloud::isDocumentReference(data["owner"]));
  QCOMPARE(cloud::referencePathOf(data["owner"]), std::optional<QString>(QStringLiteral("telegram_accounts/42")));
  QVERIFY(cloud::isGeoPoint(data["place"]));
  QCOMPARE(cloud::geoPointOf(data["place"])->latitude, 16.8);
  QCOMPARE(cloud::geoPointOf(data["place"])->longitude, 96.15);
  QVERIFY(cloud::isDocumentReference(data["list"][0]) && cloud::isGeoPoint(data["list"][1]));
  QVERIFY(cloud::isGeoPoint(data["nested"]["deeper"]["place"]));
  // A query over the prefixed media collection must decode the same document to the same value as
  // the direct read.
  const cloud::QuerySnapshot listed = velmora::testing::await(m_db->getQuery(Query(m_prefix + QStringLiteral("media"))));
  const auto inQuery = std::find_if(listed.docs.begin(), listed.docs.end(), [&](const auto& d) { return d.path == source; });
  QVERIFY(inQuery != listed.docs.end());
  QCOMPARE(inQuery->data, data);

  // Read over the Listen channel: the same value.
  auto listening = ownerClient();
  std::vector<DocumentSnapshot> snapshots;
  QObject context;
  const cloud::SubscriptionPtr stream =
      listening->listenDocument(source, &context, [&](const DocumentSnapshot& s) { snapshots.push_back(s); });
  Q_UNUSED(stream)
  QTRY_VERIFY_WITH_TIMEOUT(!snapshots.empty(), 10000);
  QVERIFY(listening->streamsListen());
  // Zero HTTP requests shows that the snapshot came over the Listen stream, not a REST read.
  QCOMPARE(listening->httpRequestCount(), quint64(0));
  QCOMPARE(snapshots.front().data, data);

  // Written back through every path the console writes with: each stores
  // the same typed messages.
  const auto copy = [&](const char* id) { return path(QStringLiteral("media"), QString::fromLatin1(id)); };
  velmora::testing::await(m_db->setDocument(copy("set"), data));
  // Starts the merge copy with an unrelated title so the merge must overwrite it.
  velmora::testing::await(m_db->setDocument(copy("merge"), Value{{"title", "before"}}));
  velmora::testing::await(m_db->setDocument(copy("merge"), data, cloud::SetOptions{true}));
  auto batch = m_db->batch();
  batch->set(copy("batch"), data, cloud::SetOptions{true});
  velmora::testing::await(batch->commit());
  // Inside the transaction the read comes first and both writes follow, the order
  // transactionRefusesReadAfterWrite shows is required.
  velmora::testing::await(m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
    const DocumentSnapshot held = co_await tx.get(source);
    tx.set(copy("transaction"), held.data);
    // A transaction that rewrites one map of what it read, as a roster's does.
    tx.set(source, Value{{"nested", held.data["nested"]}}, cloud::SetOptions{true});
  }));
  // Each of the four copies must store fields equal to the original messages, with map keys
  // compared sorted.
  for (const char* id : {"set", "merge", "batch", "transaction"}) {
    QVERIFY2(sorted(storedFields(copy(id))) == sorted(fields), id);
  }
  // The transaction's merge of "nested" back into the source must leave its stored messages
  // unchanged.
  QCOMPARE(sorted(storedFields(source)), sorted(fields));
  QCOMPARE(read(copy("transaction")), data);
}

// A map whose only field is a server-time sentinel must still end up stored, holding the time.
void FirestoreEmulatorTest::serverTimeOnlyMapsStoreWhatTheCallerMeant() {
  // A map that holds only server-time fields is left out of the written
  // fields; its transforms create it. Replacing and merging both store it
  // with the time in it, beside what was there (merge) or alone (replace).
  const QString doc = path(QStringLiteral("app_settings"), QStringLiteral("servertime"));
  // Each pass first resets the document with a plain set, so the merge pass starts from the same
  // state as the replace pass.
  for (const bool merge : {false, true}) {
    velmora::testing::await(m_db->setDocument(doc, Value{{"meta", Value{{"by", "someone"}}}, {"kept", 1}}));
    velmora::testing::await(m_db->setDocument(
        doc, Value{{"title", "T"}, {"meta", Value{{"updatedAt", cloud::serverTimestamp()}}}}, cloud::SetOptions{merge}));
    Value data = read(doc);
    QVERIFY2(cloud::isTimestamp(data["meta"]["updatedAt"]), data.dump().c_str());
    // Removes the timestamp so the rest compares exactly. A replace leaves meta empty and drops
    // "kept", while a merge keeps "by" and "kept".
    data["meta"].erase("updatedAt");
    const Value expected = merge ? Value::parse(R"({"meta":{"by":"someone"},"kept":1,"title":"T"})")
                                 : Value::parse(R"({"meta":{},"title":"T"})");
    QCOMPARE(sorted(data), sorted(expected));
  }
}

// A write by another client between a transaction's read and its commit must make the body run
// again with fresh reads.
void FirestoreEmulatorTest::transactionRunsAgainAfterConflictingWrite() {
  const QString doc = path(QStringLiteral("telegram_device_admissions"), QStringLiteral("42"));
  const QString untouched = path(QStringLiteral("telegram_accounts"), QStringLiteral("42"));
  velmora::testing::await(m_db->setDocument(doc, Value{{"revision", 1}}));
  velmora::testing::await(m_db->setDocument(untouched, Value{{"name", "A"}}));

  int runs = 0;
  QList<std::int64_t> seen;
  velmora::testing::await(m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
    ++runs;
    const DocumentSnapshot roster = co_await tx.get(doc);
    const DocumentSnapshot account = co_await tx.get(untouched);
    const std::int64_t revision = roster.data.value("revision", std::int64_t{0});
    seen.append(revision);
    // Only the first run changes the roster through m_other. Its commit then meets the conflicting
    // write, and the body runs again and reads revision 10.
    if (runs == 1) {
      // Someone else changes the roster between this attempt's read and its commit.
      const Value change{{"revision", 10}, {"by", "other"}};
      co_await m_other->setDocument(doc, change);
    }
    // Trace: the second run reads 10 and merges revision 11, and the merge keeps "by":"other" from
    // the other client's write, giving {"revision":11,"by":"other"}.
    tx.set(doc, Value{{"revision", revision + 1}}, cloud::SetOptions{true});
    // account.exists is true on each run, so "seen" is true. The merge keeps "name".
    tx.set(untouched, Value{{"seen", account.exists}}, cloud::SetOptions{true});
  }));
  QCOMPARE(runs, 2);
  // The first run saw the original 1 and the second saw the other client's 10.
  QCOMPARE(seen, (QList<std::int64_t>{1, 10}));
  QCOMPARE(sorted(read(doc)), sorted(Value::parse(R"({"revision":11,"by":"other"})")));
  QCOMPARE(sorted(read(untouched)), sorted(Value::parse(R"({"name":"A","seen":true})")));
}

// When every attempt meets a conflict, the transaction stops after five runs with
// failed-precondition and stores none of its writes.
void FirestoreEmulatorTest::transactionGivesUpAfterFiveAttempts() {
  const QString doc = path(QStringLiteral("telegram_device_admissions"), QStringLiteral("busy"));
  const QString read_only = path(QStringLiteral("telegram_device_admissions"), QStringLiteral("watched"));
  velmora::testing::await(m_db->setDocument(doc, Value{{"n", 0}}));
  velmora::testing::await(m_db->setDocument(read_only, Value{{"n", 0}}));
  int runs = 0;
  // Only a document read (not written) changes: the verify of the commit
  // catches it every time.
  const QString code = codeOf([&]() -> QCoro::Task<void> {
    co_await m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
      ++runs;
      co_await tx.get(read_only);
      const Value change{{"n", runs}};
      // Each run changes the document it just read, so no commit can succeed and every attempt is
      // retried until the limit.
      co_await m_other->setDocument(read_only, change);
      tx.set(doc, Value{{"n", runs}});
    });
  });
  QCOMPARE(runs, 5);
  QCOMPARE(code, QStringLiteral("cloud_firestore/failed-precondition"));
  // doc still holds n 0: none of the five attempts' writes were stored.
  QCOMPARE(read(doc), (Value{{"n", 0}}));
}

// Runs the same transaction once with the document already stored and once without it.
void FirestoreEmulatorTest::createIfAbsentTransaction_data() {
  QTest::addColumn<bool>("present");
  QTest::newRow("document already there: nothing written") << true;
  QTest::newRow("document absent: created") << false;
}

// A transaction that writes only when its read finds no document must run once. It must not
// rewrite an existing document.
void FirestoreEmulatorTest::createIfAbsentTransaction() {
  QFETCH(bool, present);
  // A fresh auto id per row keeps the two rows from seeing each other's document.
  const QString doc = path(QStringLiteral("notifications"), m_db->autoId());
  QString before;
  if (present) {
    velmora::testing::await(m_db->setDocument(doc, Value{{"title", "From the back-end"}}));
    before = updateTimeOf(doc);
  }
  int runs = 0;
  velmora::testing::await(m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
    ++runs;
    const DocumentSnapshot existing = co_await tx.get(doc);
    // When the document exists the body queues no write, so the commit carries only the read.
    if (!existing.exists) tx.set(doc, Value{{"title", "Fallback"}});
  }));
  QCOMPARE(runs, 1);
  QCOMPARE(read(doc)["title"], Value(present ? "From the back-end" : "Fallback"));
  // An unchanged updateTime shows that the transaction's commit did not rewrite the existing
  // document.
  if (present) QCOMPARE(updateTimeOf(doc), before);
}

// An exception thrown by the body must reach the caller as it was thrown, without a retry and
// without storing the queued write.
void FirestoreEmulatorTest::transactionBodyErrorWritesNothing() {
  const QString doc = path(QStringLiteral("telegram_accounts"), QStringLiteral("body-error"));
  velmora::testing::await(m_db->setDocument(doc, Value{{"n", 1}}));
  int runs = 0;
  bool caught = false;
  try {
    velmora::testing::await(m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
      ++runs;
      co_await tx.get(doc);
      tx.set(doc, Value{{"n", 2}});
      // Thrown after a write is queued, so the check at 486 shows the queued write was not
      // committed.
      throw std::runtime_error("The active device roster could not be verified.");
    }));
  } catch (const std::runtime_error& error) {
    // The caught error must carry the body's own message, so it is the same exception rather than
    // one wrapped by the client.
    caught = QString::fromUtf8(error.what()) == u"The active device roster could not be verified.";
  }
  QVERIFY(caught);
  QCOMPARE(runs, 1);
  QCOMPARE(read(doc), (Value{{"n", 1}}));
}

// A read queued after a write inside one transaction is refused with invalid-argument. It is not
// retried, and the earlier write is not stored.
void FirestoreEmulatorTest::transactionRefusesReadAfterWrite() {
  const QString doc = path(QStringLiteral("telegram_accounts"), QStringLiteral("order"));
  int runs = 0;
  const QString code = codeOf([&]() -> QCoro::Task<void> {
    co_await m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
      ++runs;
      tx.set(doc, Value{{"n", 1}});
      co_await tx.get(doc);
    });
  });
  QCOMPARE(code, QStringLiteral("cloud_firestore/invalid-argument"));
  QCOMPARE(runs, 1);
  // Checked with the owner client after the failure: the write queued before the refused read was
  // not committed.
  QVERIFY(!velmora::testing::await(m_db->getDocument(doc)).exists);
}

// An anonymous client gets permission-denied for a read, a write, a query and a transaction.
void FirestoreEmulatorTest::rulesRefusalIsPermissionDenied() {
  // Without a staff account the local stack's rules refuse everything.
  auto nobody = anonymousClient();
  // The document is never written, so the final check with the owner client shows the refused set
  // stored nothing.
  const QString doc = path(QStringLiteral("staff_roles"), QStringLiteral("u1"));
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await nobody->getDocument(doc); }),
           QStringLiteral("cloud_firestore/permission-denied"));
  const Value role{{"role", "admin"}};
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await nobody->setDocument(doc, role); }),
           QStringLiteral("cloud_firestore/permission-denied"));
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await nobody->getQuery(Query(m_prefix + QStringLiteral("staff_roles"))); }),
           QStringLiteral("cloud_firestore/permission-denied"));
  int runs = 0;
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> {
             co_await nobody->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
               ++runs;
               co_await tx.get(doc);
             });
           }),
           QStringLiteral("cloud_firestore/permission-denied"));
  QCOMPARE(runs, 1);  // a refusal is not retried
  // Read through the owner client, which the rules allow, so absence means the anonymous write was
  // not stored.
  QVERIFY(!velmora::testing::await(m_db->getDocument(doc)).exists);
}

// Listening on port 0 lets the system pick a free port. Closing the server right after leaves that
// port with nothing listening, so the client's connection attempts fail.
void FirestoreEmulatorTest::unreachableDatabaseIsUnavailable() {
  QTcpServer closed;
  QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
  const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  // The client is pointed at the closed port instead of the emulator; both a read and a write must
  // report unavailable.
  auto db = ownerClient(host);
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await db->getDocument(QStringLiteral("media/m1")); }),
           QStringLiteral("cloud_firestore/unavailable"));
  QCOMPARE(codeOf([&]() -> QCoro::Task<void> { co_await db->setDocument(QStringLiteral("media/m1"), Value::object()); }),
           QStringLiteral("cloud_firestore/unavailable"));
}

// Runs the tests with a QCoreApplication, without a GUI application, so the event loop drives the
// network replies and QTRY waits.
QTEST_GUILESS_MAIN(FirestoreEmulatorTest)
#include "tst_firestoreemulator.moc"
