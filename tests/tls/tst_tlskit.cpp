// The cloud kit on the production path: the public services' names over TLS
// (the local stack's front, run-in-front.sh), with the emulator variables
// unset. Sign-in, the renewal of the ID token, REST reads and writes, and a
// snapshot stream on the database's Listen channel (gRPC over HTTP/2, ALPN h2).

#include <QtCore/QUuid>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "core/seededpasswords.h"
#include "cloud_identity/taskoutcome.h"
#include "tlsfront.h"

namespace {

// What the kit wrote on its logging categories.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  g_messages.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
  if (g_previous) g_previous(type, context, text);
}

}  // namespace

class TlsKitTest final : public QObject {
  Q_OBJECT

  cloud::CloudApp* m_app = nullptr;
  cloud::IdentityClient* m_identity = nullptr;
  cloud::DocumentDatabase* m_database = nullptr;
  QString m_path;
  tlstest::FrontLog m_plain{QStringLiteral("plain")};

private Q_SLOTS:
  void initTestCase() {
    g_previous = qInstallMessageHandler(recordMessage);
    for (const QString& name : tlstest::kPublicNames) QCOMPARE(tlstest::nonLoopbackAnswer(name), QString());
    // The public services, as staff's machines select them.
    const cloud::Endpoints endpoints = cloud::currentEndpoints();
    QCOMPARE(endpoints.authEmulatorHost, QString());
    QCOMPARE(endpoints.firestoreEmulatorHost, QString());
    QCOMPARE(endpoints.firestoreStreams, QString());

    cloud::AppOptions options;
    options.apiKey = QStringLiteral("demo-velmora-api-key");
    options.appId = QStringLiteral("1:000000000000:web:velmorastudio");
    options.projectId = QStringLiteral("demo-velmora");
    m_app = testing::valueOf(cloud::coreService().initializeApp(QString::fromLatin1(cloud::kDefaultAppName), options));
    m_identity = cloud::authService().identityFor(m_app);
    m_database = cloud::firestoreService().databaseFor(m_app);
    QVERIFY(m_identity && m_database);
    QVERIFY2(!velmora::testing::seededPassword(QStringLiteral("admin")).isEmpty(), "start the stack first");
    m_path = QStringLiteral("tls_checks/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  }

  void signInAndRenewalOverTls() {
    tlstest::FrontLog access(QStringLiteral("access"));
    const cloud::UserPtr user = testing::valueOf(m_identity->signInWithEmailAndPassword(
        QStringLiteral("admin@velmora.test"), velmora::testing::seededPassword(QStringLiteral("admin"))));
    QVERIFY(user);
    QCOMPARE(user->email().value_or(QString()), QStringLiteral("admin@velmora.test"));
    const QString first = testing::valueOf(user->getIdToken(false));
    const QString renewed = testing::valueOf(user->getIdToken(true));
    QVERIFY(!first.isEmpty() && !renewed.isEmpty());
    // Both went to the public names over TLS and HTTP/2 (nginx speaks HTTP/2
    // only where ALPN chose h2).
    QTRY_COMPARE(access.matching(QStringLiteral(
                     "identitytoolkit\\.googleapis\\.com \"POST /v1/accounts:signInWithPassword HTTP/2\\.0\" 200 TLSv1\\.[23]$"))
                     .size(),
                 1);
    QTRY_COMPARE(
        access.matching(QStringLiteral("securetoken\\.googleapis\\.com \"POST /v1/token HTTP/2\\.0\" 200 TLSv1\\.[23]$")).size(),
        1);
  }

  void restWritesAndReadsOverTls() {
    tlstest::FrontLog access(QStringLiteral("access"));
    testing::valueOf(m_database->setDocument(m_path, cloud::Value{{"title", "over TLS"}, {"n", 1}}));
    const cloud::DocumentSnapshot read = testing::valueOf(m_database->getDocument(m_path));
    QVERIFY(read.exists);
    QCOMPARE(read.data.value("title", std::string()), std::string("over TLS"));
    // A write is a commit of the database.
    QTRY_COMPARE(access.matching(QStringLiteral("firestore\\.googleapis\\.com \"POST /v1/projects/demo-velmora/databases/"
                                                "\\(default\\)/documents:commit HTTP/2\\.0\" 200 TLSv1\\.[23]$"))
                     .size(),
                 1);
    QTRY_COMPARE(access.matching(QStringLiteral("firestore\\.googleapis\\.com \"POST /v1/projects/demo-velmora/databases/"
                                                "\\(default\\)/documents:batchGet HTTP/2\\.0\" 200 TLSv1\\.[23]$"))
                     .size(),
                 1);
  }

  // A document stream: its first snapshot and a change arrive over the Listen
  // channel through the front, with no REST read in between (the client
  // would poll over REST only if the channel failed, and says so).
  void snapshotStreamOnListenOverTls() {
    g_messages.clear();
    QStringList titles;
    QStringList errors;
    QObject context;
    const auto stream = m_database->listenDocument(
        m_path, &context,
        [&](const cloud::DocumentSnapshot& snapshot) {
          titles.append(QString::fromStdString(snapshot.data.value("title", std::string("(none)"))));
        },
        [&](const cloud::CloudError& error) { errors.append(error.code() + u' ' + error.message()); });
    QTRY_COMPARE_WITH_TIMEOUT(titles, QStringList{QStringLiteral("over TLS")}, 60000);

    tlstest::FrontLog access(QStringLiteral("access"));
    testing::valueOf(m_database->setDocument(m_path, cloud::Value{{"title", "changed over TLS"}, {"n", 2}}));
    QTRY_COMPARE_WITH_TIMEOUT(titles, (QStringList{QStringLiteral("over TLS"), QStringLiteral("changed over TLS")}),
                              20000);
    QCOMPARE(errors, QStringList());
    const QStringList firestore = access.matching(
        QStringLiteral("firestore\\.googleapis\\.com \"(GET /v1/|POST /v1/.*:(runQuery|batchGet|listen))"));
    QVERIFY2(firestore.isEmpty(), qPrintable(firestore.join(u'\n')));
    const QStringList polling = g_messages.filter(QStringLiteral("poll over REST"));
    QVERIFY2(polling.isEmpty(), qPrintable(polling.join(u'\n')));
  }

  void cleanupTestCase() {
    if (m_database && m_identity && m_identity->currentUser()) {
      testing::valueOf(m_database->deleteDocument(m_path));
      testing::valueOf(m_identity->signOut());
    }
    qInstallMessageHandler(g_previous);
    // Nothing went in plain HTTP to the loopback ports a client could fall back to.
    const QStringList plain = m_plain.linesSinceMark();
    QVERIFY2(plain.isEmpty(), qPrintable(plain.join(u'\n')));
  }
};

QTEST_GUILESS_MAIN(TlsKitTest)
#include "tst_tlskit.moc"
