// What the identity service does not do on demand: an error on the stream of
// ID-token changes, refusals with chosen codes, a request that is still
// running when the screen goes away. A scripted identity client stands in.

#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolButton>

#include "accessproblemcard.h"
#include "focusring.h"
#include "keyboardhabits.h"
#include "studioadminapp.h"
#include "adminsigninscreen.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "sessiongate.h"
#include "staffsessionscope.h"

using namespace velmora;

namespace {

class ScriptedUser final : public cloud::User {
public:
  explicit ScriptedUser(QString uid = QStringLiteral("scripted-uid"), QString email = QStringLiteral("staff@velmora.test"))
      : m_uid(std::move(uid)), m_email(std::move(email)) {}
  QString uid() const override { return m_uid; }
  std::optional<QString> email() const override { return m_email; }
  bool emailVerified() const override { return false; }
  QCoro::Task<QString> getIdToken(bool) override { co_return QStringLiteral("token"); }
  QCoro::Task<cloud::IdTokenResult> getIdTokenResult(bool) override { co_return cloud::IdTokenResult{}; }

private:
  QString m_uid;
  QString m_email;
};

class ScriptedIdentity final : public QObject, public cloud::IdentityClient {
  Q_OBJECT

public:
  // What the next request does: fail with a cloud error code, fail with a
  // plain error ("!"), or succeed (empty). `hold` keeps it running until release().
  QString outcome;
  bool hold = false;
  int requests = 0;
  std::function<void(cloud::UserPtr)> onEvent;
  std::function<void(const cloud::CloudError&)> onError;

  cloud::UserPtr currentUser() const override { return nullptr; }

  QCoro::Task<cloud::UserPtr> signInWithEmailAndPassword(const QString&, const QString&) override {
    co_await respond();
    co_return std::make_shared<ScriptedUser>();
  }
  QCoro::Task<void> sendPasswordResetEmail(const QString&) override { co_await respond(); }
  QCoro::Task<void> signOut() override { co_return; }

  cloud::SubscriptionPtr idTokenChanges(QObject*, std::function<void(cloud::UserPtr)> event,
                                        std::function<void(const cloud::CloudError&)> error) override {
    onEvent = std::move(event);
    onError = std::move(error);
    return std::make_unique<cloud::Subscription>();
  }

  void release() { Q_EMIT released(); }

Q_SIGNALS:
  void released();

private:
  QCoro::Task<void> respond() {
    ++requests;
    const QString planned = outcome;
    if (hold) co_await qCoro(this, &ScriptedIdentity::released);
    if (planned == QLatin1String("!")) throw std::runtime_error("socket closed");
    if (!planned.isEmpty()) throw cloud::CloudError(QStringLiteral("firebase_auth"), planned, QStringLiteral("refused"));
  }
};

// Typed key by key through the window, to whatever has its focus.
void typeThrough(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

void fill(AdminSignInScreen& screen, const QString& email, const QString& password) {
  screen.findChild<QLineEdit*>("admin-email")->setText(email);
  screen.findChild<QLineEdit*>("admin-password")->setText(password);
}

}  // namespace

class SessionGateFaultsTest : public QObject {
  Q_OBJECT

  ScriptedIdentity m_identity;

private Q_SLOTS:
  void init() {
    m_identity.outcome.clear();
    m_identity.hold = false;
    m_identity.requests = 0;
    setCloudServices(&m_identity, nullptr);
  }
  void cleanupTestCase() { setCloudServices(nullptr, nullptr); }

  // An error on the stream shows the session card with "Sign out" only; the
  // next event decides afresh.
  void streamError() {
    SessionGate gate([](QWidget*) { return new QWidget; });
    QVERIFY(qobject_cast<AdminSignInScreen*>(gate.currentScreen()));
    QVERIFY(m_identity.onError);
    m_identity.onError(cloud::CloudError("firebase_auth", "network-request-failed", "offline"));
    auto* card = qobject_cast<AccessProblemCard*>(gate.currentScreen());
    QVERIFY(card);
    QCOMPARE(card->message(), QStringLiteral("Unable to check your session. Check your connection and sign in again."));
    QVERIFY(!card->hasRetry());
    QVERIFY(!card->findChild<QPushButton*>("retry-access-check"));
    QVERIFY(card->findChild<QPushButton*>("sign-out"));

    m_identity.onEvent(nullptr);
    QVERIFY(qobject_cast<AdminSignInScreen*>(gate.currentScreen()));
  }

