// The Listen channel against a Listen server of the test's own in this
// process (grpc++ with the database's service stub): an idle stream under
// gRPC's default ping policy (time scaled down) keeps its connection; a
// server whose certificate is not trusted, and a port where nothing
// listens, are each logged once, as what they are, with gRPC's own text and
// never the token.

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <grpc/grpc.h>

#include "firestorelistenchannel.h"
#include "grpclistenserver.h"
#include "listenchanneltesting.h"

using velmora::testing::ChannelEvents;
using velmora::testing::GrpcListenServer;
using velmora::testing::ListenWarnings;

namespace {

constexpr int kSoon = 10000;
const QString kToken = QStringLiteral("secret-listen-token-8c1f");

}  // namespace

class ListenChannelTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void init();
  void cleanup();
  void idleStreamKeepsItsConnectionUnderTheDefaultPingPolicy();
  void untrustedCertificateIsLoggedOnceAsSuch();
  void unreachablePeerIsLoggedOnceWithGrpcsText();

private:
  std::unique_ptr<ListenWarnings> m_warnings;
  QTemporaryDir m_folder;
};

void ListenChannelTest::init() { m_warnings = std::make_unique<ListenWarnings>(); }

void ListenChannelTest::cleanup() { m_warnings.reset(); }

void ListenChannelTest::idleStreamKeepsItsConnectionUnderTheDefaultPingPolicy() {
  // gRPC's default server policy: pings without data from the server no
  // closer than 5 minutes, more than two strikes end the connection
  // ("too_many_pings"). Time runs `scale` times faster for server and
  // client alike. Over ten such minutes the stream stays idle but for one
  // target given up after two and a half: the client's own write, which the
  // server does not answer, lets gRPC's client ping again, while only what
  // the server sends would clear its strikes.
  const int scale = 100;
  GrpcListenServer::Options options;
  options.arguments = {{GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 300000 / scale}};
  GrpcListenServer server(options);
  QVERIFY(server.port() > 0);
  ChannelEvents events;
  auto channel = velmora::testing::channelTo(QStringLiteral("127.0.0.1:%1").arg(server.port()), events, kToken);
  channel->setKeepAlive(cloud::FirestoreListenChannel::kKeepAliveTime / scale,
                        cloud::FirestoreListenChannel::kKeepAliveTimeout / scale);
  channel->listenDocument(QStringLiteral("dsettings/idle"), QStringLiteral("settings/idle"));
  channel->listenDocument(QStringLiteral("dsettings/left"), QStringLiteral("settings/left"));
  QTRY_COMPARE_WITH_TIMEOUT(events.documents, 2, kSoon);

  QTest::qWait(150000 / scale);
  channel->unlisten(QStringLiteral("dsettings/left"));
  QTest::qWait(450000 / scale);
  QCOMPARE(server.callsEnded(), 0);
  QCOMPARE(server.callsBegun(), 1);
  QCOMPARE(channel->counters().streamsOpened, quint64(1));
  QVERIFY2(channel->counters().reopenCauses.empty(), qPrintable(m_warnings->all().join(u'\n')));
  QCOMPARE(events.channelFailures, 0);
  QVERIFY2(m_warnings->all().isEmpty(), qPrintable(m_warnings->all().join(u'\n')));
}

void ListenChannelTest::untrustedCertificateIsLoggedOnceAsSuch() {
  QVERIFY(m_folder.isValid());
  const velmora::testing::TestCertificates made = velmora::testing::makeTestCertificates(m_folder.path(), "private");
  if (!made.problem.isEmpty()) QFAIL(qPrintable(made.problem));
  GrpcListenServer::Options options;
  options.certificatePem = made.serverPem.toStdString();
  options.keyPem = made.serverKeyPem.toStdString();
  GrpcListenServer server(options);
  QVERIFY(server.port() > 0);
  ChannelEvents events;
  // TLS to the server under its certificate's name; its authority is no
  // root of this system.
  auto channel = velmora::testing::channelTo(QStringLiteral("https://localhost:%1").arg(server.port()), events, kToken);
  channel->listenDocument(QStringLiteral("dsettings/tls"), QStringLiteral("settings/tls"));
  QTRY_VERIFY_WITH_TIMEOUT(channel->counters().streamsOpened >= 3, 3 * kSoon);

  QCOMPARE(events.unusable, 1);
  QCOMPARE(events.documents, 0);
  QCOMPARE(server.callsBegun(), 0);
  const QStringList logged = m_warnings->all().filter(u"Listen channel at localhost:");
  QCOMPARE(logged.size(), 1);
  QVERIFY2(logged[0].contains(u"certificate is not trusted"), qPrintable(logged[0]));
  QVERIFY2(!m_warnings->all().join(u'\n').contains(kToken), qPrintable(m_warnings->all().join(u'\n')));
}

void ListenChannelTest::unreachablePeerIsLoggedOnceWithGrpcsText() {
  quint16 port = 0;
  {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  }
  ChannelEvents events;
  auto channel = velmora::testing::channelTo(QStringLiteral("127.0.0.1:%1").arg(port), events, kToken);
  channel->listenDocument(QStringLiteral("dsettings/gone"), QStringLiteral("settings/gone"));
  QTRY_VERIFY_WITH_TIMEOUT(channel->counters().streamsOpened >= 3, 3 * kSoon);

  QCOMPARE(events.unusable, 1);
  const QStringList logged = m_warnings->all().filter(u"Listen channel at 127.0.0.1:");
  QCOMPARE(logged.size(), 1);
  // gRPC's own reason, not a guess of ours; nothing of TLS.
  QVERIFY2(logged[0].contains(u"failed (code 14)") && !logged[0].contains(u"TLS"), qPrintable(logged[0]));
  QVERIFY2(!logged[0].contains(kToken), qPrintable(logged[0]));
}

QTEST_GUILESS_MAIN(ListenChannelTest)
#include "tst_listenchannel.moc"
