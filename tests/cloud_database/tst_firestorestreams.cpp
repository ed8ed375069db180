// Snapshot streams against the Firestore emulator: first snapshot, own writes
// at once, other writers within the poll interval, only real changes, one
// shared read for all document streams, errors, and the end of a stream.

#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "firestoretestenv.h"
#include "streamrecorders.h"

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::Query;
using cloud::QuerySnapshot;
using cloud::Value;
using velmora::testing::await;
using velmora::testing::DocumentRecorder;
using velmora::testing::QueryRecorder;
using velmora::testing::StreamMarker;

namespace {

constexpr std::chrono::milliseconds kNoPolling{600000};
constexpr std::chrono::milliseconds kShortInterval{400};
// Generous bound for "within the interval" on a loaded machine.
constexpr int kWithinIntervalMs = 4000;

}  // namespace

class FirestoreStreamsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void documentStream();
  void queryStreamOnSubCollection();
  void documentStreamsShareOneBatchedRead();
  void writesThroughBatchAndTransactionRefreshAtOnce();
  void refusedStreamReportsErrorAndKeepsTrying();
  void endedStreamsStaySilent_data();
  void endedStreamsStaySilent();

private:
  QString path(const QString& collection, const QString& id) const { return m_prefix + collection + u'/' + id; }

  QString m_prefix;
  std::unique_ptr<cloud::FirestoreClient> m_db;
  std::unique_ptr<cloud::FirestoreClient> m_other;
};

void FirestoreStreamsTest::initTestCase() {
  m_prefix = velmora::testing::uniqueRunPrefix();
  m_db = velmora::testing::ownerClient();
  m_other = velmora::testing::ownerClient();
  const QString problem = velmora::testing::emulatorProblem(*m_db);
  if (!problem.isEmpty()) QFAIL(qPrintable(problem));
}

