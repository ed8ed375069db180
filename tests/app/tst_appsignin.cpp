// The real application against the local stack: the seeded administrator
// signs in through the sign-in screen's own fields, reaches the console's
// sections, and the top bar's sign-out brings the sign-in screen back.

#include <QtCore/QDir>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "apptesting.h"
#include "core/seededpasswords.h"

using namespace velmora::apptest;

namespace {

// Waits on the sign-in screen, the console and sign-out use this 20 s limit.
constexpr int kSettleMs = 20000;
const QString kSignInTitle = QStringLiteral("Admin sign in");
// The console's section labels; the first one is expected inside the view right after sign-in.
const QStringList kSections = {
    QStringLiteral("Media"),       QStringLiteral("Ongoing Series"), QStringLiteral("Moderators"),
    QStringLiteral("Genre Order"), QStringLiteral("Ads"),            QStringLiteral("Notifications"),
    QStringLiteral("App Update"),  QStringLiteral("Users"),          QStringLiteral("Settings")};

// Only visibility is checked here, not whether each label lies inside the view's area.
bool showsAllSections(const QWidget* view) {
  const QStringList texts = visibleTexts(view);
  for (const QString& section : kSections) {
    if (!texts.contains(section)) return false;
  }
  return true;
}

// Looks the field up by object name among all descendants; a hidden field counts as absent.
QLineEdit* visibleField(const QWidget* view, const QString& name) {
  auto* field = view ? view->findChild<QLineEdit*>(name) : nullptr;
  return field && field->isVisible() ? field : nullptr;
}

}  // namespace

class AppSignInTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Only variables the caller left unset get these defaults, so a stack elsewhere is reached
  // through the caller's environment. The settings path points at a file this test never writes.
  void initTestCase() {
    // The stack's addresses; the defaults are where devstack/stack.sh puts it.
    const std::pair<const char*, const char*> defaults[] = {
        {"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"},
        {"FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080"},
        {"VELMORA_STUDIO_API_BASE_URL", "http://127.0.0.1:8787/api/studio"},
        {"VELMORA_CLOUD_PROJECT_ID", "demo-velmora"}};
    for (const auto& [name, value] : defaults) {
      if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
    }
    // No settings file of the caller's: the stack's environment decides.
    qputenv("VELMORA_SETTINGS_FILE", QDir::temp().filePath(QStringLiteral("velmora-appsignin-none.ini")).toLocal8Bit());
  }

  void seededAdministratorSignsInAndOut() {
    const QString password = velmora::testing::seededPassword(QStringLiteral("admin"));
    // A missing password fails the test rather than skipping it.
    if (password.isEmpty()) QFAIL("No seeded administrator password in devstack/.state/admin-password.");
    RunningApp app(allPlugins());
    QVERIFY(app.created());
    // The sign-in screen must be laid out inside the view before its fields are looked up.
    QTRY_VERIFY_WITH_TIMEOUT(shownInView(app.view(), kSignInTitle), kSettleMs);

    QLineEdit* email = visibleField(app.view(), QStringLiteral("admin-email"));
    QLineEdit* passwordField = visibleField(app.view(), QStringLiteral("admin-password"));
    QVERIFY(email && passwordField);
    QVERIFY(passwordField->echoMode() != QLineEdit::Normal);  // typed unseen
    QTest::keyClicks(email, QStringLiteral("admin@velmora.test"));
    QTest::keyClicks(passwordField, password);
    // Comparing the texts confirms that the key clicks reached the fields.
    QCOMPARE(email->text(), QStringLiteral("admin@velmora.test"));
    QCOMPARE(passwordField->text(), password);
    QAbstractButton* signIn = visibleButton(app.view(), QStringLiteral("Sign in"));
    QVERIFY(signIn && signIn->isEnabled());
    QTest::mouseClick(signIn, Qt::LeftButton);

    // Sign-in counts as done once every section label is visible; the top section must then also
    // lie inside the view.
    QTRY_VERIFY_WITH_TIMEOUT(showsAllSections(app.view()), kSettleMs);
    QTRY_VERIFY(shownInView(app.view(), kSections.first()));  // the console opens at its top
    QVERIFY(!visibleTexts(app.view()).contains(kSignInTitle));
    QVERIFY(!visibleField(app.view(), QStringLiteral("admin-password")));
    // The test fails if the rendering cannot be written.
    QVERIFY(!saveRendering(app.view(), QStringLiteral("appsignin-console")).isEmpty());

    QAbstractButton* signOut = visibleButton(app.view(), QStringLiteral("Sign out"));
    QVERIFY(signOut && signOut->isEnabled());
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(app.view()).contains(kSignInTitle), kSettleMs);
    QVERIFY(!showsAllSections(app.view()));
    // The new sign-in screen starts empty: nothing of the last session stays.
    QLineEdit* passwordAgain = visibleField(app.view(), QStringLiteral("admin-password"));
    QVERIFY(passwordAgain);
    QVERIFY(passwordAgain->text().isEmpty());
    // The title is already visible at this point; this wait also requires it to be laid out inside
    // the view before the picture is saved.
    QTRY_VERIFY_WITH_TIMEOUT(shownInView(app.view(), kSignInTitle), kSettleMs);
    QVERIFY(!saveRendering(app.view(), QStringLiteral("appsignin-signed-out")).isEmpty());
  }
};

// With QtWidgets included, QTEST_MAIN creates the QApplication the widgets need and runs each slot
// in order.
QTEST_MAIN(AppSignInTest)
#include "tst_appsignin.moc"
