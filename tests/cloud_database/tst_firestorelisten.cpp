// Snapshot streams on the database's Listen channel, against the Firestore
// emulator: another writer's changes, deletes and documents leaving a query;
// one Listen stream for many streams; a refusal on its own stream; a dropped
// connection resumed (through a loopback proxy that cuts it); a message with
// a wrong length on the wire (the proxy shortens it) resumed the same way;
// garbage on the wire ending the stream, which resumes; a response that
// never parses ending its own stream alone, after reopenings that back off;
// an ADD for a target never asked for ending its stream; a
// new ID token
// re-opening with the new account's rights; polling when the peer speaks no
// HTTP/2, or while the first answer is slow in coming, and back to the
// Listen channel once it answers; a client torn down with live streams; calls ending on gRPC's own
// threads while holding the last reference to their channel.

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "firestorelistenstream.h"

#include "firestoretestenv.h"
#include "loopbackproxy.h"
#include "scriptedfirestore.h"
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

constexpr int kSoon = 5000;

// An unsigned ID token for `uid`, which the emulator takes as that account.
QString idTokenFor(const QString& uid) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const Value header{{"alg", "none"}, {"typ", "JWT"}};
  const Value payload{{"iss", "https://securetoken.google.com/demo-velmora"},
                      {"aud", "demo-velmora"},
                      {"auth_time", now},
                      {"user_id", uid.toStdString()},
                      {"sub", uid.toStdString()},
                      {"iat", now},
                      {"exp", now + 3600},
                      {"firebase", {{"identities", Value::object()}, {"sign_in_provider", "custom"}}}};
  const auto encode = [](const Value& part) {
    return QByteArray::fromStdString(part.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(encode(header) + '.' + encode(payload) + '.');
}

// A client whose token is whatever `token` holds when it asks.
std::unique_ptr<cloud::FirestoreClient> clientWithTokenOf(const std::shared_ptr<QString>& token,
                                                          const QString& host = velmora::testing::firestoreEmulatorHost()) {
  return std::make_unique<cloud::FirestoreClient>(velmora::testing::firestoreProjectId(), host,
                                                  [token]() -> QCoro::Task<QString> {
                                                    // A copy: GCC 12 moves from a co_return'ed lvalue.
                                                    const QString current = *token;
                                                    co_return current;
                                                  });
}

// Records what one logging category writes while it lives.
class LogCapture {
public:
  explicit LogCapture(const char* category) : m_previous(qInstallMessageHandler(record)) {
    s_category = category;
    s_lines.clear();
  }
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const QStringList& lines() const { return s_lines; }

private:
  static void record(QtMsgType, const QMessageLogContext& where, const QString& text) {
    if (s_category == where.category) s_lines.append(text);
  }
  inline static QByteArray s_category;
  inline static QStringList s_lines;
  QtMessageHandler m_previous;
};

// Another writer's write. The emulator may answer it with "call already
// cancelled" when it pushed the change to a Listen call that had just been
// dropped or reopened (its own fault, not the client's); such a write is
// sent once more.
template <typename Write>
void writeAsOther(const Write& write) {
  try {
    await(write());
  } catch (const CloudError& error) {
    if (!QString::fromUtf8(error.what()).contains(u"call already cancelled")) throw;
    await(write());
  }
}

}  // namespace

class FirestoreListenTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void documentAndQueryStreamsFollowAnotherWriter();
  void manyStreamsShareOneListenStream();
  void ownWriteReturnsBeforeItsSnapshot();
  void refusalArrivesOnThatStreamAlone();
  void droppedConnectionResumesWithoutRepeatOrLoss();
  void misframedResponseReopensTheStreamWithoutLoss();
  void garbageOnTheWireEndsTheStreamWhichResumes_data();
  void garbageOnTheWireEndsTheStreamWhichResumes();
  void responseThatNeverParsesEndsItsOwnStreamAlone();
  void addForATargetNeverAskedForEndsTheStream();
  void outageIsToldOnceAndTheStreamComesBack();
  void newTokenReopensWithTheNewAccountsRights();
  void peerWithoutHttp2FallsBackToPolling();
  void slowFirstAnswerPollsMeanwhileThenListensAgain();
  void firstAnswerTwoSecondsLateIsWaitedFor();
  void clientDestroyedWithLiveStreams();
  void callsEndingLastOnAChannelLeaveItToTheQtThread();

