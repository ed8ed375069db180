// The Listen channel as production resolves and trusts, in a mount and
// network namespace of the test's own (run-in-namespace.sh): a host name
// that the hosts file answers is resolved without asking DNS (a DNS server
// of the test's own on this namespace's port 53 counts what it is asked);
// REST and Listen trust the same roots, with one authority present only as
// its hash link and another only as a *.pem file; and a TLS peer that does
// not agree to HTTP/2 is logged as such.

#include <sys/mount.h>

#include <QtCore/QProcess>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>

#include "firestorelistenchannel.h"
#include "grpclistenserver.h"
#include "listenchanneltesting.h"

using velmora::testing::ChannelEvents;
using velmora::testing::GrpcListenServer;
using velmora::testing::ListenWarnings;
using velmora::testing::TestCertificates;

namespace {

constexpr int kSoon = 10000;

bool writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool bindOver(const QString& source, const char* target) {
  return ::mount(QFile::encodeName(source).constData(), target, nullptr, MS_BIND, nullptr) == 0;
}

QString subjectHash(const QString& certificatePath) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"), QStringLiteral("-in"),
                 certificatePath});
  openssl.waitForFinished(30000);
  return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
}

}  // namespace

class ListenNamespaceTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void nameFromTheHostsFileAsksNoDns();
  void restAndListenTrustTheSameRoots();
  void tlsPeerWithoutHttp2IsLoggedAsSuch();

private:
  QTemporaryDir m_folder;
  TestCertificates m_linked;  // its authority present only as a hash link
  TestCertificates m_filed;   // its authority present only as a *.pem file
  std::unique_ptr<ListenWarnings> m_warnings;
};

void ListenNamespaceTest::initTestCase() {
  QVERIFY(m_folder.isValid());
  m_linked = velmora::testing::makeTestCertificates(m_folder.path(), QStringLiteral("linked"));
  if (!m_linked.problem.isEmpty()) QFAIL(qPrintable(m_linked.problem));
  m_filed = velmora::testing::makeTestCertificates(m_folder.path(), QStringLiteral("filed"));
  if (!m_filed.problem.isEmpty()) QFAIL(qPrintable(m_filed.problem));

  const QDir folder(m_folder.path());
  QVERIFY(folder.mkpath(QStringLiteral("certs")));
  const QString hash = subjectHash(folder.filePath(QStringLiteral("linked-ca.pem")));
  QCOMPARE(hash.size(), 8);
  QVERIFY(writeFile(folder.filePath(QStringLiteral("certs/") + hash + QStringLiteral(".0")),
                    m_linked.authorityPem.toLatin1()));
  QVERIFY(writeFile(folder.filePath(QStringLiteral("certs/velmora-filed.pem")), m_filed.authorityPem.toLatin1()));
  QVERIFY(writeFile(folder.filePath(QStringLiteral("hosts")),
                    "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 listen.velmora.test\n"));
  QVERIFY(writeFile(folder.filePath(QStringLiteral("resolv.conf")), "nameserver 127.0.0.1\noptions timeout:3\n"));
  QVERIFY2(bindOver(folder.filePath(QStringLiteral("certs")), "/etc/ssl/certs"), strerror(errno));
  QVERIFY2(bindOver(folder.filePath(QStringLiteral("hosts")), "/etc/hosts"), strerror(errno));
  QVERIFY2(bindOver(folder.filePath(QStringLiteral("resolv.conf")), "/etc/resolv.conf"), strerror(errno));
}

void ListenNamespaceTest::init() { m_warnings = std::make_unique<ListenWarnings>(); }

void ListenNamespaceTest::cleanup() { m_warnings.reset(); }

