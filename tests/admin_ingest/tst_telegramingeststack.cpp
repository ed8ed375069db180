// The ingest settings against the local stack: the stand-in's /health, the
// Firestore emulator's rules for app_settings/telegram.

#include <QtTest/QtTest>

#include "admin_sections/stackaccounts.h"
#include "cloudservices.h"
#include "core/awaittask.h"
#include "settings.h"
#include "telegramingestsettings.h"

using namespace velmora;
using namespace velmora::testing;
using namespace testing_admin;

// Runs against the started local stack; the seeded-password check in initTestCase stops every test
// early, with a hint, when the stack is down.
class TelegramIngestStackTest final : public QObject {
  Q_OBJECT

private:
  // Identity and database clients shared by every test; tests switch accounts by signing another
  // seeded account in on the same identity client.
  StackClients m_clients;
  QString standInOrigin() const {
    const QUrl base(settings().studioApiBaseUrl);
    return QStringLiteral("http://%1:%2").arg(base.host()).arg(base.port(80));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(!seededPassword(QStringLiteral("admin")).isEmpty(),
             "no seeded password: start the local stack (devstack/stack.sh start) and eval its env");
    m_clients = stackClients();
    QVERIFY(m_clients.identity && m_clients.database);
  }

  void standInAnswersTheHealthCheck() {
    QVERIFY(awaitResult(checkIngestServerHealth(standInOrigin())));
    // Trailing slashes after the origin are expected to reach the same health endpoint and pass.
    QVERIFY(awaitResult(checkIngestServerHealth(standInOrigin() + QStringLiteral("///"))));
    // The studio API itself is no ingest server.
    QVERIFY(!awaitResult(checkIngestServerHealth(standInOrigin() + QStringLiteral("/api/studio"))));
  }

  void onlyAdministratorsReadTheSettings() {
    QVERIFY(signInSeeded(m_clients.identity, QStringLiteral("moderator")));
    // A moderator is refused both the read and a merged write, each with the permission-denied
    // code.
    auto refused = awaitTask(m_clients.database->getDocument(QString::fromLatin1(kTelegramSettingsPath)));
    QVERIFY2(refused.failedWith<cloud::CloudError>(), qPrintable(refused.describe()));
    QCOMPARE(refused.errorAs<cloud::CloudError>()->code(), QStringLiteral("permission-denied"));
    auto write = awaitTask(m_clients.database->setDocument(
        QString::fromLatin1(kTelegramSettingsPath), Value{{"botToken", "x"}}, cloud::SetOptions{true}));
    QCOMPARE(write.errorAs<cloud::CloudError>()->code(), QStringLiteral("permission-denied"));

    // An account with no role is refused the read too; only the administrator's read succeeds.
    QVERIFY(signInSeeded(m_clients.identity, QStringLiteral("norole")));
    auto stranger = awaitTask(m_clients.database->getDocument(QString::fromLatin1(kTelegramSettingsPath)));
    QCOMPARE(stranger.errorAs<cloud::CloudError>()->code(), QStringLiteral("permission-denied"));

    QVERIFY(signInSeeded(m_clients.identity, QStringLiteral("admin")));
    auto read = awaitTask(m_clients.database->getDocument(QString::fromLatin1(kTelegramSettingsPath)));
    QVERIFY2(read.ok(), qPrintable(read.describe()));
  }

  void aSaveStoresAnIntegerApiIdAndKeepsTheOlderTokenName() {
    QVERIFY(signInSeeded(m_clients.identity, QStringLiteral("admin")));
    const QString path = QString::fromLatin1(kTelegramSettingsPath);
    const cloud::DocumentSnapshot before = awaitResult(m_clients.database->getDocument(path));
    // Merges a token under the older field name first, so the save below must leave that field in
    // place.
    awaitResult(m_clients.database->setDocument(path, Value{{"telegramBotToken", "9:OLD"}}, cloud::SetOptions{true}));
    TelegramSettingsTexts texts = telegramSettingsFormTexts(before.data);
    // Surrounding spaces in the API id are expected to be trimmed and the text stored as the
    // integer 42; the save is a merge, so fields it does not write survive.
    texts.apiId = QStringLiteral(" 42 ");
    awaitResult(m_clients.database->setDocument(path, telegramSettingsFields(texts, QStringLiteral("admin@velmora.test")),
                                                cloud::SetOptions{true}));
    const cloud::DocumentSnapshot after = awaitResult(m_clients.database->getDocument(path));
    QCOMPARE(after.data.at("apiId").get<qint64>(), qint64(42));
    QCOMPARE(after.data.at("telegramBotToken").get<std::string>(), std::string("9:OLD"));
    QVERIFY(cloud::isTimestamp(after.data.at("updatedAt")));
    QCOMPARE(after.data.at("updatedBy").get<std::string>(), std::string("admin@velmora.test"));
    // Put the seeded document back as it was.
    awaitResult(m_clients.database->setDocument(path, before.data));
  }
};

// Runs without a GUI application, since only network clients are used.
QTEST_GUILESS_MAIN(TelegramIngestStackTest)
#include "tst_telegramingeststack.moc"