private:
  QString path(const QString& collection, const QString& id) const { return m_prefix + collection + u'/' + id; }

  QString m_prefix;
  std::unique_ptr<cloud::FirestoreClient> m_other;  // another writer
};

void FirestoreListenTest::initTestCase() {
  m_prefix = velmora::testing::uniqueRunPrefix();
  m_other = velmora::testing::ownerClient();
  const QString problem = velmora::testing::emulatorProblem(*m_other);
  if (!problem.isEmpty()) QFAIL(qPrintable(problem));
}

void FirestoreListenTest::documentAndQueryStreamsFollowAnotherWriter() {
  auto db = velmora::testing::ownerClient();
  const QString ads = m_prefix + QStringLiteral("ads");
  const QString a = ads + QStringLiteral("/a");
  const QString b = ads + QStringLiteral("/b");
  writeAsOther([&] { return m_other->setDocument(a, Value{{"active", true}, {"rank", 2}}); });
  DocumentRecorder document;
  QueryRecorder active;
  QObject context;
  const auto s1 = db->listenDocument(a, &context, document.onSnapshot(), document.onError());
  const auto s2 = db->listenQuery(Query(ads).whereEqualTo(QStringLiteral("active"), true).orderBy(QStringLiteral("rank")),
                                  &context, active.onSnapshot(), active.onError());
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 1 && active.snapshots.size() == 1, kSoon);
  QVERIFY(db->streamsListen());

  // A second stream of a current target is served at once, with no new target.
  const quint64 requests = db->requestCount();
  DocumentRecorder again;
  const auto s3 = db->listenDocument(a, &context, again.onSnapshot(), again.onError());
  QCoreApplication::processEvents();
  QCOMPARE(again.trail("rank"), QStringList{"2"});
  QCOMPARE(db->requestCount(), requests);

  // A new document enters the query in its place; a change of order; a field
  // change of the listened document.
  writeAsOther([&] { return m_other->setDocument(b, Value{{"active", true}, {"rank", 1}}); });
  QTRY_COMPARE_WITH_TIMEOUT(active.snapshots.size(), 2, kSoon);
  writeAsOther([&] { return m_other->setDocument(a, Value{{"active", true}, {"rank", 0}}); });
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 2 && active.snapshots.size() == 3, kSoon);
  // A document leaves the query when it no longer matches; it still exists.
  writeAsOther([&] { return m_other->setDocument(a, Value{{"active", false}, {"rank", 0}}); });
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 3 && active.snapshots.size() == 4, kSoon);
  // Deleted: gone from the document stream; the query had already let it go.
  writeAsOther([&] { return m_other->deleteDocument(a); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 4, kSoon);
  writeAsOther([&] { return m_other->deleteDocument(b); });
  QTRY_COMPARE_WITH_TIMEOUT(active.snapshots.size(), 5, kSoon);
  StreamMarker marker(*m_other, *db, path(QStringLiteral("markers"), QStringLiteral("follow")));
  QVERIFY(marker.ready(kSoon) && marker.pass(kSoon));  // nothing more came before it

  QCOMPARE(document.trail("rank"), (QStringList{"2", "0", "0", "missing"}));
  QCOMPARE(document.snapshots[2].data, (Value{{"active", false}, {"rank", 0}}));
  QCOMPARE(active.trail(), (QStringList{"a", "b,a", "a,b", "b", ""}));
  QVERIFY(document.errors.isEmpty() && active.errors.isEmpty());
  // No REST request for any of it.
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::manyStreamsShareOneListenStream() {
  auto db = velmora::testing::ownerClient();
  constexpr int kDocuments = 60;
  constexpr int kQueries = 20;
  QObject context;
  std::vector<cloud::SubscriptionPtr> subscriptions;
  std::vector<DocumentRecorder> documents(kDocuments);
  std::vector<QueryRecorder> queries(kQueries);
  for (int i = 0; i < kDocuments; ++i) {
    subscriptions.push_back(db->listenDocument(path(QStringLiteral("telegram_device_admissions"), QString::number(i)),
                                               &context, documents[size_t(i)].onSnapshot(),
                                               documents[size_t(i)].onError()));
  }
  for (int i = 0; i < kQueries; ++i) {
    const QString devices = m_prefix + QStringLiteral("telegram_accounts/%1/devices").arg(i);
    subscriptions.push_back(db->listenQuery(Query(devices).orderBy(QStringLiteral("lastSeenAt"), true), &context,
                                            queries[size_t(i)].onSnapshot(), queries[size_t(i)].onError()));
  }
  const auto allFirst = [&] {
    return std::all_of(documents.begin(), documents.end(), [](const auto& r) { return r.snapshots.size() == 1; }) &&
           std::all_of(queries.begin(), queries.end(), [](const auto& r) { return r.snapshots.size() == 1; });
  };
  QTRY_VERIFY_WITH_TIMEOUT(allFirst(), 10000);
  QCOMPARE(db->listenStreamCount(), quint64(1));

  // Idle: nothing is asked for while nothing changes.
  const quint64 before = db->requestCount();
  QTest::qWait(2500);
  QCOMPARE(db->requestCount(), before);

  // A change reaches its own streams only.
  writeAsOther([&] { return m_other->setDocument(path(QStringLiteral("telegram_device_admissions"), QStringLiteral("7")),
                             Value{{"revision", 1}}); });
  writeAsOther([&] { return m_other->setDocument(m_prefix + QStringLiteral("telegram_accounts/3/devices/d1"), Value{{"lastSeenAt", 5}}); });
  QTRY_VERIFY_WITH_TIMEOUT(documents[7].snapshots.size() == 2 && queries[3].snapshots.size() == 2, kSoon);
  StreamMarker marker(*m_other, *db, path(QStringLiteral("markers"), QStringLiteral("many")));
  QVERIFY(marker.ready(kSoon) && marker.pass(kSoon));  // nothing more came before it
  for (int i = 0; i < kDocuments; ++i) QCOMPARE(documents[size_t(i)].snapshots.size(), i == 7 ? 2 : 1);
  for (int i = 0; i < kQueries; ++i) QCOMPARE(queries[size_t(i)].snapshots.size(), i == 3 ? 2 : 1);
  QCOMPARE(queries[3].trail().last(), QStringLiteral("d1"));
  QCOMPARE(db->listenStreamCount(), quint64(1));
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::ownWriteReturnsBeforeItsSnapshot() {
  // The change of a write made through the client may come over the channel
  // before the write's answer: the writer still hears first that its write
  // is done, as callers that rebuild their view on the snapshot expect.
  auto db = velmora::testing::ownerClient();
  const QString doc = path(QStringLiteral("home_sections"), QStringLiteral("s1"));
  const QString sections = m_prefix + QStringLiteral("home_sections");
  bool returned = false;
  QList<bool> documentSawReturn;
  QList<bool> querySawReturn;
  int firstSnapshots = 0;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, [&](const DocumentSnapshot& s) {
    if (s.exists) documentSawReturn.append(returned); else ++firstSnapshots;
  });
  const auto s2 = db->listenQuery(Query(sections), &context, [&](const QuerySnapshot& s) {
    if (!s.docs.empty()) querySawReturn.append(returned); else ++firstSnapshots;
  });
  QTRY_COMPARE_WITH_TIMEOUT(firstSnapshots, 2, kSoon);  // both streams current before the writes
  for (int round = 0; round < 3; ++round) {
    returned = false;
    [](cloud::FirestoreClient& client, QString path, Value data, bool& done) -> QCoro::Task<void> {
      co_await client.setDocument(path, data);
      done = true;
    }(*db, doc, Value{{"order", round}}, returned);
    QTRY_VERIFY_WITH_TIMEOUT(documentSawReturn.size() == round + 1 && querySawReturn.size() == round + 1, kSoon);
  }
  QCOMPARE(documentSawReturn, (QList<bool>{true, true, true}));
  QCOMPARE(querySawReturn, (QList<bool>{true, true, true}));
}

void FirestoreListenTest::refusalArrivesOnThatStreamAlone() {
  // A signed-in account without a staff role may read its own staff_roles
  // document and nothing else.
  const QString uid = QStringLiteral("listen-%1").arg(QRandomGenerator::global()->bounded(1000000));
  const QString own = QStringLiteral("staff_roles/") + uid;
  writeAsOther([&] { return m_other->setDocument(own, Value{{"role", "none"}, {"active", false}}); });
  auto token = std::make_shared<QString>(idTokenFor(uid));
  auto db = clientWithTokenOf(token);
  db->setPollInterval(std::chrono::milliseconds{200});  // how often a refused stream asks again
  DocumentRecorder mine;
  DocumentRecorder other;
  QueryRecorder media;
  QObject context;
  const auto s1 = db->listenDocument(own, &context, mine.onSnapshot(), mine.onError());
  const auto s2 = db->listenDocument(QStringLiteral("staff_roles/someone-else"), &context, other.onSnapshot(),
                                     other.onError());
  const auto s3 = db->listenQuery(Query(QStringLiteral("media")), &context, media.onSnapshot(), media.onError());
  QTRY_VERIFY_WITH_TIMEOUT(mine.snapshots.size() == 1 && !other.errors.isEmpty() && !media.errors.isEmpty(), kSoon);
  QVERIFY(mine.snapshots[0].exists);

  // The refused streams keep asking, and are told once.
  const quint64 before = db->requestCount();
  QTRY_VERIFY_WITH_TIMEOUT(db->requestCount() >= before + 4, kSoon);
  QCOMPARE(other.errors, QStringList{"permission-denied"});
  QCOMPARE(media.errors, QStringList{"permission-denied"});
  QVERIFY(other.snapshots.isEmpty() && media.snapshots.isEmpty());

  // The readable stream goes on, on the same Listen stream.
  writeAsOther([&] { return m_other->setDocument(own, Value{{"role", "none"}, {"active", true}}); });
  QTRY_COMPARE_WITH_TIMEOUT(mine.snapshots.size(), 2, kSoon);
  QVERIFY(mine.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(1));
  writeAsOther([&] { return m_other->deleteDocument(own); });
}

void FirestoreListenTest::droppedConnectionResumesWithoutRepeatOrLoss() {
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  auto db = velmora::testing::ownerClient(proxy.host());
  const QString doc = path(QStringLiteral("notifications"), QStringLiteral("n1"));
  const QString list = m_prefix + QStringLiteral("notifications");
  DocumentRecorder document;
  QueryRecorder query;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  const auto s2 = db->listenQuery(Query(list).orderBy(QStringLiteral("n")), &context, query.onSnapshot(), query.onError());
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 1 && query.snapshots.size() == 1, kSoon);
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 1}}); });
  QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 2 && query.snapshots.size() == 2, kSoon);

  for (int round = 2; round <= 3; ++round) {
    // The connection breaks off; another writer changes the document before
    // the stream is back.
    proxy.dropConnections();
    writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", round}}); });
    QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == round + 1 && query.snapshots.size() == round + 1, kSoon);
  }
  writeAsOther([&] { return m_other->setDocument(list + QStringLiteral("/n2"), Value{{"n", 9}}); });
  QTRY_COMPARE_WITH_TIMEOUT(query.snapshots.size(), 5, kSoon);
  StreamMarker marker(*m_other, *db, path(QStringLiteral("markers"), QStringLiteral("dropped")));
  QVERIFY(marker.ready(kSoon) && marker.pass(kSoon));  // nothing more came before it

  // Each change exactly once, in order; a broken-off healthy stream is no error.
  QCOMPARE(document.trail("n"), (QStringList{"missing", "1", "2", "3"}));
  QCOMPARE(query.trail(), (QStringList{"", "n1", "n1", "n1", "n1,n2"}));
  QVERIFY(document.errors.isEmpty() && query.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(3));
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::misframedResponseReopensTheStreamWithoutLoss() {
  // One message arrives with a length five bytes short: it does not parse,
  // and the next length is read from inside it. Left alone, the stream
  // waits for a message that never ends and shows nothing more.
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  auto db = velmora::testing::ownerClient(proxy.host());
  const QString doc = path(QStringLiteral("ads"), QStringLiteral("misframed"));
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, kSoon);

  // The change comes on a new stream, opened from the last resume token;
  // that stream goes on.
  proxy.shortenNextMessage();
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 1}}); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 2, kSoon);
  QVERIFY(proxy.shortened());
  QCOMPARE(db->listenStreamCount(), quint64(2));
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 2}}); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 3, kSoon);
  StreamMarker marker(*m_other, *db, path(QStringLiteral("markers"), QStringLiteral("misframed")));
  QVERIFY(marker.ready(kSoon) && marker.pass(kSoon));  // nothing more came before it

  // Each change once; a lost framing is no error to tell.
  QCOMPARE(document.trail("n"), (QStringList{"missing", "1", "2"}));
  QVERIFY(document.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(2));
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::garbageOnTheWireEndsTheStreamWhichResumes_data() {
  QTest::addColumn<QByteArray>("garbage");
  QTest::addColumn<int>("after");  // bytes the server sends first; 0: before its next frame
  // A frame header claiming a megabyte of an unknown type: skipped whole,
  // it would swallow all that the server sends afterwards.
  QByteArray header = QByteArray::fromHex("0f4240" "4a" "00" "00000001");
  QTest::newRow("header of a huge unknown frame") << header + QByteArray(191, 'x') << 0;
  // 200 random bytes somewhere in the server's next few kilobytes.
  for (quint32 seed = 1; seed <= 6; ++seed) {
    QRandomGenerator random{seed};
    QByteArray bytes(200, '\0');
    for (char& c : bytes) c = char(random.bounded(256));
    QTest::addRow("random, seed %u", seed) << bytes << int(random.bounded(6000));
  }
}

