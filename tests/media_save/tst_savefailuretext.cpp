// describeSaveFailure: the first matching kind of error decides the text.

#include <functional>

#include <QtTest/QtTest>

#include "app/core/errors.h"
#include "app/core/savequeue.h"
#include "app/core/studioclient.h"
#include "app/media/mediasave.h"
#include "app/media/posterpipeline.h"
#include "cloud/errors.h"

using namespace velmora;

namespace {

using Thrower = std::function<void()>;

// Expected texts. kGeneral is what every error not matched by a more specific kind must fall back
// to.
const QString kGeneral = QStringLiteral("Save failed. Your form has been kept; please try again.");
const QString kTimeout = QStringLiteral(
    "Save confirmation is taking longer than expected. Your draft is kept. Check your connection and retry; the same "
    "record will be used.");
const QString kSignIn = QStringLiteral("Save failed. Sign in again with an administrator account.");
const QString kConnection = QStringLiteral("Save failed. Check your connection and try again; your form has been kept.");
const QString kDeleted = QStringLiteral("This media item was deleted elsewhere. Cancel editing and add it again if needed.");
const QString kTooLarge = QStringLiteral("Save failed. Check the media fields and choose a smaller poster image.");

// The code is captured as a bare pointer, so callers pass string literals, which stay alive as
// long as the returned lambda.
Thrower cloudError(const char* code) {
  return [code] {
    throw cloud::CloudError(QStringLiteral("cloud_firestore"), QString::fromLatin1(code), QStringLiteral("details"));
  };
}

// Runs the thrower and hands back whatever it threw as an exception_ptr, whether or not it is a
// std::exception, so the exception_ptr overload of describeSaveFailure can be checked with
// non-standard types such as int. It yields null only if the thrower returns normally.
std::exception_ptr capture(const Thrower& thrower) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

// Registers the std::function type so QTest can store it in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Thrower)

class TestSaveFailureText : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Each row pairs an error with the exact text describeSaveFailure must give for it, both through
  // the exception_ptr overload and through the std::exception overload.
  void text_data() {
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("expected");

    // A StudioApiError's own message is shown as-is, whatever its status: 409, 500 and no status
    // all pass their text through.
    QTest::addRow("back-end detail") << Thrower([] { throw StudioApiError(QStringLiteral("Title taken."), 409); })
                                     << QStringLiteral("Title taken.");
    QTest::addRow("back-end refusal without detail")
        << Thrower([] { throw StudioApiError(QStringLiteral("Save failed. Please retry."), 500); })
        << QStringLiteral("Save failed. Please retry.");
    QTest::addRow("back-end sign-in text") << Thrower([] { throw StudioApiError(QStringLiteral("Sign in again.")); })
                                           << QStringLiteral("Sign in again.");
    QTest::addRow("save budget spent") << Thrower([] { throw SaveTimeoutError(); }) << kTimeout;
    QTest::addRow("format error") << Thrower([] { throw FormatError(QStringLiteral("Episode draft format is not supported.")); })
                                  << QStringLiteral("Episode draft format is not supported.");
    // The poster error is not mapped to a cloud text: its own message comes through, the same one
    // the pipeline's refusals carry.
    QTest::addRow("poster above the decoder's limit") << Thrower([] { throw PosterTooLargeError(); })
                                                      << QStringLiteral("The selected poster is not a supported image.");
    QTest::addRow("permission-denied") << cloudError("permission-denied") << kSignIn;
    QTest::addRow("unauthenticated") << cloudError("unauthenticated") << kSignIn;
    QTest::addRow("unavailable") << cloudError("unavailable") << kConnection;
    QTest::addRow("deadline-exceeded") << cloudError("deadline-exceeded") << kConnection;
    QTest::addRow("not-found") << cloudError("not-found") << kDeleted;
    QTest::addRow("resource-exhausted") << cloudError("resource-exhausted") << kTooLarge;
    QTest::addRow("invalid-argument") << cloudError("invalid-argument") << kTooLarge;
    // Any cloud code not listed above, here "aborted", gets the general text.
    QTest::addRow("other cloud code") << cloudError("aborted") << kGeneral;
    // Case matters: "Not-Found" does not match the not-found text and falls back to the general
    // one.
    QTest::addRow("codes compare exactly") << cloudError("Not-Found") << kGeneral;
    // A code that reads like a connection failure still gets the general text when the CloudError
    // comes from the "firebase_auth" plugin rather than "cloud_firestore".
    QTest::addRow("identity error code") << Thrower([] {
      throw cloud::CloudError(QStringLiteral("firebase_auth"), QStringLiteral("network-request-failed"), {});
    }) << kGeneral;
    // Only SaveTimeoutError gets kTimeout; a plain TimeoutError is treated like any other error.
    QTest::addRow("request time-out outside the queue") << Thrower([] { throw TimeoutError(); }) << kGeneral;
    QTest::addRow("connection failure") << Thrower([] { throw ConnectionError(QStringLiteral("Connection refused")); })
                                        << kGeneral;
    // A MessageError's text is not shown: the general text replaces it.
    QTest::addRow("missing sign-in of the builder")
        << Thrower([] { throw MessageError(QStringLiteral("Sign in before saving media.")); }) << kGeneral;
    QTest::addRow("type error") << Thrower([] { throw TypeError(QStringLiteral("not a number")); }) << kGeneral;
    QTest::addRow("standard error") << Thrower([] { throw std::runtime_error("boom"); }) << kGeneral;
  }
  // Checks both overloads with the same expected text. The second call runs inside a catch for
  // const std::exception&, so each row's error must derive from std::exception; otherwise it would
  // escape the slot and fail the test.
  void text() {
    QFETCH(Thrower, thrower);
    QFETCH(QString, expected);
    QCOMPARE(describeSaveFailure(capture(thrower)), expected);
    try {
      thrower();
    } catch (const std::exception& error) {
      QCOMPARE(describeSaveFailure(error), expected);
    }
  }

  // Anything that is not an exception class, and an empty exception_ptr, both fall back to
  // kGeneral.
  void notAnExceptionClass() {
    QCOMPARE(describeSaveFailure(capture([] { throw 42; })), kGeneral);
    QCOMPARE(describeSaveFailure(std::exception_ptr()), kGeneral);
  }
};

QTEST_GUILESS_MAIN(TestSaveFailureText)
#include "tst_savefailuretext.moc"
