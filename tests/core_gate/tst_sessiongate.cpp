// The session gate, the role resolver and the sign-in screen against the
// local stack: real accounts in the Auth emulator, real staff_roles documents
// in the Firestore emulator, the stand-in studio back-end, and a scripted
// back-end for the role replies the stand-in never gives.

#include <QtCore/QPointer>
#include <QtHttpServer/QHttpServer>
#include <QtTest/QtTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorotask.h>

#include "accessproblemcard.h"
#include "adminsigninscreen.h"
#include "cloud/core.h"
#include "cloud/identity.h"
#include "cloud/kit.h"
#include "cloudservices.h"
#include "emulatoradmin.h"
#include "sectionnavigator.h"
#include "sectionpage.h"
#include "sessiongate.h"
#include "settings.h"
#include "staffroleresolver.h"
#include "staffsessionscope.h"
#include "studioconsole.h"
#include "studioclient.h"
#include "studioconsolestate.h"
#include "core/awaittask.h"

using namespace velmora;
using gatetest::Account;

// Registers the optional role so it can be a QTest data column in roleResolution_data.
Q_DECLARE_METATYPE(std::optional<velmora::AdminStaffRole>)

namespace {

// An upper bound for every polled wait that crosses the emulators or the back-end. The polls end
// as soon as their condition holds.
constexpr int kSettleMs = 20000;
// The same refusal text is expected for a wrong password and for an unknown address, as the two
// signInRefused rows require.
const QString kRefused = QStringLiteral("Email or password is incorrect. You can use the reset email option below.");
const QString kResetNotice = QStringLiteral(
    "If an account exists for this email, a password reset link has been sent. Check your inbox and spam folder, "
    "then return here to sign in.");

// Classifies what a gate shows after unwrapping one resolver. Progress is recognised only by its
// object name. "other" covers a null screen and any widget not listed.
enum class Shown { signIn, progress, card, admitted, other };

// Stored as plain ints in the roleResolution data column and cast back to BackEnd in useSettings.
enum BackEnd { standIn, scripted, unreachable };

// The message of the StudioApiError that a call fails with; what happened
// otherwise.
template <typename T>
QString refusalOf(QCoro::Task<T> task) {
  // awaitTask runs the task to its end. A result that is not a StudioApiError, including a
  // success, is returned as its description, which will not match an expected refusal text.
  const auto outcome = velmora::testing::awaitTask(std::move(task));
  if (const auto refused = outcome.template errorAs<StudioApiError>()) return refused->message();
  return outcome.describe();
}

// What the builder made: how often, the last screen and the role it saw.
struct Probe {
  // builds counts builder calls; a value above 1 means the protected screen was rebuilt. last is a
  // QPointer so tests can see the built widget being deleted. role is the role found in the build
  // context.
  int builds = 0;
  QPointer<QLineEdit> last;
  std::optional<AdminStaffRole> role;

  ProtectedScreenBuilder builder() {
    // The lambda holds the Probe's this pointer, and every call updates that same Probe's
    // counters.
    return [this](QWidget* context) {
      auto* input = new QLineEdit;
      input->setObjectName(QStringLiteral("protected-input"));
      ++builds;
      last = input;
      // Looks up the staff session from the context widget the gate passes in. Outside any gate
      // the lookup returns null, so role is then nullopt.
      const StaffSessionScope* scope = findStaffSession(context);
      role = scope ? std::optional(scope->role()) : std::nullopt;
      return input;
    };
  }
};

QWidget* innerScreen(const SessionGate& gate) {
  // A gate shows either its own screen or a resolver. A resolver has its own current screen, so
  // one level is unwrapped.
  QWidget* current = gate.currentScreen();
  if (auto* resolver = qobject_cast<StaffRoleResolver*>(current)) return resolver->currentScreen();
  return current;
}

Shown shownBy(const SessionGate& gate) {
  QWidget* inner = innerScreen(gate);
  if (!inner) return Shown::other;
  if (qobject_cast<AdminSignInScreen*>(inner)) return Shown::signIn;
  if (qobject_cast<AccessProblemCard*>(inner)) return Shown::card;
  if (qobject_cast<StaffSessionScope*>(inner)) return Shown::admitted;
  // The checks run in order, and anything unmatched, including a null inner screen, is reported as
  // other.
  if (inner->objectName() == QLatin1String("staff-access-progress")) return Shown::progress;
  return Shown::other;
}

StaffSessionScope* scopeOf(const SessionGate& gate) { return qobject_cast<StaffSessionScope*>(innerScreen(gate)); }
AccessProblemCard* cardOf(const SessionGate& gate) { return qobject_cast<AccessProblemCard*>(innerScreen(gate)); }
AdminSignInScreen* signInOf(const SessionGate& gate) { return qobject_cast<AdminSignInScreen*>(innerScreen(gate)); }

bool settled(const SessionGate& gate) {
  // Only the card and an admitted scope are final outcomes. Sign-in and progress are still in
  // flight, so polling on this waits past them.
  const Shown shown = shownBy(gate);
  return shown == Shown::card || shown == Shown::admitted;
}

QString noRoleText(const QString& email) {
  // Built from the address as given. The card text is expected to use the account's e-mail exactly
  // as created.
  return email + QStringLiteral(" has no active studio role. Ask an administrator to grant access.");
}

}  // namespace