void FirestoreListenTest::garbageOnTheWireEndsTheStreamWhichResumes() {
  QFETCH(QByteArray, garbage);
  QFETCH(int, after);
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  auto db = velmora::testing::ownerClient(proxy.host());
  const QString cards = m_prefix + QStringLiteral("garbage_%1").arg(QTest::currentDataTag()).replace(u' ', u'_');
  writeAsOther([&] { return m_other->setDocument(cards + QStringLiteral("/gone"), Value{{"n", -1}}); });
  QueryRecorder query;
  QObject context;
  const auto s1 = db->listenQuery(Query(cards), &context, query.onSnapshot(), query.onError());
  QTRY_COMPARE_WITH_TIMEOUT(query.snapshots.size(), 1, kSoon);

  // Garbage among the changes of another writer: one card deleted, new ones.
  // The deletion goes first: a deletion that the emulator applies while a
  // resumed stream is still sending its initial state can be lost (it sends
  // neither a delete nor an existence filter for it, and the card stays
  // listed), which is the emulator's own fault and not what this case is
  // about.
  proxy.injectGarbage(garbage, after);
  writeAsOther([&] { return m_other->deleteDocument(cards + QStringLiteral("/gone")); });
  QStringList expected;
  for (int i = 0; i < 25; ++i) {
    const QString id = QStringLiteral("c%1").arg(i, 2, 10, QChar(u'0'));
    expected.append(id);
    writeAsOther([&] { return m_other->setDocument(cards + u'/' + id, Value{{"n", i}, {"title", "A card of the list"}}); });
  }
  QVERIFY(proxy.injected());

  // The stream that carried the garbage ended; the new one brings the list
  // as it is. A broken-off stream is no error to tell.
  QTRY_COMPARE_WITH_TIMEOUT(query.lastIds(), expected, 3 * kSoon);
  QVERIFY(db->listenStreamCount() >= 2);
  QVERIFY(query.errors.isEmpty());
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::responseThatNeverParsesEndsItsOwnStreamAlone() {
  // The proxy spoils every message that carries one card's name, as a
  // document the protocol's parser refuses would come back on every new
  // stream.
  const QByteArray unreadable = "unreadable-card-" + QByteArray::number(QRandomGenerator::global()->bounded(1000000));
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  proxy.spoilMessagesContaining(unreadable);
  const LogCapture log("velmora.cloud.listen");
  const QStringList& logged = log.lines();
  const QString cards = m_prefix + QStringLiteral("unreadable_cards");
  writeAsOther([&] { return m_other->setDocument(cards + QStringLiteral("/fine"), Value{{"n", 1}}); });
  writeAsOther([&] { return m_other->setDocument(cards + u'/' + QString::fromLatin1(unreadable), Value{{"n", 2}}); });
  const QString doc = path(QStringLiteral("app_settings"), QStringLiteral("readable"));
  auto db = velmora::testing::ownerClient(proxy.host());
  QueryRecorder query;
  DocumentRecorder document;
  QObject context;
  QElapsedTimer elapsed;
  elapsed.start();
  const auto s1 = db->listenQuery(Query(cards), &context, query.onSnapshot(), query.onError());
  const auto s2 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());

  // Three reopenings, each waiting longer, then the query ends with its error.
  QTRY_COMPARE_WITH_TIMEOUT(query.errors, QStringList{"data-loss"}, 4 * kSoon);
  QVERIFY2(elapsed.elapsed() >= 375, qPrintable(QString::number(elapsed.elapsed())));
  QVERIFY(query.snapshots.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(3));

  // The other stream goes on, on one more stream, and nothing opens again.
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, 2 * kSoon);
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 3}}); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 2, kSoon);
  QCOMPARE(document.trail("n"), (QStringList{"missing", "3"}));
  QVERIFY(document.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(4));
  QCOMPARE(query.errors, QStringList{"data-loss"});
  // Told at most once a minute: the first reopening now, the rest later.
  const QStringList warnings = logged.filter(u"opened again");
  QCOMPARE(warnings.size(), 1);
  QVERIFY2(warnings[0].contains(u"unparsable 1"), qPrintable(warnings[0]));
}