void ListenNamespaceTest::nameFromTheHostsFileAsksNoDns() {
  // A DNS server that never answers: c-ares would wait for it (3 s a query).
  QUdpSocket dns;
  QVERIFY2(dns.bind(QHostAddress::LocalHost, 53), qPrintable(dns.errorString()));
  int questions = 0;
  connect(&dns, &QUdpSocket::readyRead, this, [&dns, &questions] {
    while (dns.hasPendingDatagrams()) {
      dns.receiveDatagram();
      ++questions;
    }
  });
  GrpcListenServer server({});
  QVERIFY(server.port() > 0);
  ChannelEvents events;
  auto channel = velmora::testing::channelTo(QStringLiteral("listen.velmora.test:%1").arg(server.port()), events);
  channel->listenDocument(QStringLiteral("dsettings/hosts"), QStringLiteral("settings/hosts"));
  QTRY_COMPARE_WITH_TIMEOUT(events.documents, 1, kSoon);
  QCOMPARE(events.unusable, 0);
  QCOMPARE(questions, 0);
}

void ListenNamespaceTest::restAndListenTrustTheSameRoots() {
  struct Row {
    const char* name;
    const TestCertificates* certificates;
    bool trusted;
  };
  for (const Row& row : {Row{"hash link only", &m_linked, true}, Row{"*.pem only", &m_filed, false}}) {
    GrpcListenServer::Options options;
    options.certificatePem = row.certificates->serverPem.toStdString();
    options.keyPem = row.certificates->serverKeyPem.toStdString();
    GrpcListenServer server(options);
    QVERIFY(server.port() > 0);
    const QString host = QStringLiteral("localhost:%1").arg(server.port());

    // REST: Qt's request, as the kit makes it; only its TLS handshake matters.
    QNetworkAccessManager network;
    bool sslErrors = false;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(QStringLiteral("https://") + host + u'/'))));
    connect(reply.get(), &QNetworkReply::sslErrors, this, [&sslErrors] { sslErrors = true; });
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kSoon);
    QVERIFY2(sslErrors != row.trusted, row.name);

    // Listen.
    ChannelEvents events;
    auto channel = velmora::testing::channelTo(QStringLiteral("https://") + host, events);
    channel->listenDocument(QStringLiteral("dsettings/trust"), QStringLiteral("settings/trust"));
    if (row.trusted) {
      QTRY_VERIFY2_WITH_TIMEOUT(events.documents == 1, qPrintable(m_warnings->all().join(u'\n')), kSoon);
      QCOMPARE(events.unusable, 0);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(events.unusable, 1, kSoon);
      QCOMPARE(events.documents, 0);
      QVERIFY2(m_warnings->all().filter(u"certificate is not trusted").size() == 1,
               qPrintable(m_warnings->all().join(u'\n')));
    }
  }
}

void ListenNamespaceTest::tlsPeerWithoutHttp2IsLoggedAsSuch() {
  // TLS under a trusted certificate, and no HTTP/2: the server agrees to no
  // protocol the client offers (ALPN).
  QSslServer server;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(m_linked.serverPem.toLatin1()));
  tls.setPrivateKey(QSslKey(m_linked.serverKeyPem.toLatin1(), QSsl::Ec));
  server.setSslConfiguration(tls);
  QVERIFY(server.listen(QHostAddress::LocalHost));
  ChannelEvents events;
  auto channel = velmora::testing::channelTo(QStringLiteral("https://localhost:%1").arg(server.serverPort()), events);
  channel->listenDocument(QStringLiteral("dsettings/alpn"), QStringLiteral("settings/alpn"));
  QTRY_VERIFY_WITH_TIMEOUT(channel->counters().streamsOpened >= 3, 3 * kSoon);

  QCOMPARE(events.unusable, 1);
  const QStringList logged = m_warnings->all().filter(u"Listen channel at localhost:");
  QVERIFY2(logged.size() == 1, qPrintable(m_warnings->all().join(u'\n')));
  QVERIFY2(logged[0].contains(u"did not agree to HTTP/2 (ALPN)"), qPrintable(logged[0]));
}

QTEST_GUILESS_MAIN(ListenNamespaceTest)
#include "tst_listennamespace.moc"
