// The real application library's first screen as the engine runs it, by which
// cloud plugins the host registered and which options the settings hold.
// Each row runs in a child process of its own (this program, started again
// with the row's name): the application library and the cloud kit keep their
// state for the life of the process.

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include "apptesting.h"

using namespace velmora::apptest;

namespace {

const QString kConfigNeeded = QStringLiteral("Config needed");
const QString kFirestoreReady = QStringLiteral("Firestore ready");
const QString kNotReadyCard =
    QStringLiteral("Firebase is not ready on this build. Rebuild after Firebase configuration is written.");
const QString kSetupNotice = QStringLiteral("Configure Firebase before signing in to Studio.");
const QString kSignInTitle = QStringLiteral("Admin sign in");
const QString kSignOut = QStringLiteral("Sign out");

constexpr char kChildVariable[] = "VELMORA_APPSTARTUP_CHILD";

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

// Runs this program again on `testFunction:row` only and answers its output
// when it failed (empty when it passed).
QString runInChild(const char* testFunction) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("%1:%2").arg(QLatin1String(testFunction), QLatin1String(QTest::currentDataTag()))});
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    return QStringLiteral("the child did not finish in 120 s:\n") + QString::fromLocal8Bit(child.readAll());
  }
  const QString output = QString::fromLocal8Bit(child.readAll());
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return output;
  const QString passed = QStringLiteral("PASS   : AppStartupTest::%1(%2)")
                             .arg(QLatin1String(testFunction), QLatin1String(QTest::currentDataTag()));
  if (!output.contains(passed)) return QStringLiteral("the child did not run the case:\n") + output;
  return {};
}

}  // namespace

class AppStartupTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void firstScreen_data() {
    QTest::addColumn<bool>("coreRegistered");
    QTest::addColumn<QString>("apiKeyVariable");  // null: left unset
    QTest::addColumn<QByteArray>("settingsFile");  // empty: no file
    QTest::addColumn<bool>("cloudReady");
    QTest::addRow("core plugin not registered") << false << QString() << QByteArray() << false;
    QTest::addRow("empty API key in the environment") << true << QStringLiteral("") << QByteArray() << false;
    QTest::addRow("blank API key in the environment") << true << QStringLiteral("   ") << QByteArray() << false;
    QTest::addRow("empty project id in the settings file")
        << true << QString() << QByteArray("[cloud]\nprojectId=\n") << false;
    QTest::addRow("empty studio back-end URL in the settings file")
        << true << QString() << QByteArray("[studio]\napiBaseUrl=\n") << false;
    QTest::addRow("all plugins, built-in options") << true << QString() << QByteArray() << true;
    QTest::addRow("all plugins, options from the settings file")
        << true << QString() << QByteArray("[cloud]\napiKey=other-key\nprojectId=demo-velmora\n") << true;
  }

  void firstScreen() {
    if (!inChild()) {
      const QString failure = runInChild("firstScreen");
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
      return;
    }
    QFETCH(bool, coreRegistered);
    QFETCH(QString, apiKeyVariable);
    QFETCH(QByteArray, settingsFile);
    QFETCH(bool, cloudReady);

    // Only the row's options count: no settings file but the row's, no
    // options from the caller's environment.
    for (const char* name : {"VELMORA_CLOUD_API_KEY", "VELMORA_CLOUD_APP_ID", "VELMORA_CLOUD_PROJECT_ID",
                             "VELMORA_CLOUD_MESSAGING_SENDER_ID", "VELMORA_CLOUD_AUTH_DOMAIN",
                             "VELMORA_CLOUD_STORAGE_BUCKET", "VELMORA_STUDIO_API_BASE_URL"})
      qunsetenv(name);
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("velmora.ini"));
    if (!settingsFile.isEmpty()) {
      QFile file(settingsPath);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(settingsFile);
    }
    qputenv("VELMORA_SETTINGS_FILE", settingsPath.toLocal8Bit());
    if (!apiKeyVariable.isNull()) qputenv("VELMORA_CLOUD_API_KEY", apiKeyVariable.toUtf8());

    RunningApp app(coreRegistered ? allPlugins() : pluginsWithout("FirebaseCorePluginCApi"));
    QVERIFY(app.created());
    // The window is shown on the application's first frame.
    QTRY_VERIFY_WITH_TIMEOUT(shownInView(app.view(), kConfigNeeded) || shownInView(app.view(), kFirestoreReady),
                             20000);
    // The first screen below the top bar is laid out before it is looked at.
    QTRY_VERIFY2_WITH_TIMEOUT(shownInView(app.view(), cloudReady ? kSignInTitle : kSetupNotice),
                              qPrintable(visibleTexts(app.view()).join(QStringLiteral(" | "))), 20000);
    const QStringList texts = visibleTexts(app.view());
    const QString shown = QStringLiteral("shown: ") + texts.join(QStringLiteral(" | "));
    QVERIFY2(!saveRendering(app.view(), QStringLiteral("appstartup-") + QString::fromLatin1(QTest::currentDataTag())
                                                                            .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                            .remove(QLatin1Char(',')))
                  .isEmpty(),
             "no rendering");

    QCOMPARE(texts.contains(kFirestoreReady), cloudReady);
    QCOMPARE(texts.contains(kConfigNeeded), !cloudReady);
    QVERIFY2(texts.contains(kNotReadyCard) == !cloudReady, qPrintable(shown));
    QVERIFY2(texts.contains(kSetupNotice) == !cloudReady, qPrintable(shown));
    QVERIFY2((visibleButton(app.view(), kSignOut) != nullptr) == cloudReady, qPrintable(shown));
    QVERIFY2(texts.contains(kSignInTitle) == cloudReady, qPrintable(shown));
    // The sign-in fields are there only with the sign-in screen.
    QWidget* email = app.view()->findChild<QWidget*>(QStringLiteral("admin-email"));
    QCOMPARE(email && email->isVisible(), cloudReady);
  }
};

QTEST_MAIN(AppStartupTest)
#include "tst_appstartup.moc"