void FirestoreListenTest::addForATargetNeverAskedForEndsTheStream() {
  // The proxy turns the server's first ADD of target 1 into an ADD of target
  // 9, which this client never asked for: the stream is out of step with it.
  // That stream ends, as logged; the next one serves the document.
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  // TargetChange {target_change_type: ADD, target_ids: [1] (packed)}.
  proxy.replaceOnce(QByteArray("\x08\x01\x12\x01\x01", 5), QByteArray("\x08\x01\x12\x01\x09", 5));
  const LogCapture log("velmora.cloud.listen");
  auto db = velmora::testing::ownerClient(proxy.host());
  const QString doc = path(QStringLiteral("ads"), QStringLiteral("stray"));
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 1}}); });
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, 2 * kSoon);
  QVERIFY(proxy.replaced());
  QCOMPARE(document.trail("n"), QStringList{"1"});
  QVERIFY(document.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(2));
  QCOMPARE(log.lines().filter(u"ADD for target 9, which was never asked for").size(), 1);
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::outageIsToldOnceAndTheStreamComesBack() {
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  auto db = velmora::testing::ownerClient(proxy.host());
  const QString doc = path(QStringLiteral("settings"), QStringLiteral("ads"));
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, kSoon);

  // Nothing listens for a while: re-opening fails, which is told once.
  proxy.stop();
  QTRY_COMPARE_WITH_TIMEOUT(document.errors, QStringList{"unavailable"}, kSoon);
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"enabled", true}}); });
  QTest::qWait(1500);
  QCOMPARE(document.errors, QStringList{"unavailable"});
  QCOMPARE(document.snapshots.size(), 1);

  // Back: the change made meanwhile arrives, once.
  QVERIFY(proxy.start());
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 2, 40000);
  StreamMarker marker(*m_other, *db, path(QStringLiteral("markers"), QStringLiteral("outage")));
  QVERIFY(marker.ready(kSoon) && marker.pass(kSoon));  // nothing more came before it
  QCOMPARE(document.trail("enabled"), (QStringList{"missing", "true"}));
  QCOMPARE(document.errors, QStringList{"unavailable"});
  // Still on the Listen channel: an outage is no reason to poll.
  QVERIFY(db->streamsListen());
  QCOMPARE(db->httpRequestCount(), quint64(0));
}