void FirestoreStreamsTest::documentStream() {
  const QString doc = path(QStringLiteral("staff_roles"), QStringLiteral("u1"));
  m_db->setPollInterval(kNoPolling);
  DocumentRecorder seen;
  QObject context;
  const auto subscription = m_db->listenDocument(doc, &context, seen.onSnapshot(), seen.onError());

  // First snapshot as soon as it is read: the document does not exist.
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 1, 5000);
  QVERIFY(!seen.snapshots[0].exists);
  QCOMPARE(seen.snapshots[0].id, QStringLiteral("u1"));

  // A write through this client shows at once, with polling out of the way.
  await(m_db->setDocument(doc, Value{{"role", "moderator"}, {"active", true}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 2, 5000);
  QVERIFY(seen.snapshots[1].exists);
  QCOMPARE(seen.snapshots[1].data, (Value{{"role", "moderator"}, {"active", true}}));

  // Another writer's change shows within the poll interval.
  m_db->setPollInterval(kShortInterval);
  await(m_other->setDocument(doc, Value{{"role", "admin"}, {"active", true}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 3, kWithinIntervalMs);
  QCOMPARE(seen.snapshots[2].data["role"], Value("admin"));

  // Rewriting the same data changes only the document's metadata: not reported.
  {
    StreamMarker marker(*m_other, *m_db, path(QStringLiteral("markers"), QStringLiteral("rewrite")));
    QVERIFY(marker.ready(kWithinIntervalMs));
    await(m_other->setDocument(doc, Value{{"role", "admin"}, {"active", true}}));
    QVERIFY(marker.pass(kWithinIntervalMs));
  }
  QCOMPARE(seen.snapshots.size(), 3);

  // A delete by another writer reports the document gone.
  await(m_other->deleteDocument(doc));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 4, kWithinIntervalMs);
  QVERIFY(!seen.snapshots[3].exists);
  QVERIFY(seen.snapshots[3].data.empty());
  QVERIFY(seen.errors.isEmpty());
}

void FirestoreStreamsTest::queryStreamOnSubCollection() {
  const QString devices = m_prefix + QStringLiteral("telegram_accounts/42/devices");
  const QString elsewhere = m_prefix + QStringLiteral("telegram_accounts/43/devices");
  m_db->setPollInterval(kNoPolling);
  QueryRecorder seen;
  QObject context;
  const auto subscription = m_db->listenQuery(Query(devices).orderBy(QStringLiteral("lastSeenAt"), true), &context,
                                              seen.onSnapshot(), seen.onError());
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 1, 5000);
  QVERIFY(seen.snapshots[0].docs.empty());

  await(m_db->setDocument(devices + QStringLiteral("/d1"), Value{{"lastSeenAt", 10}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 2, 5000);
  QCOMPARE(seen.lastIds(), QStringList{"d1"});

  m_db->setPollInterval(kShortInterval);
  await(m_other->setDocument(devices + QStringLiteral("/d2"), Value{{"lastSeenAt", 20}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 3, kWithinIntervalMs);
  QCOMPARE(seen.lastIds(), (QStringList{"d2", "d1"}));

  // A change of order is a change; a same-data rewrite and a write in
  // another account's devices are not.
  await(m_other->setDocument(devices + QStringLiteral("/d1"), Value{{"lastSeenAt", 30}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 4, kWithinIntervalMs);
  QCOMPARE(seen.lastIds(), (QStringList{"d1", "d2"}));
  {
    StreamMarker marker(*m_other, *m_db, path(QStringLiteral("markers"), QStringLiteral("unchanged")));
    QVERIFY(marker.ready(kWithinIntervalMs));
    await(m_other->setDocument(devices + QStringLiteral("/d2"), Value{{"lastSeenAt", 20}}));
    await(m_other->setDocument(elsewhere + QStringLiteral("/d9"), Value{{"lastSeenAt", 99}}));
    QVERIFY(marker.pass(kWithinIntervalMs));
  }
  QCOMPARE(seen.snapshots.size(), 4);

  // A field change of a listed document is a change.
  await(m_other->setDocument(devices + QStringLiteral("/d2"), Value{{"lastSeenAt", 20}, {"label", "TV"}}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 5, kWithinIntervalMs);
  QCOMPARE(seen.snapshots[4].docs[1].data["label"], Value("TV"));
  QVERIFY(seen.errors.isEmpty());
}

void FirestoreStreamsTest::documentStreamsShareOneBatchedRead() {
  auto db = velmora::testing::ownerClient();
  // What the polling transport costs; the Listen channel's own test is in
  // tst_firestorelisten.
  db->setStreamTransport(cloud::StreamTransport::Polling);
  db->setPollInterval(kNoPolling);
  constexpr int kStreams = 150;  // more than one chunk of the batched read
  QObject context;
  std::vector<cloud::SubscriptionPtr> subscriptions;
  std::vector<DocumentRecorder> seen(kStreams + 1);
  for (int i = 0; i < kStreams; ++i) {
    subscriptions.push_back(db->listenDocument(path(QStringLiteral("telegram_device_admissions"), QString::number(i)),
                                               &context, seen[size_t(i)].onSnapshot(), seen[size_t(i)].onError()));
  }
  const auto allFirst = [&] {
    return std::all_of(seen.begin(), seen.begin() + kStreams, [](const DocumentRecorder& r) { return r.snapshots.size() == 1; });
  };
  QTRY_VERIFY_WITH_TIMEOUT(allFirst(), 10000);
  // 150 streams opened together: two batched reads (100 + 50).
  QCOMPARE(db->requestCount(), quint64(2));

  // A second stream of a document already read is served from that read.
  subscriptions.push_back(db->listenDocument(path(QStringLiteral("telegram_device_admissions"), QStringLiteral("7")),
                                             &context, seen[kStreams].onSnapshot(), seen[kStreams].onError()));
  QTRY_COMPARE_WITH_TIMEOUT(seen[kStreams].snapshots.size(), 1, 5000);
  QCOMPARE(db->requestCount(), quint64(2));

  // Each poll costs one read per 100 documents, not one per stream.
  db->setPollInterval(kShortInterval);
  const quint64 before = db->requestCount();
  QElapsedTimer clock;
  clock.start();
  // A few polls' worth of requests; how many polls that took, the clock says.
  QTRY_VERIFY_WITH_TIMEOUT(db->requestCount() >= before + 6, 10000);
  const quint64 polls = quint64(clock.elapsed() / kShortInterval.count()) + 1;
  const quint64 spent = db->requestCount() - before;
  QVERIFY2(spent >= 2 && spent <= polls * 2, qPrintable(QStringLiteral("%1 requests in %2 polls").arg(spent).arg(polls)));
  for (const DocumentRecorder& recorder : seen) QCOMPARE(recorder.snapshots.size(), 1);
}

void FirestoreStreamsTest::writesThroughBatchAndTransactionRefreshAtOnce() {
  const QString section = path(QStringLiteral("genre_sections"), QStringLiteral("Action"));
  const QString sections = m_prefix + QStringLiteral("genre_sections");
  m_db->setPollInterval(kNoPolling);
  DocumentRecorder document;
  QueryRecorder list;
  QObject context;
  const auto a = m_db->listenDocument(section, &context, document.onSnapshot(), document.onError());
  const auto b = m_db->listenQuery(Query(sections).orderBy(QStringLiteral("order")), &context, list.onSnapshot(),
                                   list.onError());
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 1 && list.snapshots.size() == 1, 5000);

  auto batch = m_db->batch();
  batch->set(section, Value{{"title", "Action"}, {"order", 2}});
  batch->set(sections + QStringLiteral("/Drama"), Value{{"title", "Drama"}, {"order", 1}});
  await(batch->commit());
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 2 && list.snapshots.size() == 2, 5000);
  QCOMPARE(list.lastIds(), (QStringList{"Drama", "Action"}));

  await(m_db->runTransaction([&](cloud::Transaction& tx) -> QCoro::Task<void> {
    const DocumentSnapshot current = co_await tx.get(section);
    tx.set(section, Value{{"order", current.data.value("order", 0) + 10}}, cloud::SetOptions{true});
  }));
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 3 && list.snapshots.size() == 3, 5000);
  QCOMPARE(document.snapshots[2].data["order"], Value(12));
  QCOMPARE(list.lastIds(), (QStringList{"Drama", "Action"}));
}

void FirestoreStreamsTest::refusedStreamReportsErrorAndKeepsTrying() {
  auto nobody = velmora::testing::anonymousClient();
  nobody->setPollInterval(kShortInterval);
  DocumentRecorder document;
  QueryRecorder query;
  QObject context;
  const auto a = nobody->listenDocument(path(QStringLiteral("staff_roles"), QStringLiteral("u2")), &context,
                                        document.onSnapshot(), document.onError());
  const auto b = nobody->listenQuery(Query(m_prefix + QStringLiteral("staff_roles")), &context, query.onSnapshot(),
                                     query.onError());
  QTRY_VERIFY_WITH_TIMEOUT(!document.errors.isEmpty() && !query.errors.isEmpty(), 5000);
  const quint64 before = nobody->requestCount();
  // The streams stay open and keep asking; the same error is told once.
  QTRY_VERIFY_WITH_TIMEOUT(nobody->requestCount() >= before + 4, 5000);
  QCOMPARE(document.errors, QStringList{"permission-denied"});
  QCOMPARE(query.errors, QStringList{"permission-denied"});
  QVERIFY(document.snapshots.isEmpty());
  QVERIFY(query.snapshots.isEmpty());
}

void FirestoreStreamsTest::endedStreamsStaySilent_data() {
  QTest::addColumn<bool>("destroyContext");
  QTest::newRow("subscription destroyed") << false;
  QTest::newRow("context destroyed") << true;
}

void FirestoreStreamsTest::endedStreamsStaySilent() {
  QFETCH(bool, destroyContext);
  const QString doc = path(QStringLiteral("ads"), destroyContext ? QStringLiteral("ctx") : QStringLiteral("sub"));
  m_db->setPollInterval(kShortInterval);
  DocumentRecorder seen;
  auto context = std::make_unique<QObject>();
  auto subscription = m_db->listenDocument(doc, context.get(), seen.onSnapshot(), seen.onError());
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 1, 5000);
  if (destroyContext) {
    context.reset();
  } else {
    subscription.reset();
  }
  await(m_db->setDocument(doc, Value{{"title", "changed"}}));
  // A stream opened now sees the change; the ended one heard nothing of it.
  DocumentRecorder later;
  QObject laterContext;
  const auto check = m_db->listenDocument(doc, &laterContext, later.onSnapshot(), later.onError());
  QTRY_VERIFY_WITH_TIMEOUT(!later.snapshots.isEmpty() && later.trail("title").last() == u"\"changed\"", 5000);
  QCOMPARE(seen.snapshots.size(), 1);
  subscription.reset();  // after its context: harmless
}

QTEST_GUILESS_MAIN(FirestoreStreamsTest)
#include "tst_firestorestreams.moc"
