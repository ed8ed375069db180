// The database client of a program that opens the Listen channel's library
// when its first snapshot stream opens, as the Linux console does: what is
// wrong with a library is told; without a usable one the streams poll over
// REST, logged once; with the real one they ride on the Listen channel
// (against the Firestore emulator). This program links no part of gRPC.

#include <QtCore/QLoggingCategory>
#include <QtTest/QtTest>

#include "firestoretestenv.h"
#include "listenchannelloader.h"
#include "scriptedfirestore.h"
#include "streamrecorders.h"

using cloud::Value;
using velmora::testing::await;
using velmora::testing::DocumentRecorder;

namespace {

constexpr int kSoon = 10000;

// The messages are kept at file scope because the message handler is a plain function pointer and
// cannot capture state.
QStringList streamLines;

void captureStreams(QtMsgType, const QMessageLogContext& context, const QString& message) {
  // Only lines of this category are kept; everything else is dropped rather than passed to the
  // previous handler.
  if (qstrcmp(context.category, "velmora.cloud.streams") == 0) streamLines.append(message);
}

}  // namespace

class ListenChannelLibraryTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void init();
  void cleanup();
  void loadingTellsWhatIsWrong_data();
  void loadingTellsWhatIsWrong();
  void withoutTheLibraryStreamsPollLoggedOnce();
  void withTheLibraryStreamsListen();

private:
  QTemporaryDir m_folder;
  QtMessageHandler m_previous = nullptr;
};

void ListenChannelLibraryTest::init() {
  streamLines.clear();
  // Clearing and installing per test means each test counts only its own log lines. cleanup puts
  // the previous handler back.
  m_previous = qInstallMessageHandler(captureStreams);
}

void ListenChannelLibraryTest::cleanup() { qInstallMessageHandler(m_previous); }

void ListenChannelLibraryTest::loadingTellsWhatIsWrong_data() {
  QVERIFY(m_folder.isValid());
  // Writes a short file named like the library but holding no loadable library.
  const QString broken = m_folder.filePath(QStringLiteral("libvelmora_listen.so"));
  QFile file(broken);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("\x7f" "ELF cut off here");
  file.close();

  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("problem");  // empty: a maker is found
  QTest::addRow("missing") << m_folder.filePath(QStringLiteral("nothing.so")) << QStringLiteral("is missing");
  QTest::addRow("not a library") << broken << QStringLiteral("cannot be opened");
  QTest::addRow("another library") << qEnvironmentVariable("VELMORA_OTHER_LIBRARY")
                                   << QStringLiteral("is not the Listen channel's library");
  QTest::addRow("the channel's library") << qEnvironmentVariable("VELMORA_LISTEN_LIBRARY_UNDER_TEST") << QString();
}

void ListenChannelLibraryTest::loadingTellsWhatIsWrong() {
  QFETCH(QString, path);
  QFETCH(QString, problem);
  const cloud::ListenChannelLoad load = cloud::loadListenChannelLibrary(path);
  // An empty problem means loading must succeed with a maker and no problem text. Otherwise, the
  // text must name the path first and then the row's problem.
  if (problem.isEmpty()) {
    QVERIFY2(load.maker && load.problem.isEmpty(), qPrintable(load.problem));
  } else {
    QVERIFY(!load.maker);
    QVERIFY2(load.problem.startsWith(path) && load.problem.contains(problem), qPrintable(load.problem));
  }
}

void ListenChannelLibraryTest::withoutTheLibraryStreamsPollLoggedOnce() {
  // Points at a file that does not exist, so the first stream cannot load the library and falls
  // back to polling.
  cloud::setListenChannelLibraryPath(m_folder.filePath(QStringLiteral("nothing.so")));
  velmora::testing::ScriptedFirestore server;
  server.setHandler(velmora::testing::oneDocumentBatchGet);
  auto db = std::make_unique<cloud::FirestoreClient>(QStringLiteral("demo-velmora"), server.host(),
                                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); });
  db->setPollInterval(std::chrono::milliseconds{200});
  DocumentRecorder first;
  DocumentRecorder second;
  QObject context;
  const auto s1 = db->listenDocument(QStringLiteral("media/m1"), &context, first.onSnapshot(), first.onError());
  // A second stream on the same document tests that the fault and the fallback are still logged
  // only once.
  const auto s2 = db->listenDocument(QStringLiteral("media/m1"), &context, second.onSnapshot(), second.onError());
  QTRY_VERIFY2_WITH_TIMEOUT(first.snapshots.size() == 1, qPrintable(streamLines.join(u'\n')), kSoon);
  // At least three requests at a 200 ms interval show that the polling repeats.
  QTRY_VERIFY_WITH_TIMEOUT(db->httpRequestCount() >= 3, kSoon);

  QVERIFY(!db->streamsListen());
  QCOMPARE(first.trail("title"), QStringList{"\"Hello\""});
  QVERIFY(first.errors.isEmpty());
  QCOMPARE(db->listenStreamCount(), quint64(0));
  // The library's fault once, the switch to polling once.
  QCOMPARE(streamLines.size(), 2);
  QVERIFY2(streamLines[0].contains(u"library cannot be used") && streamLines[0].contains(u"nothing.so is missing"),
           qPrintable(streamLines.join(u'\n')));
  QVERIFY2(streamLines[1].contains(u"poll over REST"), qPrintable(streamLines.join(u'\n')));
}

void ListenChannelLibraryTest::withTheLibraryStreamsListen() {
  cloud::setListenChannelLibraryPath(qEnvironmentVariable("VELMORA_LISTEN_LIBRARY_UNDER_TEST"));
  auto other = velmora::testing::ownerClient();
  // Without a usable emulator the test fails outright rather than passing vacuously.
  const QString problem = velmora::testing::emulatorProblem(*other);
  if (!problem.isEmpty()) QFAIL(qPrintable(problem));
  // The run prefix keeps this document apart from those of other runs.
  const QString doc = velmora::testing::uniqueRunPrefix() + QStringLiteral("app_settings/library");
  auto db = velmora::testing::ownerClient();
  DocumentRecorder document;
  QObject context;
  const auto s1 = db->listenDocument(doc, &context, document.onSnapshot(), document.onError());
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 1, kSoon);
  // The write goes through a second client, so the listener learns of it only over its stream.
  await(other->setDocument(doc, Value{{"n", 1}}));
  QTRY_COMPARE_WITH_TIMEOUT(document.snapshots.size(), 2, kSoon);

  // The stream first sees the document missing, then with n set to 1.
  QCOMPARE(document.trail("n"), (QStringList{"missing", "1"}));
  QVERIFY(db->streamsListen());
  // No REST requests at all show that nothing polled alongside the stream.
  QCOMPARE(db->httpRequestCount(), quint64(0));
  QCOMPARE(db->listenStreamCount(), quint64(1));
  QVERIFY2(streamLines.isEmpty(), qPrintable(streamLines.join(u'\n')));
  // The document is deleted at the end, leaving the emulator as it was.
  await(other->deleteDocument(doc));
}

QTEST_GUILESS_MAIN(ListenChannelLibraryTest)
#include "tst_listenchannellibrary.moc"