void FirestoreListenTest::newTokenReopensWithTheNewAccountsRights() {
  const QString uid = QStringLiteral("listen-a-%1").arg(QRandomGenerator::global()->bounded(1000000));
  const QString own = QStringLiteral("staff_roles/") + uid;
  writeAsOther([&] { return m_other->setDocument(own, Value{{"role", "moderator"}, {"active", true}}); });
  auto token = std::make_shared<QString>(idTokenFor(uid));
  auto db = clientWithTokenOf(token);
  DocumentRecorder seen;
  QObject context;
  const auto s1 = db->listenDocument(own, &context, seen.onSnapshot(), seen.onError());
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 1, kSoon);

  // The same token again changes nothing.
  db->credentialsChanged();
  QTest::qWait(300);
  QCOMPARE(db->listenStreamCount(), quint64(1));

  // Another account may not read this document.
  *token = idTokenFor(uid + QStringLiteral("-other"));
  db->credentialsChanged();
  QTRY_COMPARE_WITH_TIMEOUT(seen.errors, QStringList{"permission-denied"}, kSoon);
  QCOMPARE(db->listenStreamCount(), quint64(2));

  // Signed out: no token at all, still refused (not told twice).
  token->clear();
  db->credentialsChanged();
  QTRY_COMPARE_WITH_TIMEOUT(db->listenStreamCount(), quint64(3), kSoon);
  {
    // A stream opened now is refused after the open one has been asked again.
    DocumentRecorder later;
    const auto s2 = db->listenDocument(own + QStringLiteral("-later"), &context, later.onSnapshot(), later.onError());
    QTRY_COMPARE_WITH_TIMEOUT(later.errors, QStringList{"permission-denied"}, kSoon);
  }
  QCOMPARE(seen.errors, QStringList{"permission-denied"});

  // The first account again: the document reads again.
  *token = idTokenFor(uid);
  db->credentialsChanged();
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 2, kSoon);
  QCOMPARE(seen.snapshots[1].data, (Value{{"role", "moderator"}, {"active", true}}));
  QCOMPARE(db->httpRequestCount(), quint64(0));
  writeAsOther([&] { return m_other->deleteDocument(own); });
}