class SessionGateStackTest : public QObject {
  Q_OBJECT

  cloud::IdentityClient* m_identity = nullptr;
  // The settings as read at start-up. useSettings derives each test's copy from them, and cleanup
  // restores them.
  Settings m_defaults;
  QHttpServer m_backEnd;
  quint16 m_backEndPort = 0;
  // The status and body that /api/studio/me answers with, reset in init() and changed by the tests
  // to script role replies.
  int m_meStatus = 200;
  QByteArray m_meBody;
  // Counts /me calls, so tests can tell whether and how often the back-end was asked.
  int m_meRequests = 0;
  QList<QByteArray> m_statsBearers;  // the Authorization of every /media/stats request

  void useSettings(BackEnd backEnd, const QString& owner = {}) {
    // Each call starts from the start-up defaults, so an earlier test's base URL or owner never
    // carries over. standIn keeps the default URL. scripted points to this test's local server.
    Settings replaced = m_defaults;
    switch (backEnd) {
      case standIn:
        break;
      case scripted:
        replaced.studioApiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api/studio").arg(m_backEndPort);
        break;
      case unreachable:
        replaced.studioApiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/studio");
        break;
    }
    // Always set, so an empty owner argument turns the owner shortcut off.
    replaced.ownerAccountEmail = owner;
    overrideSettings(replaced);
  }

  void signIn(const Account& account) {
    // Blocks until the identity service has signed in. The gates then learn of the new user on
    // their own.
    QCoro::waitFor(m_identity->signInWithEmailAndPassword(account.email, account.password));
  }

