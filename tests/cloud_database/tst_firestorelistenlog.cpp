// The kit's debug log with every velmora category on, against the Firestore
// emulator, while documents holding secrets stream on the Listen channel: it
// names paths, ids, counts and kinds of change, never a field's value.

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtTest/QtTest>

#include "firestoretestenv.h"
#include "streamrecorders.h"

using cloud::Query;
using cloud::Value;
using velmora::testing::await;
using velmora::testing::DocumentRecorder;
using velmora::testing::QueryRecorder;

namespace {

// Milliseconds each QTRY check below waits for the expected snapshots to arrive.
constexpr int kSoon = 5000;

QMutex logMutex;  // gRPC's threads may log too
// Every captured line, guarded by logMutex; lines are only appended, so the read after the streams
// end sees all of them.
QStringList logLines;

// Installed with qInstallMessageHandler: stores the category name, a space and the text, so one
// search finds either; a null category leaves only the space in front.
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const QMutexLocker lock(&logMutex);
  logLines.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + message);
}

// Joins the lines under the lock, one per line, both for searching and for printing when a check
// fails.
QString capturedLog() {
  const QMutexLocker lock(&logMutex);
  return logLines.join(u'\n');
}

}  // namespace

class FirestoreListenLogTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void debugLogHoldsNoFieldValues();
  void cleanupTestCase();

private:
  QString m_prefix;
  std::unique_ptr<cloud::FirestoreClient> m_other;  // another writer
  // Handler that was installed before captureLog, put back once the streams end and again in
  // cleanupTestCase.
  QtMessageHandler m_previousHandler = nullptr;
};

void FirestoreListenLogTest::initTestCase() {
  m_prefix = velmora::testing::uniqueRunPrefix();
  m_other = velmora::testing::ownerClient();
  const QString problem = velmora::testing::emulatorProblem(*m_other);
  if (!problem.isEmpty()) QFAIL(qPrintable(problem));
}

// Restores the earlier handler and clears the filter rules even when a failed check returned from
// debugLogHoldsNoFieldValues before its own restore.
void FirestoreListenLogTest::cleanupTestCase() {
  qInstallMessageHandler(m_previousHandler);
  QLoggingCategory::setFilterRules(QString());
}

void FirestoreListenLogTest::debugLogHoldsNoFieldValues() {
  const QString settings = m_prefix + QStringLiteral("telegram_settings");
  const QString ingest = settings + QStringLiteral("/ingest");
  const std::string firstHash = "5f1c0ffee93d4a7bb2e8a1d4c6f0a917";
  const std::string secondHash = "a4e2d9c7b16f4e08953c2b7d1e6f0c33";
  const std::string session = "1BVtsOKABu3N9vQ8Zx2mLrP7sWcYd4Kj";
  // Written before the log is turned on, so the first hash can reach the log only through a
  // snapshot the listeners receive.
  await(m_other->setDocument(ingest, Value{{"apiId", 2718281}, {"apiHash", firstHash}, {"session", session}}));

  QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.debug=true"));
  m_previousHandler = qInstallMessageHandler(captureLog);
  {
    // This scope ends the client, its subscriptions and the recorders before the handler is
    // removed, so anything logged while they close is captured too.
    auto db = velmora::testing::ownerClient();
    QObject context;
    DocumentRecorder document;
    QueryRecorder all;
    const auto s1 = db->listenDocument(ingest, &context, document.onSnapshot(), document.onError());
    const auto s2 = db->listenQuery(Query(settings), &context, all.onSnapshot(), all.onError());
    QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 1 && all.snapshots.size() == 1, kSoon);
    // The streams must use the Listen channel, which logs under the category checked below.
    QVERIFY(db->streamsListen());
    // A change by another writer streams in too.
    await(m_other->setDocument(ingest, Value{{"apiId", 2718281}, {"apiHash", secondHash}, {"session", session}}));
    QTRY_VERIFY_WITH_TIMEOUT(document.snapshots.size() == 2 && all.snapshots.size() == 2, kSoon);
    QCOMPARE(document.snapshots.last().data["apiHash"], Value(secondHash));
  }
  qInstallMessageHandler(m_previousHandler);
  QLoggingCategory::setFilterRules(QString());

  const QString log = capturedLog();
  // The log was on and speaks of the documents by name.
  QVERIFY2(log.contains(QStringLiteral("velmora.cloud.listen")), qPrintable(log));
  QVERIFY2(log.contains(ingest), qPrintable(log));
  // The numeric apiId is searched for as text, the form a log line would print.
  for (const std::string& secret : {firstHash, secondHash, session, std::string("2718281")}) {
    QVERIFY2(!log.contains(QString::fromStdString(secret)), qPrintable(log));
  }
}

QTEST_GUILESS_MAIN(FirestoreListenLogTest)
#include "tst_firestorelistenlog.moc"