void FirestoreListenTest::peerWithoutHttp2FallsBackToPolling() {
  // An HTTP/1.1 server: the Listen channel cannot be opened; the streams poll.
  velmora::testing::ScriptedFirestore server;
  server.setHandler(velmora::testing::oneDocumentBatchGet);
  const LogCapture log("velmora.cloud.streams");
  const QStringList& logged = log.lines();
  auto db = std::make_unique<cloud::FirestoreClient>(QStringLiteral("demo-velmora"), server.host(),
                                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("secret-token"); });
  db->setPollInterval(std::chrono::milliseconds{200});
  DocumentRecorder first;
  DocumentRecorder second;
  QObject context;
  const auto s1 = db->listenDocument(QStringLiteral("media/m1"), &context, first.onSnapshot(), first.onError());
  QTRY_COMPARE_WITH_TIMEOUT(first.snapshots.size(), 1, 15000);
  const auto s2 = db->listenDocument(QStringLiteral("media/m1"), &context, second.onSnapshot(), second.onError());
  QTRY_COMPARE_WITH_TIMEOUT(second.snapshots.size(), 1, kSoon);
  QTest::qWait(600);

  QVERIFY(!db->streamsListen());
  QCOMPARE(first.trail("title"), QStringList{"\"Hello\""});
  QVERIFY(first.errors.isEmpty());
  // Told once, naming the host and never the token.
  QCOMPARE(logged.size(), 1);
  QVERIFY2(logged[0].contains(server.host()) && !logged[0].contains(u"secret-token"), qPrintable(logged[0]));
  // Polling goes on (one batched read per interval).
  QVERIFY(db->httpRequestCount() >= 3);
}