  // A moderator admitted through an active staff_roles document.
  Account documentModerator(const QString& prefix) {
    Account account = gatetest::createAccount(prefix);
    // Active moderator document, and no claim.
    gatetest::writeStaffRole(account.uid, "true", "\"moderator\"");
    return account;
  }

private Q_SLOTS:
  void initTestCase() {
    if (!gatetest::stackAnswers()) QFAIL("The local stack does not answer; start it with devstack/stack.sh start.");
    m_defaults = settings();
    cloud::CloudApp* app =
        QCoro::waitFor(cloud::coreService().initializeApp(cloud::kDefaultAppName, m_defaults.cloudAppOptions));
    QVERIFY(app);
    m_identity = cloud::authService().identityFor(app);
    setCloudServices(m_identity, cloud::firestoreService().databaseFor(app));

    // The handler reads the member fields on every request, so each test or data row can script
    // the reply just before triggering a lookup.
    m_backEnd.route(QStringLiteral("/api/studio/me"), [this](const QHttpServerRequest&) {
      ++m_meRequests;
      return QHttpServerResponse(QByteArray("application/json"), m_meBody,
                                 QHttpServerResponse::StatusCode(m_meStatus));
    });
    // Port 0 lets the system choose a free port. listen returns 0 when it fails, which the check
    // below catches.
    m_backEndPort = m_backEnd.listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_backEndPort != 0);
  }

  // The back-end no longer takes the signed-in account's token: it is renewed
  // once and the call sent again; once the identity service refuses the
  // renewal (the account disabled), the session ends as a sign-out does and
  // the sign-in screen says why. The console's drafts stay.
  void aRevokedSessionEndsOnTheSignInScreenSayingWhy() {
    // Declared before init() but still run as a test. init() and cleanup() run around it as around
    // every test function.
    Account account = gatetest::createAccount(QStringLiteral("revoked"));
    gatetest::setCustomClaims(account.uid, R"({"admin":true})");
    signIn(account);
    QVERIFY(m_identity->currentUser());
    useSettings(scripted);
    QList<QByteArray>& bearers = m_statsBearers;
    // The route stays registered for the rest of the run. Every /media/stats request is answered
    // 401 and its Authorization header is recorded.
    m_backEnd.route(QStringLiteral("/api/studio/media/stats"), [this](const QHttpServerRequest& request) {
      m_statsBearers << request.value("Authorization");
      return QHttpServerResponse(QByteArray("application/json"), QByteArray(R"({"detail":"Invalid or expired ID token."})"),
                                 QHttpServerResponse::StatusCode::Unauthorized);
    });
    Probe probe;
    SessionGate gate(probe.builder());
    gate.resize(900, 600);
    gate.show();
    // Admitted by the admin claim. The /me reply is 200 with "{}" because init() ran first.
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    // The console state holds the typed draft, which must survive the forced sign-out.
    StudioConsoleState console(true);
    console.title.setText(QStringLiteral("A draft typed before the session ended"));

    // Renewed once, sent once more with the new token; still refused.
    QCOMPARE(refusalOf(fetchMediaStats()), QStringLiteral("Could not load media totals."));
    // (The emulator's renewed token may be the same text when it is issued
    // within the same second.)
    QCOMPARE(bearers.size(), 2);
    // A renewal that succeeded but was still refused by the back-end leaves the user signed in.
    QVERIFY(m_identity->currentUser());

    gatetest::setDisabled(account.uid, true);
    bearers.clear();
    // The disabled account's renewal is refused, so the call is not sent again and ends with "Sign
    // in again.".
    QCOMPARE(refusalOf(fetchMediaStats()), QStringLiteral("Sign in again."));
    QCOMPARE(bearers.size(), 1);
    QVERIFY(!m_identity->currentUser());
    // The gate follows the sign-out to the sign-in screen, which states the reason.
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::signIn, kSettleMs);
    auto* message = signInOf(gate)->findChild<QLabel*>("admin-sign-in-message");
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("This account is disabled. Contact the project owner."));
    QCOMPARE(console.title.text(), QStringLiteral("A draft typed before the session ended"));
    // The account is re-enabled so the Auth emulator's state does not carry over.
    gatetest::setDisabled(account.uid, false);
  }

  void init() {
    m_meStatus = 200;
    m_meBody = "{}";
    // Every test starts with a /me reply of 200 and an empty role object, and a request count of
    // zero.
    m_meRequests = 0;
  }

  void cleanup() {
    // Signs out any account left signed in, so the next test's gates start on the sign-in screen.
    if (m_identity->currentUser()) QCoro::waitFor(m_identity->signOut());
    overrideSettings(m_defaults);
  }

  // The seeded administrator signs in through the screen; the gate replaces
  // the screen by itself, and a sign-out brings the screen back.
  void signInWithSeededAdministrator() {
    const QString password = gatetest::seededPassword("admin");
    // The seeded password is read from the stack's state. Without it there is nothing to sign in
    // with.
    if (password.isEmpty()) QFAIL("No seeded administrator password in devstack/.state/admin-password.");
    useSettings(standIn);
    Probe probe;
    SessionGate gate(probe.builder());
    gate.resize(900, 600);
    gate.show();
    QTRY_COMPARE(shownBy(gate), Shown::signIn);
    QPointer<AdminSignInScreen> screen = signInOf(gate);
    auto* email = screen->findChild<QLineEdit*>("admin-email");
    auto* passwordField = screen->findChild<QLineEdit*>("admin-password");
    auto* signInButton = screen->findChild<QPushButton*>("sign-in");
    auto* resetButton = screen->findChild<QPushButton*>("send-reset-email");
    // The surrounding blanks are dropped before sign-in: the admitted scope reports the address
    // without them.
    email->setText(QStringLiteral("  admin@velmora.test "));
    passwordField->setText(password);

    // The checks below run right after the click, before any reply is processed. The busy state
    // must therefore be set synchronously when the request starts.
    QTest::mouseClick(signInButton, Qt::LeftButton);
    // While the request runs: one request at a time, every control disabled.
    QVERIFY(screen->isBusy());
    QCOMPARE(signInButton->text(), QStringLiteral("Please wait..."));
    QVERIFY(!signInButton->isEnabled());
    QVERIFY(!resetButton->isEnabled());
    QVERIFY(!email->isEnabled());
    QVERIFY(!passwordField->isEnabled());
    // A reset submission while busy is ignored and does not even switch the mode. Its returned
    // task is dropped unawaited.
    screen->submitSignIn(true);
    QVERIFY(!screen->resetMode());
    const QString shots = qEnvironmentVariable("VELMORA_BUILD_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(shots);
    QVERIFY(gate.grab().save(shots + "/signin-busy.png"));

    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    StaffSessionScope* scope = scopeOf(gate);
    // The role is compared through toString, so a failure prints a readable name.
    QCOMPARE(toString(scope->role()), toString(AdminStaffRole::administrator));
    QCOMPARE(scope->user()->email(), std::optional<QString>(QStringLiteral("admin@velmora.test")));
    QCOMPARE(probe.builds, 1);
    QCOMPARE(probe.role, std::optional(AdminStaffRole::administrator));
    // Once admitted, the gate deletes the sign-in screen, so the QPointer turns null.
    QTRY_VERIFY(screen.isNull());

    QCoro::waitFor(signOutAdmin());
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::signIn, kSettleMs);
    // Signing out deletes the protected screen the builder made.
    QTRY_VERIFY(probe.last.isNull());
  }

  void signInRefused_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addRow("wrong password") << QStringLiteral("admin@velmora.test") << QStringLiteral("not-the-password");
    QTest::addRow("unknown address") << QStringLiteral("nobody-%1@velmora.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(8))
                                     << QStringLiteral("whatever-it-is");
  }
  void signInRefused() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    SessionGate gate(Probe().builder());
    gate.show();
    QTRY_COMPARE(shownBy(gate), Shown::signIn);
    AdminSignInScreen* screen = signInOf(gate);
    screen->findChild<QLineEdit*>("admin-email")->setText(email);
    auto* passwordField = screen->findChild<QLineEdit*>("admin-password");
    passwordField->setText(password);
    auto* signInButton = screen->findChild<QPushButton*>("sign-in");
    QTest::mouseClick(signInButton, Qt::LeftButton);
    QVERIFY(screen->isBusy());
    // Polls until the refused request has released the busy state. The whole refusal is handled
    // inside the same screen.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(), kSettleMs);

    QCOMPARE(screen->message(), std::optional<QString>(kRefused));
    QVERIFY(screen->messageIsError());
    QCOMPARE(signInButton->text(), QStringLiteral("Sign in"));
    QVERIFY(signInButton->isEnabled());
    // After a refusal the password stays as typed, and the same screen instance is still current.
    QCOMPARE(passwordField->text(), password);
    QCOMPARE(signInOf(gate), screen);
  }

  // The same notice whether or not the address has an account; the password
  // may stay empty.
  void resetNotice_data() {
    QTest::addColumn<QString>("email");
    QTest::addRow("seeded administrator") << QStringLiteral("admin@velmora.test");
    QTest::addRow("unknown address") << QStringLiteral("nobody-%1@velmora.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
  }
  void resetNotice() {
    QFETCH(QString, email);
    SessionGate gate(Probe().builder());
    gate.show();
    QTRY_COMPARE(shownBy(gate), Shown::signIn);
    AdminSignInScreen* screen = signInOf(gate);
    screen->findChild<QLineEdit*>("admin-email")->setText(email);
    // Only the address is filled in. The reset button submits in reset mode, which skips the
    // password check.
    QTest::mouseClick(screen->findChild<QPushButton*>("send-reset-email"), Qt::LeftButton);
    QVERIFY(screen->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(), kSettleMs);
    QCOMPARE(screen->message(), std::optional<QString>(kResetNotice));
    // The reset notice is shown as a notice, not an error, whether or not the address has an
    // account.
    QVERIFY(!screen->messageIsError());
    QVERIFY(screen->resetMode());
    QVERIFY(!screen->findChild<QLabel*>("admin-password-error")->isVisibleTo(screen));
  }

  // The order of authority: owner shortcut, `admin` claim, back-end role,
  // staff_roles document.
  void roleResolution_data() {
    // Claims, document fields and the /me body are raw JSON. An empty claims or docActive value
    // means that source is not set up at all.
    QTest::addColumn<QByteArray>("claims");      // empty: none
    QTest::addColumn<QByteArray>("docActive");   // empty: no document
    QTest::addColumn<QByteArray>("docRole");
    QTest::addColumn<int>("backEnd");
    QTest::addColumn<int>("meStatus");
    QTest::addColumn<QByteArray>("meBody");
    QTest::addColumn<bool>("owner");  // the account's address is the owner setting
    QTest::addColumn<bool>("verified");
    QTest::addColumn<std::optional<AdminStaffRole>>("expected");  // none: the no-role card

    const auto admin = std::optional(AdminStaffRole::administrator);
    const auto moderator = std::optional(AdminStaffRole::moderator);
    const std::optional<AdminStaffRole> refused;
    const QByteArray none;

    // The admin claim decides even though the back-end answers 403.
    QTest::addRow("claim admin, back-end refuses") << QByteArray(R"({"admin":true})") << none << none << int(scripted)
                                                   << 403 << QByteArray("{}") << false << false << admin;
    // A claim whose value is the string "true" grants nothing. With the back-end unreachable and
    // no document, the result is the no-role card.
    QTest::addRow("claim admin as text") << QByteArray(R"({"admin":"true"})") << none << none << int(unreachable) << 0
                                         << none << false << false << refused;
    QTest::addRow("stand-in back-end, by claim") << QByteArray(R"({"admin":true})") << none << none << int(standIn)
                                                 << 0 << none << false << false << admin;
    QTest::addRow("stand-in back-end, by document") << none << QByteArray("true") << QByteArray("\"moderator\"")
                                                    << int(standIn) << 0 << none << false << false << moderator;
    QTest::addRow("back-end moderator over document administrator")
        << none << QByteArray("true") << QByteArray("\"administrator\"") << int(scripted) << 200
        << QByteArray(R"({"role":"moderator"})") << false << false << moderator;
    QTest::addRow("back-end administrator, no document") << none << none << none << int(scripted) << 200
                                                         << QByteArray(R"({"role":"administrator"})") << false
                                                         << false << admin;
    // Only status 200 counts as a back-end answer. A 201 carrying a role is treated as no role.
    QTest::addRow("back-end 201 counts as no role") << none << none << none << int(scripted) << 201
                                                    << QByteArray(R"({"role":"administrator"})") << false << false
                                                    << refused;
    QTest::addRow("document moderator, back-end down") << none << QByteArray("true") << QByteArray("\"moderator\"")
                                                       << int(unreachable) << 0 << none << false << false
                                                       << moderator;
    QTest::addRow("document administrator, back-end down")
        << none << QByteArray("true") << QByteArray("\"administrator\"") << int(unreachable) << 0 << none << false
        << false << admin;
    // Role names are matched case-sensitively, so "Moderator" grants nothing.
    QTest::addRow("document role capitalised") << none << QByteArray("true") << QByteArray("\"Moderator\"")
                                               << int(unreachable) << 0 << none << false << false << refused;
    QTest::addRow("document inactive") << none << QByteArray("false") << QByteArray("\"moderator\"")
                                       << int(unreachable) << 0 << none << false << false << refused;
    // active must be a boolean; the text "true" does not count.
    QTest::addRow("document active as text") << none << QByteArray("\"true\"") << QByteArray("\"moderator\"")
                                             << int(unreachable) << 0 << none << false << false << refused;
    QTest::addRow("no role anywhere") << none << none << none << int(unreachable) << 0 << none << false << false
                                      << refused;
    // The shortcut needs both a verified address and the owner setting to match. The two rows
    // after this one drop each half in turn, and both end on the card.
    QTest::addRow("owner shortcut, verified, nothing else") << none << none << none << int(scripted) << 403
                                                            << QByteArray("{}") << true << true << admin;
    QTest::addRow("owner not verified: normal checks") << none << none << none << int(scripted) << 403
                                                       << QByteArray("{}") << true << false << refused;
    QTest::addRow("verified, owner setting empty") << none << none << none << int(scripted) << 403
                                                   << QByteArray("{}") << false << true << refused;
  }
  void roleResolution() {
    QFETCH(QByteArray, claims);
    QFETCH(QByteArray, docActive);
    QFETCH(QByteArray, docRole);
    QFETCH(int, backEnd);
    QFETCH(int, meStatus);
    QFETCH(QByteArray, meBody);
    QFETCH(bool, owner);
    QFETCH(bool, verified);
    QFETCH(std::optional<AdminStaffRole>, expected);

    const Account account = gatetest::createAccount("role");
    if (!claims.isEmpty()) gatetest::setCustomClaims(account.uid, claims);
    if (verified) gatetest::setEmailVerified(account.uid, true);
    if (!docActive.isEmpty()) gatetest::writeStaffRole(account.uid, docActive, docRole);
    // The owner setting is the account's address in lower case.
    useSettings(BackEnd(backEnd), owner ? account.email.toLower() : QString());
    m_meStatus = meStatus;
    m_meBody = meBody;

    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    QList<Shown> seen;
    // Connected before sign-in, so every decision, including any progress step, is recorded in
    // order.
    connect(&gate, &SessionGate::decided, this, [&] { seen << shownBy(gate); });
    signIn(account);
    QTRY_VERIFY_WITH_TIMEOUT(settled(gate), kSettleMs);

    if (expected) {
      QCOMPARE(shownBy(gate), Shown::admitted);
      QCOMPARE(toString(scopeOf(gate)->role()), toString(*expected));
      QCOMPARE(probe.role, expected);
      QCOMPARE(probe.builds, 1);
    } else {
      QCOMPARE(shownBy(gate), Shown::card);
      QCOMPARE(cardOf(gate)->message(), noRoleText(account.email));
      QVERIFY(cardOf(gate)->hasRetry());
      QCOMPARE(probe.builds, 0);
    }
    const bool shortcut = owner && verified;
    // The owner is admitted at once, without a lookup; everybody else is
    // resolved (behind the progress indicator unless the cached token's claims
    // decide at once) and the back-end is always asked.
    QCOMPARE(qobject_cast<StaffSessionScope*>(gate.currentScreen()) != nullptr, shortcut);
    if (shortcut) QVERIFY(!seen.contains(Shown::progress));
    if (claims.isEmpty() && !shortcut) QVERIFY(seen.contains(Shown::progress));
    // The back-end call may come after the decision, so the count is polled.
    if (backEnd == scripted && !shortcut) QTRY_VERIFY(m_meRequests > 0);
    if (shortcut) {
      // Waits long enough for a late /me request to be counted before asserting none was made.
      QTest::qWait(300);
      QCOMPARE(m_meRequests, 0);
    }
  }

  // Two gates on screen (the navigator's and an open page's) follow the
  // document of an account admitted by it alone.
  void documentFollowedLive() {
    // With the back-end unreachable, the document is the only source of the role, so both gates
    // follow it live.
    const Account account = documentModerator("live");
    useSettings(unreachable);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    Probe navigatorProbe, pageProbe;
    auto* navigatorGate = new SessionGate(navigatorProbe.builder(), &window);
    auto* pageGate = new SessionGate(pageProbe.builder(), &window);
    row->addWidget(navigatorGate);
    row->addWidget(pageGate);
    window.show();
    signIn(account);
    QTRY_VERIFY_WITH_TIMEOUT(shownBy(*navigatorGate) == Shown::admitted && shownBy(*pageGate) == Shown::admitted,
                             kSettleMs);
    QCOMPARE(toString(scopeOf(*pageGate)->role()), toString(AdminStaffRole::moderator));

    gatetest::writeStaffRole(account.uid, "false", "\"moderator\"");
    // Deactivating the document reaches both gates without any token renewal or retry.
    QTRY_VERIFY_WITH_TIMEOUT(shownBy(*navigatorGate) == Shown::card && shownBy(*pageGate) == Shown::card, kSettleMs);
    QCOMPARE(cardOf(*pageGate)->message(), noRoleText(account.email));
    // Both protected screens were deleted when the cards replaced them.
    QTRY_VERIFY(navigatorProbe.last.isNull() && pageProbe.last.isNull());

    // Activated again: admitted at once, without a retry.
    gatetest::writeStaffRole(account.uid, "true", "\"moderator\"");
    QTRY_VERIFY_WITH_TIMEOUT(shownBy(*navigatorGate) == Shown::admitted && shownBy(*pageGate) == Shown::admitted,
                             kSettleMs);

    // "Retry access check" shows the progress indicator until the lookups
    // settle again.
    gatetest::deleteStaffRole(account.uid);
    // Only the page's gate is awaited here before its retry is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(shownBy(*pageGate) == Shown::card, kSettleMs);
    QTest::mouseClick(cardOf(*pageGate)->findChild<QPushButton*>("retry-access-check"), Qt::LeftButton);
    // The progress screen appears synchronously on the click, with no wait.
    QCOMPARE(shownBy(*pageGate), Shown::progress);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(*pageGate), Shown::card, kSettleMs);
    QCOMPARE(cardOf(*pageGate)->message(), noRoleText(account.email));

    // "Sign out" on the card returns both gates to the sign-in screen.
    QTest::mouseClick(cardOf(*pageGate)->findChild<QPushButton*>("sign-out"), Qt::LeftButton);
    // Sign-out ends the shared identity session, so both gates return to sign-in, not only the one
    // whose card was clicked.
    QTRY_VERIFY_WITH_TIMEOUT(shownBy(*navigatorGate) == Shown::signIn && shownBy(*pageGate) == Shown::signIn,
                             kSettleMs);
  }

  // A role the back-end reported holds until the lookups are made again.
  void backEndRoleHoldsUntilLookupsAgain() {
    const Account account = documentModerator("held");
    useSettings(standIn);
    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    signIn(account);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    auto* resolver = qobject_cast<StaffRoleResolver*>(gate.currentScreen());
    QVERIFY(resolver);
    QVERIFY(!resolver->decision().followsDocument);  // admitted by the back-end

    gatetest::writeStaffRole(account.uid, "false", "\"moderator\"");
    // Waits for the document change, which would have shown by now under a live-following
    // decision. The gate must still show the same first build.
    QTest::qWait(2500);
    QCOMPARE(shownBy(gate), Shown::admitted);
    QCOMPARE(probe.builds, 1);

    // A token renewal makes the lookups again: now nothing grants a role.
    QCoro::waitFor(m_identity->currentUser()->getIdToken(true));
    // The forced renewal runs every lookup again. With the document inactive, nothing grants a
    // role.
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::card, kSettleMs);
    QCOMPARE(cardOf(gate)->message(), noRoleText(account.email));
  }

  // A renewal of the ID token (here forced, as the device removal does) keeps
  // the protected screen and what was typed into it.
  void tokenRenewalKeepsTypedInput_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("moderator by back-end") << QStringLiteral("backend");
    QTest::addRow("moderator by document") << QStringLiteral("document");
    QTest::addRow("administrator by claim") << QStringLiteral("claim");
    QTest::addRow("owner shortcut") << QStringLiteral("owner");
  }
  void tokenRenewalKeepsTypedInput() {
    QFETCH(QString, how);
    Account account = gatetest::createAccount("renew");
    if (how == "backend" || how == "document") gatetest::writeStaffRole(account.uid, "true", "\"moderator\"");
    if (how == "claim") gatetest::setCustomClaims(account.uid, R"({"admin":true})");
    if (how == "owner") gatetest::setEmailVerified(account.uid, true);
    useSettings(how == "backend" ? standIn : unreachable, how == "owner" ? account.email.toLower() : QString());

    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    signIn(account);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    QPointer<QLineEdit> input = probe.last;
    QTest::keyClicks(input, "Unsaved draft");
    const AdminStaffRole role = scopeOf(gate)->role();
    int sessionChanges = 0;
    // sessionChanged must not fire: the renewal keeps the same session for the protected screen.
    connect(scopeOf(gate), &StaffSessionScope::sessionChanged, this, [&] { ++sessionChanges; });

    QList<Shown> seen;
    int gateDecisions = 0;
    connect(&gate, &SessionGate::decided, this, [&] {
      ++gateDecisions;
      seen << shownBy(gate);
    });
    auto* resolver = qobject_cast<StaffRoleResolver*>(gate.currentScreen());
    // The owner shortcut has no resolver, so resolver is null for that row and only the gate's
    // decisions are recorded.
    if (resolver) connect(resolver, &StaffRoleResolver::decided, this, [&] { seen << shownBy(gate); });

    QCoro::waitFor(m_identity->currentUser()->getIdToken(true));
    // At least one gate decision must follow the renewal. Its outcome is checked with the other
    // recorded decisions below.
    QTRY_VERIFY_WITH_TIMEOUT(gateDecisions >= 1, kSettleMs);
    if (resolver) {
      QCOMPARE(gate.currentScreen(), resolver);
      QTRY_VERIFY_WITH_TIMEOUT(resolver->decision().kind == ResolverDecision::Kind::admit, kSettleMs);
    }

    QVERIFY(!seen.isEmpty());
    // Every recorded decision is admitted, so the renewal never showed progress or a card in
    // between.
    for (Shown shown : seen) QCOMPARE(shown, Shown::admitted);
    QVERIFY(input);
    // The builder ran only once: the same widget instance, still holding the typed text, is still
    // shown.
    QCOMPARE(probe.last, input);
    QCOMPARE(probe.builds, 1);
    QCOMPARE(input->text(), QStringLiteral("Unsaved draft"));
    QCOMPARE(toString(scopeOf(gate)->role()), toString(role));
    QCOMPARE(sessionChanges, 0);
  }

  // A role that changed meanwhile takes effect at the renewal: the protected
  // screen is built afresh for the new role.
  void renewalWithNewRoleRebuilds() {
    const Account account = documentModerator("promote");
    useSettings(unreachable);
    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    signIn(account);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    QCOMPARE(toString(scopeOf(gate)->role()), toString(AdminStaffRole::moderator));
    QPointer<QLineEdit> first = probe.last;
    first->setText("draft");

    // The claim reaches the client only through the forced renewal below. That renewal makes the
    // administrator role take effect.
    gatetest::setCustomClaims(account.uid, R"({"admin":true})");
    QCoro::waitFor(m_identity->currentUser()->getIdToken(true));
    QTRY_COMPARE_WITH_TIMEOUT(probe.role, std::optional(AdminStaffRole::administrator), kSettleMs);
    // The role change calls the builder a second time, so the new widget has no draft and the old
    // one is deleted.
    QCOMPARE(probe.builds, 2);
    QCOMPARE(toString(scopeOf(gate)->role()), toString(AdminStaffRole::administrator));
    QVERIFY(probe.last != first);
    QVERIFY(probe.last->text().isEmpty());
    QTRY_VERIFY(first.isNull());
  }

  // A rebuild of the screen that holds the gate makes the lookups again for
  // the same account and keeps its screen.
  void rebuildMakesLookupsAgain() {
    const Account account = gatetest::createAccount("rebuild");
    useSettings(scripted);
    // The scripted back-end is the only source of a role for this account: no claim and no
    // document.
    m_meBody = R"({"role":"moderator"})";
    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    signIn(account);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    // Exactly one /me request before the rebuild.
    QTRY_COMPARE(m_meRequests, 1);
    QPointer<QWidget> resolver = gate.currentScreen();

    // The rebuild asks the back-end again but keeps the same resolver and the same protected
    // screen, so the build count stays 1.
    gate.rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(m_meRequests, 2, kSettleMs);
    QTRY_VERIFY(qobject_cast<StaffRoleResolver*>(resolver.data())->decision().kind == ResolverDecision::Kind::admit);
    QCOMPARE(gate.currentScreen(), resolver.data());
    QCOMPARE(probe.builds, 1);

    // A gate made while the account is signed in (an opened page) asks once:
    // the stream's first event repeats the user it started from.
    {
      // A gate created while the account is already signed in adds exactly one request. The 300 ms
      // wait catches any second request from the stream's first event.
      Probe pageProbe;
      SessionGate pageGate(pageProbe.builder());
      pageGate.show();
      QTRY_COMPARE_WITH_TIMEOUT(shownBy(pageGate), Shown::admitted, kSettleMs);
      QTest::qWait(300);
      QCOMPARE(m_meRequests, 3);
      QCOMPARE(pageProbe.builds, 1);
    }

    // The back-end withdrew the role meanwhile: the rebuild's lookups refuse.
    m_meStatus = 403;
    // With /me now answering 403, the rebuild's lookups end on the card.
    gate.rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::card, kSettleMs);
    QCOMPARE(cardOf(gate)->message(), noRoleText(account.email));
  }

  // Raising the page-refresh counter rebuilds an open page: its gate asks the
  // back-end again and keeps the page's body while it does; a role withdrawn
  // meanwhile shows at once, not at the next token renewal.
  void pageRefreshMakesThePageGatesLookupsAgain() {
    const Account account = gatetest::createAccount("refresh");
    useSettings(scripted);
    m_meBody = R"({"role":"moderator"})";
    StudioConsole console(true);
    console.resize(1280, 800);
    console.show();
    signIn(account);
    // Waits until the navigator exists and has a staff session, meaning the sign-in was admitted
    // there.
    QTRY_VERIFY_WITH_TIMEOUT(console.navigator() && findStaffSession(console.navigator()), kSettleMs);
    QVERIFY(console.openSection(AdminSection::media));
    auto* page = qobject_cast<SectionPage*>(console.currentPage());
    QVERIFY(page);
    auto* gate = qobject_cast<SessionGate*>(page->body());
    QVERIFY(gate);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(*gate), Shown::admitted, kSettleMs);
    QPointer<QWidget> resolver = gate->currentScreen();
    // The short wait lets any pending /me requests finish before the count is taken as the
    // baseline.
    QTest::qWait(200);
    const int asked = m_meRequests;

    // One refresh step causes exactly one more /me request. The page keeps the same resolver.
    console.state().sectionRefreshCounter.increment();
    QTRY_COMPARE_WITH_TIMEOUT(m_meRequests, asked + 1, kSettleMs);
    QTRY_VERIFY(qobject_cast<StaffRoleResolver*>(resolver.data())->decision().kind == ResolverDecision::Kind::admit);
    QCOMPARE(gate->currentScreen(), resolver.data());

    m_meStatus = 403;
    console.state().sectionRefreshCounter.increment();
    // The refresh after the 403 shows the card at once, with no token renewal.
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(*gate), Shown::card, kSettleMs);
    QCOMPARE(cardOf(*gate)->message(), noRoleText(account.email));
  }

  // Another account signing in gets a resolver of its own; nothing of the
  // first account's screen survives.
  void otherAccountGetsFreshResolver() {
    const Account first = documentModerator("first");
    // The second account has no claim, no document and an unreachable back-end, so nothing grants
    // it a role.
    const Account second = gatetest::createAccount("second");
    useSettings(unreachable);
    Probe probe;
    SessionGate gate(probe.builder());
    gate.show();
    signIn(first);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::admitted, kSettleMs);
    QPointer<QWidget> firstResolver = gate.currentScreen();
    QPointer<QLineEdit> firstInput = probe.last;

    signIn(second);
    QTRY_COMPARE_WITH_TIMEOUT(shownBy(gate), Shown::card, kSettleMs);
    QCOMPARE(cardOf(gate)->message(), noRoleText(second.email));
    // Switching accounts deletes the first account's resolver and its protected screen, rather
    // than reusing them for the second account.
    QTRY_VERIFY(firstResolver.isNull() && firstInput.isNull());
  }

  void findStaffSessionOutsideAnyGate() {
    QWidget outside;
    auto* child = new QLineEdit(&outside);
    // Both a widget with no gate above it and a null pointer yield no session.
    QVERIFY(!findStaffSession(child));
    QVERIFY(!findStaffSession(nullptr));
  }
};

QTEST_MAIN(SessionGateStackTest)
#include "tst_sessiongate.moc"