  // Repeated decisions with nobody signed in keep the sign-in screen and what
  // was typed into it.
  void signInScreenSurvivesRebuilds() {
    SessionGate gate([](QWidget*) { return new QWidget; });
    auto* screen = qobject_cast<AdminSignInScreen*>(gate.currentScreen());
    QVERIFY(screen);
    fill(*screen, "staff@velmora.test", "half-typed");
    gate.rebuild();
    m_identity.onEvent(nullptr);
    QCOMPARE(gate.currentScreen(), screen);
    QCOMPARE(screen->findChild<QLineEdit*>("admin-password")->text(), QStringLiteral("half-typed"));
  }

  // Step by step outcomes of a submission that reached the identity client.
  void submissionOutcomes_data() {
    QTest::addColumn<bool>("resetMode");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("passwordAfter");

    const QString notice = QStringLiteral(
        "If an account exists for this email, a password reset link has been sent. Check your inbox and spam folder, "
        "then return here to sign in.");
    QTest::addRow("reset sent") << true << "" << notice << false << "typed";
    QTest::addRow("reset, unknown account") << true << "user-not-found" << notice << false << "typed";
    QTest::addRow("reset, too many requests")
        << true << "too-many-requests" << "Too many attempts. Please wait a few minutes and try again." << true
        << "typed";
    QTest::addRow("reset, not a cloud error")
        << true << "!" << "Unable to complete the request. Check your connection and try again." << true << "typed";
    QTest::addRow("sign-in refused, user not found")
        << false << "user-not-found" << "Email or password is incorrect. You can use the reset email option below."
        << true << "typed";
    QTest::addRow("sign-in, account disabled")
        << false << "user-disabled" << "This account is disabled. Contact the project owner." << true << "typed";
    QTest::addRow("sign-in, not a cloud error")
        << false << "!" << "Unable to complete the request. Check your connection and try again." << true << "typed";
    QTest::addRow("sign-in succeeded, screen still shown") << false << "" << "" << false << "";
  }
  void submissionOutcomes() {
    QFETCH(bool, resetMode);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    QFETCH(bool, isError);
    QFETCH(QString, passwordAfter);

    m_identity.outcome = outcome;
    AdminSignInScreen screen;
    fill(screen, " staff@velmora.test ", "typed");
    QCoro::waitFor(screen.submitSignIn(resetMode));
    QCOMPARE(m_identity.requests, 1);
    QCOMPARE(screen.message().value_or(QString()), message);
    QCOMPARE(screen.messageIsError(), isError);
    QCOMPARE(screen.findChild<QLineEdit*>("admin-password")->text(), passwordAfter);
    QCOMPARE(screen.findChild<QLineEdit*>("admin-email")->text(), QStringLiteral(" staff@velmora.test "));
    QVERIFY(!screen.isBusy());
    QCOMPARE(screen.findChild<QPushButton*>("sign-in")->text(), QStringLiteral("Sign in"));
  }

  // After a refusal the focus is on the field to correct, its text selected
  // so that typing replaces it; from there Tab goes through every control of
  // the form, the show-password toggle included, and nothing else in between.
  // Driven as staff do: typed keys, Return, Tab, in the console's window.
  void failureFocusesTheFieldToCorrect_data() {
    QTest::addColumn<bool>("resetMode");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("corrected");
    QTest::addRow("wrong password") << false << "wrong-password" << "admin-password";
    QTest::addRow("unknown account") << false << "user-not-found" << "admin-password";
    QTest::addRow("no connection") << false << "!" << "admin-password";
    QTest::addRow("address refused") << false << "invalid-email" << "admin-email";
    QTest::addRow("reset e-mail refused") << true << "too-many-requests" << "admin-email";
  }
  void failureFocusesTheFieldToCorrect() {
    QFETCH(bool, resetMode);
    QFETCH(QString, outcome);
    QFETCH(QString, corrected);
    KeyboardHabits::install(*qApp);
    m_identity.outcome = outcome;
    m_identity.hold = true;
    StudioAdminApp app(false);
    auto* screen = new AdminSignInScreen(&app);
    app.layout()->addWidget(screen);
    app.resize(900, 600);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* email = screen->findChild<QLineEdit*>("admin-email");
    auto* password = screen->findChild<QLineEdit*>("admin-password");
    auto* toggle = screen->findChild<QToolButton*>("toggle-password-button");
    auto* signIn = screen->findChild<QPushButton*>("sign-in");
    auto* reset = screen->findChild<QPushButton*>("send-reset-email");
    QVERIFY(toggle && toggle->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), email);
    typeThrough(app.windowHandle(), QStringLiteral("staff@velmora.test"));
    QTest::keyClick(app.windowHandle(), Qt::Key_Return);  // on to the password
    QCOMPARE(QApplication::focusWidget(), password);
    typeThrough(app.windowHandle(), QStringLiteral("wrong"));
    if (resetMode) QTest::mouseClick(reset, Qt::LeftButton);
    else QTest::keyClick(app.windowHandle(), Qt::Key_Return);
    QVERIFY(screen->isBusy());
    m_identity.release();
    QTRY_VERIFY(!screen->isBusy());
    QVERIFY(screen->message() && screen->messageIsError());