void FirestoreListenTest::slowFirstAnswerPollsMeanwhileThenListensAgain() {
  // The proxy holds what the server sends over HTTP/2, so the first Listen
  // streams do not answer in time; REST passes.
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  proxy.holdResponses();
  const LogCapture log("velmora.cloud.streams");
  const QStringList& logged = log.lines();
  auto db = velmora::testing::ownerClient(proxy.host());
  db->setPollInterval(std::chrono::milliseconds{200});
  db->setListenOpenTimeout(std::chrono::milliseconds{300});
  const QString doc = path(QStringLiteral("app_settings"), QStringLiteral("slow"));
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());

  // Polled meanwhile: the first snapshot and another writer's change come.
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, kSoon);
  QVERIFY(!db->streamsListen());
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 1}}); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 2, kSoon);

  // The server answers now: the channel, still trying, is used again.
  proxy.releaseResponses();
  QTRY_VERIFY_WITH_TIMEOUT(db->streamsListen(), 40000);
  const quint64 polled = db->httpRequestCount();
  writeAsOther([&] { return m_other->setDocument(doc, Value{{"n", 2}}); });
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 3, kSoon);

  QCOMPARE(document.trail("n"), (QStringList{"missing", "1", "2"}));
  QVERIFY(document.errors.isEmpty());
  // The change came over the channel, without a REST request.
  QCOMPARE(db->httpRequestCount(), polled);
  // Each switch told once.
  QCOMPARE(logged.size(), 2);
  QVERIFY2(logged[0].contains(u"poll over REST") && logged[1].contains(u"ride on it again"),
           qPrintable(logged.join(u'\n')));
}

