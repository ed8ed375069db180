// The sign-in form's validators and the identity-service error texts.

#include <QtTest/QtTest>

#include "signinrules.h"

using namespace velmora;

namespace {
// Table-driven checks of three functions of the sign-in form. validateAdminEmail returns nothing
// for an accepted address and kEmailError otherwise. validateAdminPassword returns an error text
// or nothing, depending on resetMode. describeAuthError maps an identity-service error code to the
// message shown. Each _data slot builds rows that the slot of the same name reads with QFETCH.
const QString kEmailError = QStringLiteral("Enter your administrator email address.");
// Shared by invalid-credential, wrong-password and user-not-found, so all three codes give the
// same text.
const QString kIncorrect = QStringLiteral("Email or password is incorrect. You can use the reset email option below.");
}  // namespace

class SignInRulesTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // From these rows: surrounding blanks are trimmed, and blanks, no-break spaces or newlines
  // inside are refused. Exactly one at sign is allowed, with text before it and a dot after it
  // that has text on both sides. Non-ASCII letters are accepted.
  void validateAdminEmail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addRow("plain address") << "admin@velmora.tv" << true;
    QTest::addRow("blanks around") << "  admin@velmora.tv \t" << true;
    QTest::addRow("subdomain and plus") << "a.b+c@mail.velmora.co.uk" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("blank only") << "   " << false;
    QTest::addRow("no dot after the at sign") << "admin@localhost" << false;
    // The dot has to be after the at sign; a dot only in the local part does not count.
    QTest::addRow("dot only before the at sign") << "first.last@host" << false;
    QTest::addRow("blank inside") << "ad min@velmora.tv" << false;
    QTest::addRow("no-break space inside") << "ad\u00a0min@velmora.tv" << false;
    QTest::addRow("two at signs") << "a@b@velmora.tv" << false;
    QTest::addRow("nothing before the at sign") << "@velmora.tv" << false;
    QTest::addRow("nothing after the last dot") << "admin@velmora." << false;
    QTest::addRow("nothing between at sign and dot") << "admin@.tv" << false;
    QTest::addRow("newline inside") << "admin@velmora.tv\nx@y.z" << false;
    QTest::addRow("non-ASCII letters") << "ádmin@vélmora.tv" << true;
  }
  void validateAdminEmail() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<QString> error = velmora::validateAdminEmail(text);
    // An address is valid exactly when no error is returned; every error is the same text.
    QCOMPARE(!error.has_value(), valid);
    if (error)
      QCOMPARE(*error, kEmailError);
  }

  // The error column holds an empty string when none is expected, matching value_or(QString()) in
  // the test slot.
  void validateAdminPassword_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("resetMode");
    QTest::addColumn<QString>("error");  // empty: none
    QTest::addRow("empty") << "" << false << "Enter your password.";
    // In reset mode an empty password is accepted.
    QTest::addRow("empty, reset mode") << "" << true << "";
    // Passwords are not trimmed, so blanks alone count as a password.
    QTest::addRow("blanks pass") << "   " << false << "";
    QTest::addRow("any text") << "s3cret" << false << "";
  }
  void validateAdminPassword() {
    QFETCH(QString, text);
    QFETCH(bool, resetMode);
    QFETCH(QString, error);
    QCOMPARE(velmora::validateAdminPassword(text, resetMode).value_or(QString()), error);
  }

  // Codes match exactly: an unknown code, an upper-case variant of a known one and the empty code
  // all give the general text.
  void describeAuthError_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addRow("invalid-email") << "invalid-email" << "Enter a valid email address.";
    QTest::addRow("invalid-credential") << "invalid-credential" << kIncorrect;
    QTest::addRow("wrong-password") << "wrong-password" << kIncorrect;
    QTest::addRow("user-not-found") << "user-not-found" << kIncorrect;
    QTest::addRow("user-disabled") << "user-disabled" << "This account is disabled. Contact the project owner.";
    QTest::addRow("network-request-failed") << "network-request-failed"
                                            << "Cannot reach Firebase. Check your internet connection and try again.";
    QTest::addRow("too-many-requests") << "too-many-requests"
                                       << "Too many attempts. Please wait a few minutes and try again.";
    QTest::addRow("operation-not-allowed")
        << "operation-not-allowed"
        << "Email/password sign-in is not enabled for this Firebase project. Contact the project owner.";
    QTest::addRow("other code") << "internal-error" << "Sign-in request failed. Please try again.";
    QTest::addRow("case matters") << "USER-DISABLED" << "Sign-in request failed. Please try again.";
    QTest::addRow("empty code") << "" << "Sign-in request failed. Please try again.";
  }
  void describeAuthError() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QCOMPARE(velmora::describeAuthError(code), message);
  }
};

QTEST_GUILESS_MAIN(SignInRulesTest)
#include "tst_signinrules.moc"
