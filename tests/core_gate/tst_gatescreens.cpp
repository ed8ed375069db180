// The sign-in screen and the access card without the identity service: form
// rules, states and layout. With no identity client every valid submission ends
// as a request that could not be completed.

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorotask.h>

#include "accessproblemcard.h"
#include "adminsigninscreen.h"
#include "cloudservices.h"
#include "colorscheme.h"
#include "staffaccess.h"
#include "studiotheme.h"

using namespace velmora;

namespace {

// Pointers to the screen's widgets, found by object name. A name the screen does not use leaves
// its pointer null; passwordToggle checks the toggle for null before using it.
struct Form {
  QLineEdit* email;
  QLineEdit* password;
  QLabel* emailError;
  QLabel* passwordError;
  QLabel* message;
  QPushButton* signIn;
  QPushButton* reset;
  QAction* toggle;
};

Form formOf(AdminSignInScreen& screen) {
  // findChild searches all descendants, not only direct children. The screen keeps ownership of
  // every widget found, so a Form must not be used after its screen is destroyed.
  return {screen.findChild<QLineEdit*>("admin-email"),
          screen.findChild<QLineEdit*>("admin-password"),
          screen.findChild<QLabel*>("admin-email-error"),
          screen.findChild<QLabel*>("admin-password-error"),
          screen.findChild<QLabel*>("admin-sign-in-message"),
          screen.findChild<QPushButton*>("sign-in"),
          screen.findChild<QPushButton*>("send-reset-email"),
          screen.findChild<QAction*>("toggle-password-visibility")};
}

QString screenshotDir() {
  // The folder is under VELMORA_BUILD_DIR when that variable is set, and under the system temp
  // directory otherwise.
  const QString dir = qEnvironmentVariable("VELMORA_BUILD_DIR", QDir::tempPath()) + "/screenshots";
  // mkpath creates any missing parent folders and also succeeds when the folder already exists, so
  // every call returns a folder that save() can write into.
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

class GateScreensTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // This runs before every test function. Clearing both services makes each valid submission fail
  // with the same connection message, which the rows with sent set to true rely on.
  void init() { setCloudServices(nullptr, nullptr); }

  // Which field errors a submission shows; only a valid form goes on to a
  // request (here always the connection failure, there being no client).
  void validation_data() {
    // An empty expected error means the label must stay hidden. The sent column tells whether the
    // form passed validation and produced the failed request's message.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("resetMode");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("passwordError");
    QTest::addColumn<bool>("sent");

    const QString badEmail = QStringLiteral("Enter your administrator email address.");
    const QString noPassword = QStringLiteral("Enter your password.");
    // Reset mode checks only the address, so an empty password blocks sign-in but not a reset. A
    // password made only of spaces counts as filled in.
    QTest::addRow("sign in, both empty") << "" << "" << false << badEmail << noPassword << false;
    QTest::addRow("reset, both empty: only the e-mail error") << "" << "" << true << badEmail << "" << false;
    QTest::addRow("reset, valid e-mail, empty password") << "staff@velmora.test" << "" << true << "" << "" << true;
    QTest::addRow("sign in, empty password") << "staff@velmora.test" << "" << false << "" << noPassword << false;
    QTest::addRow("no dot after @") << "staff@velmora" << "secret" << false << badEmail << "" << false;
    QTest::addRow("blank inside") << "staff member@velmora.test" << "secret" << false << badEmail << "" << false;
    // Tabs and spaces around the address are accepted, but the field keeps them, as the check at
    // the end of validation confirms.
    QTest::addRow("blanks around pass") << "  staff@velmora.test \t" << "secret" << false << "" << "" << true;
    QTest::addRow("password of blanks passes") << "staff@velmora.test" << "   " << false << "" << "" << true;
  }
  void validation() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, resetMode);
    QFETCH(QString, emailError);
    QFETCH(QString, passwordError);
    QFETCH(bool, sent);

    // The screen is never shown here. isVisibleTo(&screen) therefore reports whether a label would
    // be visible once the screen is shown, while isVisible would be false for every label.
    AdminSignInScreen screen;
    Form form = formOf(screen);
    form.email->setText(email);
    form.password->setText(password);
    // waitFor runs an event loop until the coroutine ends. Every check below therefore sees the
    // state after the request has failed and the busy state has been released.
    QCoro::waitFor(screen.submitSignIn(resetMode));