void FirestoreListenTest::firstAnswerTwoSecondsLateIsWaitedFor() {
  // The first answer, the server's SETTINGS frame included, comes 2 s late,
  // as over a slow link with a TLS handshake: within the 10 s a first
  // connection gets, so the streams wait for it and never poll.
  velmora::testing::LoopbackProxy proxy(velmora::testing::firestoreEmulatorHost());
  QVERIFY(proxy.start());
  proxy.holdResponses();
  auto db = velmora::testing::ownerClient(proxy.host());
  db->setPollInterval(std::chrono::milliseconds{200});
  const QString doc = path(QStringLiteral("app_settings"), QStringLiteral("late"));
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  QTimer::singleShot(2000, &proxy, [&proxy] { proxy.releaseResponses(); });

  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, 15000);
  QVERIFY(db->streamsListen());
  QCOMPARE(document.trail("n"), QStringList{"missing"});
  QVERIFY(document.errors.isEmpty());
  QCOMPARE(db->httpRequestCount(), quint64(0));
  QCOMPARE(db->listenStreamCount(), quint64(1));
}

void FirestoreListenTest::clientDestroyedWithLiveStreams() {
  auto db = velmora::testing::ownerClient();
  const QString doc = path(QStringLiteral("ads"), QStringLiteral("gone"));
  DocumentRecorder seen;
  QObject context;
  auto s1 = db->listenDocument(doc, &context, seen.onSnapshot(), seen.onError());
  auto s2 = db->listenQuery(Query(m_prefix + QStringLiteral("ads")), &context, [](const QuerySnapshot&) {});
  QTRY_COMPARE_WITH_TIMEOUT(seen.snapshots.size(), 1, kSoon);
  // Torn down while a change is on its way; the subscriptions outlive it.
  QCoro::Task<void> write = m_other->setDocument(doc, Value{{"title", "late"}});
  db.reset();
  await(std::move(write));
  QTest::qWait(300);
  s1.reset();
  s2.reset();
  QCOMPARE(seen.snapshots.size(), 1);
}

void FirestoreListenTest::callsEndingLastOnAChannelLeaveItToTheQtThread() {
  // A peer that takes the connection and never answers: each call hangs
  // until cancelled. The owner does not wait for the call's end, so the call
  // ends on a gRPC thread holding the only reference to its channel. Let go
  // of there, the channel would take away the completion queue that very
  // thread polls, and gRPC aborts the process.
  QTcpServer silent;
  QVERIFY(silent.listen(QHostAddress::LocalHost));
  const std::string target = "127.0.0.1:" + std::to_string(silent.serverPort());
  QObject receiver;
  for (int round = 0; round < 20; ++round) {
    auto releasedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    std::shared_ptr<grpc::Channel> channel;
    std::weak_ptr<grpc::Channel> watched;
    {
      auto* real = new std::shared_ptr<grpc::Channel>(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()));
      channel = std::shared_ptr<grpc::Channel>(real->get(), [real, releasedOn](grpc::Channel*) {
        releasedOn->store(QThread::currentThread());
        delete real;
      });
      watched = *real;
    }
    bool told = false;
    cloud::FirestoreListenStream::Handlers handlers;
    handlers.onDone = [&told](const grpc::Status&) { told = true; };
    {
      cloud::FirestoreListenStream::Stub stub(channel);
      auto stream = std::make_unique<cloud::FirestoreListenStream>(stub, std::move(channel),
                                                                   std::vector<std::pair<std::string, std::string>>{},
                                                                   &receiver, std::move(handlers));
      if (round % 2 == 1) QTest::qWait(5);
      stream->cancel(std::chrono::milliseconds{0});
    }
    QTRY_VERIFY_WITH_TIMEOUT(releasedOn->load() != nullptr, kSoon);
    QCOMPARE(releasedOn->load(), QThread::currentThread());
    QTRY_VERIFY_WITH_TIMEOUT(watched.expired(), kSoon);
    QVERIFY(!told);  // cancelled: its end is not told
  }
}

QTEST_GUILESS_MAIN(FirestoreListenTest)
#include "tst_firestorelisten.moc"