    auto* field = screen->findChild<QLineEdit*>(corrected);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), field->text());
    QCOMPARE(KeyboardHabits::install(*qApp).ring()->target(), field);
    // Typing replaces the selected text.
    typeThrough(app.windowHandle(), corrected == u"admin-email" ? QStringLiteral("other@velmora.test")
                                                                       : QStringLiteral("right"));
    QCOMPARE(field->text(), corrected == u"admin-email" ? QStringLiteral("other@velmora.test") : QStringLiteral("right"));

    // The form's controls, each one a visible stop, in their order on screen.
    email->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(app.windowHandle(), Qt::Key_Tab);
      visited << QApplication::focusWidget();
      QVERIFY(KeyboardHabits::install(*qApp).ring() && KeyboardHabits::install(*qApp).ring()->isVisible());
      QCOMPARE(KeyboardHabits::install(*qApp).ring()->target(), visited.last());
    }
    QCOMPARE(visited, (QList<QWidget*>{password, toggle, signIn, reset}));
    // The toggle answers Space and Return as a button does.
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(app.windowHandle(), Qt::Key_Space);
    QVERIFY(!screen->obscurePassword());
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide password"));
    QTest::keyClick(app.windowHandle(), Qt::Key_Return);
    QVERIFY(screen->obscurePassword());
  }

  // One request at a time: the done key, the button and the reset all do
  // nothing while one runs; a new submission clears the old message.
  void oneRequestAtATime() {
    m_identity.outcome = QStringLiteral("wrong-password");
    m_identity.hold = true;
    AdminSignInScreen screen;
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    fill(screen, "staff@velmora.test", "typed");
    screen.submitSignIn(false);
    QVERIFY(screen.isBusy());
    QVERIFY(!screen.message());
    auto* password = screen.findChild<QLineEdit*>("admin-password");
    QTest::keyClick(password, Qt::Key_Return);
    screen.submitSignIn(true);
    QTest::mouseClick(screen.findChild<QPushButton*>("sign-in"), Qt::LeftButton);
    QCOMPARE(m_identity.requests, 1);
    QVERIFY(!screen.resetMode());

    m_identity.release();
    QTRY_VERIFY(!screen.isBusy());
    QCOMPARE(screen.message().value_or(QString()),
             QStringLiteral("Email or password is incorrect. You can use the reset email option below."));
    QVERIFY(screen.findChild<QPushButton*>("sign-in")->isEnabled());
  }

  // Dependants of a scope hear of a new role or another account, not of a
  // new user object of the same account or a changed e-mail.
  void scopeTellsDependants_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("told");
    QTest::addRow("same account, new object") << 1 << "u1" << "staff@velmora.test" << false;
    QTest::addRow("same account, other e-mail") << 1 << "u1" << "renamed@velmora.test" << false;
    QTest::addRow("role changed") << 0 << "u1" << "staff@velmora.test" << true;
    QTest::addRow("other account") << 1 << "u2" << "staff@velmora.test" << true;
  }
  void scopeTellsDependants() {
    QFETCH(int, role);
    QFETCH(QString, uid);
    QFETCH(QString, email);
    QFETCH(bool, told);
    StaffSessionScope scope(AdminStaffRole::moderator, std::make_shared<ScriptedUser>("u1"));
    auto* child = new QLineEdit;
    scope.setChild(child);
    QCOMPARE(findStaffSession(child), &scope);
    QSignalSpy spy(&scope, &StaffSessionScope::sessionChanged);
    scope.update(AdminStaffRole(role), std::make_shared<ScriptedUser>(uid, email));
    QCOMPARE(spy.count(), told ? 1 : 0);
    QCOMPARE(int(scope.role()), role);
    QCOMPARE(scope.user()->email(), std::optional<QString>(email));
    QCOMPARE(scope.child(), child);
  }

  // The screen goes away while its request runs: the late result touches nothing.
  void screenGoneBeforeReply() {
    m_identity.outcome = QStringLiteral("wrong-password");
    m_identity.hold = true;
    auto* screen = new AdminSignInScreen;
    fill(*screen, "staff@velmora.test", "typed");
    screen->submitSignIn(false);
    QVERIFY(screen->isBusy());
    delete screen;
    m_identity.release();
    QCoreApplication::processEvents();
    QCOMPARE(m_identity.requests, 1);
  }
};

QTEST_MAIN(SessionGateFaultsTest)
#include "tst_sessiongatefaults.moc"