    // Submitting also sets the screen's mode. A reset submission leaves the screen in reset mode
    // even when validation fails.
    QCOMPARE(screen.resetMode(), resetMode);
    QCOMPARE(form.emailError->isVisibleTo(&screen), !emailError.isEmpty());
    QCOMPARE(form.emailError->text(), emailError);
    QCOMPARE(form.passwordError->isVisibleTo(&screen), !passwordError.isEmpty());
    QCOMPARE(form.passwordError->text(), passwordError);
    // Only a submission that reaches a request sets a message. Each row starts from a new screen,
    // so invalid rows must have none.
    QCOMPARE(screen.message().has_value(), sent);
    if (sent) {
      QCOMPARE(*screen.message(), QStringLiteral("Unable to complete the request. Check your connection and try again."));
      QVERIFY(screen.messageIsError());
    }
    // After the failure the button is back to its idle label and enabled, so the user can try
    // again at once.
    QVERIFY(!screen.isBusy());
    QCOMPARE(form.signIn->text(), QStringLiteral("Sign in"));
    QVERIFY(form.signIn->isEnabled());
    // The form stays filled after a failure.
    QCOMPARE(form.email->text(), email);
    // The password is kept as typed, including a password made only of spaces.
    QCOMPARE(form.password->text(), password);
  }

  // An invalid submission leaves the last message as it was; typing never
  // validates by itself.
  void invalidSubmissionKeepsMessage() {
    AdminSignInScreen screen;
    Form form = formOf(screen);
    form.email->setText("staff@velmora.test");
    form.password->setText("secret");
    // With no client, this valid submission leaves the connection-failure message, which becomes
    // the "before" text.
    QCoro::waitFor(screen.submitSignIn(false));
    QVERIFY(screen.message().has_value());
    const QString before = *screen.message();

    form.email->setText("not-an-address");
    // setText alone raised no error: the field is only checked on submit.
    QVERIFY(!form.emailError->isVisibleTo(&screen));
    QCoro::waitFor(screen.submitSignIn(false));
    QVERIFY(form.emailError->isVisibleTo(&screen));
    // Both the accessor and the visible label still carry the earlier failure text. A failed
    // validation neither clears the message nor replaces it.
    QCOMPARE(screen.message(), std::optional<QString>(before));
    QCOMPARE(form.message->text(), before);
  }

  void errorAndNoticeColours() {
    AdminSignInScreen screen;
    Form form = formOf(screen);
    // The message label stays hidden until the first message exists.
    QVERIFY(!form.message->isVisibleTo(&screen));
    form.email->setText("staff@velmora.test");
    form.password->setText("secret");
    QCoro::waitFor(screen.submitSignIn(false));
    QVERIFY(form.message->isVisibleTo(&screen));
    // The expected colour is written as "rgb(r, g, b)" with a comma and space after each part. The
    // screen's style sheet must use exactly this text form. On a mismatch the whole style sheet is
    // printed.
    const QColor error = QColor::fromRgb(kStudioColorScheme.error);
    QVERIFY2(form.message->styleSheet().contains(QStringLiteral("rgb(%1, %2, %3)")
                                                     .arg(error.red())
                                                     .arg(error.green())
                                                     .arg(error.blue())),
             qPrintable(form.message->styleSheet()));
  }

  void passwordToggle() {
    AdminSignInScreen screen;
    Form form = formOf(screen);
    // The action is looked up by name, so guard against null before triggering it.
    QVERIFY(form.toggle);
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    QCOMPARE(form.toggle->toolTip(), QStringLiteral("Show password"));
    // Each trigger flips obscurePassword, the echo mode and the tooltip together. A second trigger
    // returns all three to where they started.
    form.toggle->trigger();
    QVERIFY(!screen.obscurePassword());
    QCOMPARE(form.password->echoMode(), QLineEdit::Normal);
    QCOMPARE(form.toggle->toolTip(), QStringLiteral("Hide password"));
    form.toggle->trigger();
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    QCOMPARE(form.toggle->toolTip(), QStringLiteral("Show password"));
  }

  // Return in the e-mail field moves on to the password; Return in the
  // password field submits.
  void keyboardActions() {
    AdminSignInScreen screen;
    // Focus and key delivery need a shown, exposed window. Without one, setFocus and the Return
    // keys would have no effect.
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    Form form = formOf(screen);
    form.email->setFocus();
    QTest::keyClicks(form.email, "staff@velmora.test");
    QTest::keyClick(form.email, Qt::Key_Return);
    // The focus move is polled with QTRY, in case it happens only after queued events are
    // processed.
    QTRY_VERIFY(form.password->hasFocus());
    // Moving on from the e-mail field did not validate the password.
    QVERIFY(!form.passwordError->isVisibleTo(&screen));
    QTest::keyClick(form.password, Qt::Key_Return);
    // Return in the password field ran a sign-in submission. The empty password fails validation
    // before any request, so the error text is set without waiting.
    QCOMPARE(form.passwordError->text(), QStringLiteral("Enter your password."));
    // Return submits in sign-in mode, not in reset mode.
    QVERIFY(!screen.resetMode());
  }

  // One panel at the top centre, at most 480 wide, in the panel colours.
  void layout_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::addRow("wide window") << 1280 << 480;
    QTest::addRow("narrow window") << 360 << 360;
  }
  void layout() {
    QFETCH(int, windowWidth);
    QFETCH(int, panelWidth);
    AdminSignInScreen screen;
    // Only the width varies between rows. The panel width must come out as the smaller of 480 and
    // the window width: 1280 gives 480, 360 gives 360.
    screen.resize(windowWidth, 720);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* panel = screen.findChild<QWidget*>("admin-sign-in-panel");
    QVERIFY(panel);
    QCOMPARE(panel->width(), panelWidth);
    // A one-pixel tolerance covers QRect rounding. For the 360 row, the panel spans x 0..359, so
    // its centre is 179 while the window's half width is 180.
    QVERIFY(qAbs(panel->geometry().center().x() - screen.width() / 2) <= 1);
    QCOMPARE(panel->y(), 0);
    // Both style checks compare literal text, so a change to spacing or to the colour notation in
    // the panel's style sheet fails them.
    QVERIFY(panel->styleSheet().contains("background: rgb(17, 24, 39)"));
    QVERIFY(panel->styleSheet().contains("border: 1px solid rgb(38, 50, 71); border-radius: 22px"));
  }

  // The card's buttons stand in a row while they fit and wrap below each
  // other when they do not; "Retry access check" only with a retry action.
  void accessCardButtons_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("withRetry");
    QTest::addColumn<bool>("stacked");
    QTest::addRow("wide, with retry") << 640 << true << false;
    QTest::addRow("narrow, with retry") << 240 << true << true;
    QTest::addRow("narrow, sign out only") << 240 << false << false;
  }
  void accessCardButtons() {
    QFETCH(int, width);
    QFETCH(bool, withRetry);
    QFETCH(bool, stacked);
    // The retry lambda captures this counter by reference. Only the final click is expected to
    // raise it.
    int retries = 0;
    AccessProblemCard card(QStringLiteral("Unable to verify staff access. Check your connection and retry."),
                           withRetry ? std::function<void()>([&] { ++retries; }) : std::function<void()>(), nullptr);
    card.resize(width, 300);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    auto* retry = card.findChild<QPushButton*>("retry-access-check");
    auto* signOut = card.findChild<QPushButton*>("sign-out");
    QVERIFY(signOut);
    QCOMPARE(signOut->text(), QStringLiteral("Sign out"));
    QCOMPARE(retry != nullptr, withRetry);
    QCOMPARE(card.hasRetry(), withRetry);
    // With only the sign-out button there is nothing to stack against, so the stacked column is
    // not checked for that row.
    if (!retry) return;
    QCOMPARE(retry->text(), QStringLiteral("Retry access check"));
    // Wrapping depends on the layout after the resize and show, so the comparison is polled.
    // "Stacked" means sign-out's top edge lies below retry's.
    QTRY_COMPARE(signOut->y() > retry->y(), stacked);
    QTest::mouseClick(retry, Qt::LeftButton);
    // One click calls the retry action exactly once.
    QCOMPARE(retries, 1);
  }

  // Rendered with the console's theme, as the console shows them.
  void renderScreens() {
    // The theme is applied to the whole application and stays for the rest of the process. No
    // other test in this class runs after this slot.
    applyStudioTheme(*qApp);
    {
      AdminSignInScreen screen;
      screen.setStyleSheet("background: rgb(8, 11, 18);");
      screen.resize(900, 560);
      screen.show();
      QVERIFY(QTest::qWaitForWindowExposed(&screen));
      Form form = formOf(screen);
      form.email->setText("admin@velmora.test");
      form.password->setText("wrong");
      // With no client, this submission ends in the connection-failure message, not a refusal of
      // the password. The first image shows that error state.
      QCoro::waitFor(screen.submitSignIn(false));
      QVERIFY(screen.grab().save(screenshotDir() + "/signin-error.png"));
      form.email->clear();
      // An empty address in reset mode shows the e-mail error. The earlier failure message stays,
      // since an invalid submission keeps it.
      QCoro::waitFor(screen.submitSignIn(true));
      QVERIFY(screen.grab().save(screenshotDir() + "/signin-invalid.png"));
    }
    {
      QWidget page;
      page.setStyleSheet("background: rgb(8, 11, 18);");
      page.resize(720, 260);
      // The page owns the card and deletes it when the block ends. The empty lambda still counts
      // as a retry action, so the card shows both buttons.
      auto* card = new AccessProblemCard(noActiveRoleMessage(QStringLiteral("viewer@velmora.test")), [] {}, &page);
      card->setGeometry(20, 20, 680, 220);
      page.show();
      QVERIFY(QTest::qWaitForWindowExposed(&page));
      QVERIFY(card->hasRetry());
      QVERIFY(page.grab().save(screenshotDir() + "/no-role-card.png"));
      // The same card is captured again at 260 pixels wide.
      card->setGeometry(20, 20, 260, 220);
      QVERIFY(page.grab().save(screenshotDir() + "/no-role-card-narrow.png"));
    }
  }
};

QTEST_MAIN(GateScreensTest)
#include "tst_gatescreens.moc"
