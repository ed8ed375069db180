// Every dialog of the console belongs to the console's window: modal to it,
// centred on it, in the theme's surface and text colours, without minimise
// or maximise buttons; Escape closes it as its "Cancel" or dismissal does.

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <functional>

#include <qcoro/qcorotask.h>

#include "accountactiondialogs.h"
#include "colorscheme.h"
#include "homesectiontextdialog.h"
#include "medialibrarydeletedialog.h"
#include "moderatorcreateddialog.h"
#include "consoledialog.h"
#include "studiotheme.h"

using namespace velmora;

namespace {

// Opens one dialog over `window`; answers what the dialog answered once it closed.
using DialogRun = std::function<std::function<QString()>(QWidget* window)>;

// Starts a task and returns a shared slot that stays empty until the task ends, then holds its
// result, so tests can poll it instead of awaiting. The inner coroutine owns both the task and a
// copy of the shared pointer, so the slot lives as long as the caller or that coroutine still
// holds it.
template <typename T>
std::shared_ptr<std::optional<T>> keep(QCoro::Task<T> task) {
  auto answer = std::make_shared<std::optional<T>>();
  [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<void> {
    *into = co_await std::move(running);
  }(std::move(task), answer);
  return answer;
}

// Returns the first visible QDialog in the window's findChildren order, or null when none is
// shown.
QDialog* shownDialog(QWidget* window) {
  for (QDialog* dialog : window->findChildren<QDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

// Lets a DialogRun value travel through a QTest data column.
Q_DECLARE_METATYPE(DialogRun)

class TestConsoleDialogs : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The theme is applied to the whole application once, so every dialog built in these tests takes
  // its palette from kStudioColorScheme.
  void initTestCase() { applyStudioTheme(*qApp); }

  void dialogsBelongToTheConsoleWindow_data() {
    QTest::addColumn<DialogRun>("run");
    QTest::addColumn<QString>("dismissed");

    // While the task runs the answer reads "open". Afterwards it reads "reason" when the result
    // tests true and "none" otherwise, and Escape must give "none".
    QTest::addRow("Block user") << DialogRun([](QWidget* window) {
      auto answer = keep(askBlockReason(window));
      return std::function<QString()>([answer] {
        return !answer->has_value() ? QStringLiteral("open") : **answer ? QStringLiteral("reason") : QStringLiteral("none");
      });
    }) << QStringLiteral("none");
    QTest::addRow("Delete account") << DialogRun([](QWidget* window) {
      // The confirmation result maps to "true" or "false". Dismissing the dialog must answer
      // "false", as Cancel does.
      auto answer = keep(askConfirmation(window, QStringLiteral("Delete account"),
                                         QStringLiteral("Remove Mya and all linked devices from admin list?"),
                                         QStringLiteral("Delete")));
      return std::function<QString()>([answer] {
        return !answer->has_value() ? QStringLiteral("open") : **answer ? QStringLiteral("true") : QStringLiteral("false");
      });
    }) << QStringLiteral("false");
    QTest::addRow("Rename section") << DialogRun([](QWidget* window) {
      // saved keeps "not saved" unless the save action runs, and closed turns true only after
      // promptForText's task ends. An answer of "not saved" therefore means the prompt closed
      // without saving.
      auto saved = std::make_shared<QString>(QStringLiteral("not saved"));
      auto closed = std::make_shared<bool>(false);
      [](QWidget* context, std::shared_ptr<QString> into, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        // Named locals: GCC 12 destroys an awaited call's temporaries twice.
        const QString current = QStringLiteral("Drama");
        const QString title = QStringLiteral("Rename section");
        const TextSaveAction save = [into](QString text) -> QCoro::Task<void> {
          *into = text;
          co_return;
        };
        QCoro::Task<void> prompting = promptForText(context, current, save, title);
        co_await std::move(prompting);
        *done = true;
      }(window, saved, closed);
      return std::function<QString()>([saved, closed] { return *closed ? *saved : QStringLiteral("open"); });
    }) << QStringLiteral("not saved");
    QTest::addRow("Delete media?") << DialogRun([](QWidget* window) {
      // The dialog is parented to the window, and the connection lives in the dialog's own
      // context. answer stays -1 until finished fires.
      auto* dialog = new MediaLibraryDeleteDialog(QStringLiteral("Dune"), window);
      auto answer = std::make_shared<int>(-1);
      QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) { *answer = result; });
      openConsoleDialog(dialog);
      return std::function<QString()>([answer] {
        // The answer reads -1 as "open", confirmed as "delete", and any other result as "nothing",
        // which is what Escape must produce.
        return *answer < 0 ? QStringLiteral("open")
                           : *answer == MediaLibraryDeleteDialog::confirmed ? QStringLiteral("delete")
                                                                             : QStringLiteral("nothing");
      });
    }) << QStringLiteral("nothing");
    QTest::addRow("Moderator account created") << DialogRun([](QWidget* window) {
      // This dialog offers only a dismissal, so the answer records only whether finished fired.
      auto* dialog = new ModeratorCreatedDialog(
          {QStringLiteral("uid-1"), QStringLiteral("mod@velmora.test"), QStringLiteral("https://velmora.test/setup")},
          window);
      auto closed = std::make_shared<bool>(false);
      QObject::connect(dialog, &QDialog::finished, dialog, [closed] { *closed = true; });
      openConsoleDialog(dialog);
      return std::function<QString()>([closed] { return *closed ? QStringLiteral("closed") : QStringLiteral("open"); });
    }) << QStringLiteral("closed");
  }

  void dialogsBelongToTheConsoleWindow() {
    QFETCH(DialogRun, run);
    QFETCH(QString, dismissed);

    // A real top-level window with fixed geometry is exposed before any dialog opens, so modality
    // and centring have a window to refer to.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmora Studio"));
    window.setGeometry(120, 80, 1264, 681);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const std::function<QString()> answer = run(&window);
    QDialog* dialog = nullptr;
    // The check polls because the dialog may only show after queued events run. The extra
    // parentheses mark the assignment inside the condition as intended.
    QTRY_VERIFY((dialog = shownDialog(&window)));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Modal to the console's window, a window of its own over it.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->window(), dialog);
    QCOMPARE(dialog->parentWidget()->window(), &window);
    const Qt::WindowFlags flags = dialog->windowFlags();
    // The window-type bits must be exactly Qt::Dialog. CustomizeWindowHint limits the frame to the
    // hints listed after it: title and close, with no minimise or maximise buttons.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Centred on the console's window.
    const QPoint offset = dialog->frameGeometry().center() - window.frameGeometry().center();
    // A Manhattan length of at most 2 allows for rounding; for example, an offset of (1,1) passes
    // but (3,0) fails.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));

    // The theme's surface and text colours, as painted.
    const QColor surface = QColor::fromRgba(kStudioColorScheme.surface);
    QCOMPARE(dialog->palette().color(QPalette::Window), surface);
    QCOMPARE(dialog->palette().color(QPalette::WindowText), QColor::fromRgba(kStudioColorScheme.onSurface));
    // The palette alone does not prove what is painted, so two grabbed pixels are compared as
    // well: one near the top-left corner and one at mid height near the right edge.
    const QImage painted = dialog->grab().toImage();
    QCOMPARE(painted.pixelColor(3, 3), surface);
    QCOMPARE(painted.pixelColor(painted.width() - 4, painted.height() / 2), surface);

    // Escape closes it as "Cancel" (or the dismissal) does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    // This must poll, because the answer is only set after the dialog finishes and the awaiting
    // code resumes.
    QTRY_COMPARE(answer(), dismissed);
    QTRY_VERIFY(!shownDialog(&window));
  }

  // The block dialog's field stands above its buttons, and Tab goes that way.
  void tabFollowsTheDialogsScreenOrder() {
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The slot is kept so the test can wait at the end until the block-reason task has finished.
    auto answer = keep(askBlockReason(&window));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(&window)));
    auto* reason = dialog->findChild<QPlainTextEdit*>(QStringLiteral("blockReasonField"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"));
    auto* block = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
    dialog->activateWindow();
    // Focus is placed on the field after the dialog is activated, so the first Tab starts from the
    // field and not from wherever the dialog put focus.
    reason->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), reason);
    // The expected Tab order is the field, then Cancel, then the confirm button.
    QTest::keyClick(reason, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), block);
    // Rejecting the dialog closes it, so the pending task finishes before the window goes out of
    // scope.
    dialog->reject();
    QTRY_VERIFY(answer->has_value());
  }
};

// Builds a widgets application, which the windows and dialogs here need.
QTEST_MAIN(TestConsoleDialogs)
#include "tst_consoledialogs.moc"
