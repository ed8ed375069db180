// The refusals on the production path: a server that shows a certificate of
// an authority the system does not trust, a certificate for another name, an
// expired certificate, or speaks TLS 1.0 only. Each case runs in a process of
// its own (name lookups are per process), whose hosts file names the public
// services at that server's address of the front: the sign-in ends in the
// sign-in screen's connection text, the database read is "unavailable", the
// ingest health test in its own text, nothing reaches the server (its access
// log stays empty), and the cause is logged once per request, at warning, on
// the kit's and the HTTP client's categories, without the password or key.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include "admin/telegramingestsettings.h"
#include "cloud/database.h"
#include "cloud/errors.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "core/awaittask.h"
#include "core/seededpasswords.h"
#include "core/signinrules.h"
#include "tlsfront.h"

namespace {

const QString kApiKey = QStringLiteral("demo-velmora-api-key");

QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type >= QtWarningMsg) g_warnings.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
}

// The child's part: the three requests, then what came of them on stdout.
int runProbe() {
  qInstallMessageHandler(recordWarning);
  cloud::AppOptions options;
  options.apiKey = kApiKey;
  options.appId = QStringLiteral("1:000000000000:web:velmorastudio");
  options.projectId = QStringLiteral("demo-velmora");
  auto app = velmora::testing::awaitTask(
      cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), options), 30000);
  if (!app.ok()) return 3;
  cloud::IdentityClient* identity = cloud::authService().identityFor(*app.value);
  cloud::DocumentDatabase* database = cloud::firestoreService().databaseFor(*app.value);
  QJsonObject result;

  const auto signIn = velmora::testing::awaitTask(
      identity->signInWithEmailAndPassword(QStringLiteral("admin@velmora.test"),
                                           velmora::testing::seededPassword(QStringLiteral("admin"))),
      60000);
  if (signIn.ok()) {
    result[QStringLiteral("signIn")] = QStringLiteral("signed in");
  } else if (const auto error = signIn.errorAs<cloud::CloudError>()) {
    result[QStringLiteral("signIn")] = velmora::describeAuthError(error->code());
  } else {
    result[QStringLiteral("signIn")] = velmora::signInConnectionFailureText();
  }

  const auto read = velmora::testing::awaitTask(database->getDocument(QStringLiteral("media/seed-movie-bagan")), 60000);
  const auto readError = read.errorAs<cloud::CloudError>();
  result[QStringLiteral("read")] = read.ok() ? QStringLiteral("read") : readError ? readError->code() : read.describe();

  const auto health =
      velmora::testing::awaitTask(velmora::checkIngestServerHealth(QStringLiteral("https://studio.velmora.test")), 60000);
  result[QStringLiteral("health")] = health.ok() && *health.value ? velmora::ingestServerReachableText()
                                                                   : velmora::ingestServerUnreachableText();
  result[QStringLiteral("warnings")] = QJsonArray::fromStringList(g_warnings);
  QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
  return 0;
}

}  // namespace

class TlsRefusalsTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    for (const QString& name : tlstest::kPublicNames) QCOMPARE(tlstest::nonLoopbackAnswer(name), QString());
    QVERIFY2(!velmora::testing::seededPassword(QStringLiteral("admin")).isEmpty(), "start the stack first");
    QVERIFY(!qEnvironmentVariable("VELMORA_TLS_WORK").isEmpty());
  }

  void refusedBeforeAnyRequest_data() {
    QTest::addColumn<QString>("server");   // the front's refusal log, logs/refusal-<server>.log
    QTest::addColumn<QString>("address");  // where that server listens
    QTest::addColumn<QString>("reason");   // what the transport's reason must say
    QTest::addRow("untrusted authority") << "untrusted" << "127.0.0.2"
                                         << "SSL handshake failed: The issuer certificate of a locally looked up certificate could not be found";
    QTest::addRow("wrong host name") << "wronghost" << "127.0.0.3" << "SSL handshake failed: The host name did not match any of the valid hosts for this certificate";
    QTest::addRow("expired certificate") << "expired" << "127.0.0.4" << "SSL handshake failed: The certificate has expired";
    QTest::addRow("TLS 1.0 only") << "tls10" << "127.0.0.5" << "SSL handshake failed: .*protocol version";
  }

  void refusedBeforeAnyRequest() {
    QFETCH(QString, server);
    QFETCH(QString, address);
    QFETCH(QString, reason);
    const QString hosts = qEnvironmentVariable("VELMORA_TLS_WORK") + QStringLiteral("/hosts-") + server;
    QFile file(hosts);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("127.0.0.1 localhost\n" + address + ' ' + tlstest::kPublicNames.join(u' ') + '\n').toUtf8());
    file.close();

    tlstest::FrontLog refusal(QStringLiteral("refusal-") + server);
    tlstest::FrontLog access(QStringLiteral("access"));
    tlstest::FrontLog plain(QStringLiteral("plain"));
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A mount namespace of its own for the child: its hosts file only.
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""), hosts,
                 QCoreApplication::applicationFilePath(), QStringLiteral("--probe")});
    QVERIFY(probe.waitForFinished(240000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonObject result = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QCOMPARE(result.value(QStringLiteral("signIn")).toString(),
             QStringLiteral("Cannot reach Firebase. Check your internet connection and try again."));
    QCOMPARE(result.value(QStringLiteral("read")).toString(), QStringLiteral("unavailable"));
    QCOMPARE(result.value(QStringLiteral("health")).toString(),
             QStringLiteral("Cannot reach this Telegram server. Check that it is running and its URL is current."));

    // Nothing was sent: no request reached the server, nor the front, nor a
    // plain-HTTP port.
    QCOMPARE(refusal.linesSinceMark(), QStringList());
    QCOMPARE(access.linesSinceMark(), QStringList());
    QCOMPARE(plain.linesSinceMark(), QStringList());

    // The cause, once per failed request, on each client's category.
    QStringList warnings;
    for (const QJsonValue& line : result.value(QStringLiteral("warnings")).toArray()) warnings.append(line.toString());
    const QString all = warnings.join(u'\n');
    const QRegularExpression cause(reason, QRegularExpression::CaseInsensitiveOption);
    for (const char* category : {"velmora.cloud.identity ", "velmora.cloud.firestore ", "velmora.http "}) {
      const QStringList lines = warnings.filter(QRegularExpression(QLatin1Char('^') + QLatin1String(category)));
      QVERIFY2(lines.size() == 1, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(category), all)));
      QVERIFY2(cause.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    }
    QVERIFY2(!all.contains(velmora::testing::seededPassword(QStringLiteral("admin"))), "a password in the log");
    QVERIFY2(!all.contains(kApiKey), qPrintable(all));
  }
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) return runProbe();
  TlsRefusalsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_tlsrefusals.moc"
