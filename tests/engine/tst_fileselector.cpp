// The file-selector plugin as the application reaches it: through the engine
// binding under "FileSelectorWindows", with a real (non-native) Qt dialog.

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <qcoro/qcorotask.h>

#include "file_selector.h"
#include "file_selector_windows.h"
#include "veneer/binding.h"
#include "veneer/client/veneerviewcontroller.h"

namespace {

veneer::EngineProject testProject() {
  const std::u16string data = (qEnvironmentVariable("VELMORA_TEST_DATA_ROOT") + QStringLiteral("/data")).toStdU16String();
  veneer::EngineProject project;
  project.assetFolder = data + u"/veneer_assets";
  project.icuDataFile = data + u"/icudtl.dat";
  project.aotLibraryFile = data + u"/app.so";
  return project;
}

// Typed key by key through the window, to whatever has its focus.
void typeThrough(QWindow* window, const QString& text) {
  // Each character becomes one key click of its Latin-1 value, so text outside Latin-1 does not
  // type as written.
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Answers the first visible top-level file dialog, or null; callers poll it, since the dialog may
// not be up yet when openFile returns its task.
QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// One type group whose extensions are given with and without a leading dot; chosenFileIsAnswered
// expects both to come out as "Images (*.jpg *.png)".
const QList<file_selector::TypeGroup> kImages{{QStringLiteral("Images"), {QStringLiteral("jpg"), QStringLiteral(".png")}}};

}  // namespace

// Slots run in the order declared and share one service: opensInThePicturesFolder needs a run in
// which nothing was chosen yet, and opensInTheLastFolderUsed needs the earlier tests to have
// chosen m_file, so reordering them breaks those checks.
class FileSelectorTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    m_controller = std::make_unique<veneer::VeneerViewController>(800, 600, testProject());
    QVERIFY(m_controller->view());
    // The service must be absent before the plugin registers with the engine's registrar and
    // present after, so registration is what provides it.
    QVERIFY(!veneer::Binding::ensureInitialized().service(QString::fromLatin1(file_selector::kPluginName)));
    FileSelectorWindowsRegisterWithRegistrar(m_controller->engine()->registrarForPlugin(file_selector::kPluginName));
    m_service = veneer::Binding::ensureInitialized().serviceAs<file_selector::FileSelectorService>(
        QString::fromLatin1(file_selector::kPluginName));
    QVERIFY(m_service);
    // QTemporaryFile creates its file only on open, and the dialog's ExistingFile mode needs a
    // real file to choose.
    QVERIFY(m_file.open());
  }

  void cleanupTestCase() { m_controller.reset(); }

  void cleanup() {
    // cleanup runs after every test function and data row, so a pick left by the test seam cannot
    // make a later test answer without its dialog.
    qunsetenv("VELMORA_FILE_SELECTOR_PICK");
    // A failed check leaves its dialog open: close it, so that its wait ends.
    while (QFileDialog* left = openDialog()) left->reject();
  }

  // A fresh run opens in the user's pictures folder, as a dialog of the
  // console's window without minimise or maximise buttons, and Escape cancels.
  void opensInThePicturesFolder() {
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // A temporary home with an empty Pictures folder and its own config folder, so the start
    // folder resolves there; both variables are put back once the dialog is up.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    auto task = m_service->openFile(QStringLiteral("Choose image"), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(dialog->directory().canonicalPath(), QDir(home.path() + QStringLiteral("/Pictures")).canonicalPath());

    QWidget* window = veneer::Binding::ensureInitialized().viewWidget()->window();
    QCOMPARE(dialog->parentWidget()->window(), window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The dialog is centred on the console window within two pixels of Manhattan distance: an
    // offset of (1, 1) passes, (2, 1) does not.
    const QPoint offset = dialog->frameGeometry().center() - window->frameGeometry().center();
    QVERIFY(offset.manhattanLength() <= 2);

    // Escape goes to the focused widget when there is one, else to the dialog itself; a cancelled
    // dialog answers an empty optional.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
    QVERIFY(!QCoro::waitFor(task).has_value());
  }

  // Every detail column shows its whole heading and values; the name takes the rest.
  void detailColumnsFit() {
    // A long name and 300 * 1024 = 307200 bytes give the name and size columns wide values.
    QTemporaryDir folder;
    QFile file(folder.path() + QStringLiteral("/poster-2026-12-16-night-shift-season-two.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300 * 1024, 'x'));
    file.close();
    auto task = m_service->openFile(QString(), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    dialog->setDirectory(folder.path());
    auto* details = dialog->findChild<QTreeView*>();
    QVERIFY(details);
    // The file system model fills in the background, so the check waits until the view shows and
    // its root holds the one file.
    QTRY_VERIFY(details->isVisible() && details->model()->rowCount(details->rootIndex()) == 1);
    QHeaderView* header = details->header();
    int used = 0;
    // Sums the widths of the visible columns; the name column only counts toward that sum, and
    // each other visible column must be as wide as its heading's hint and its widest value.
    for (int column = 0; column < header->count(); ++column) {
      if (header->isSectionHidden(column)) continue;
      used += header->sectionSize(column);
      if (column == 0) continue;
      // QTreeView makes sizeHintForColumn protected, so it is called through the QAbstractItemView
      // base, where it is public and still dispatches to the tree view's override.
      const int needed = qMax(header->sectionSizeHint(column), static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column));
      QTRY_VERIFY2(header->sectionSize(column) >= needed,
                   qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(needed)));
    }
    QVERIFY2(used <= details->viewport()->width(),
             qPrintable(QStringLiteral("%1 wide in %2").arg(used).arg(details->viewport()->width())));
    dialog->reject();
    QVERIFY(!QCoro::waitFor(task).has_value());
  }

  void chosenFileIsAnswered() {
    auto task = m_service->openFile(QStringLiteral("Choose image"), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.jpg *.png)")});
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose image"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(m_file.fileName());
    // QFileDialog declares accept() protected; calling it through QDialog runs the same override.
    static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open button does
    const std::optional<QString> chosen = QCoro::waitFor(task);
    QVERIFY(chosen.has_value());
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(m_file.fileName()).canonicalFilePath());
  }

  // A file picked by typing its name and pressing Return: the console's
  // window is active again and the control that opened the dialog has the
  // focus, so the next keys reach it.
  void returnInTheDialogGivesTheFocusBack() {
    QWidget* window = veneer::Binding::ensureInitialized().viewWidget()->window();
    window->show();
    auto* choose = new QPushButton(QStringLiteral("Choose image"), window);
    choose->move(20, 20);
    choose->show();
    int presses = 0;
    connect(choose, &QPushButton::clicked, this, [&presses] { ++presses; });
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    choose->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), choose);

    auto task = m_service->openFile(QStringLiteral("Choose image"), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    // Keys are sent only once the dialog is active and holds the focus, else they could land in
    // the console window.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    typeThrough(dialog->windowHandle(), m_file.fileName());
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    const std::optional<QString> chosen = QCoro::waitFor(task);
    QVERIFY(chosen.has_value());
    QTRY_COMPARE(QApplication::activeWindow(), window);
    // One Space on the console window must press the button exactly once, which shows the focus
    // came back to it and not just to the window.
    QCOMPARE(QApplication::focusWidget(), choose);
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QCOMPARE(presses, 1);
    delete choose;
  }

  // The next dialog of the run opens where the last file was chosen.
  void opensInTheLastFolderUsed() {
    auto task = m_service->openFile(QString(), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    // The service remembers the folder of the last chosen file across calls; m_file was chosen by
    // the tests before this one.
    QCOMPARE(dialog->directory().canonicalPath(), QFileInfo(m_file.fileName()).canonicalPath());
    dialog->reject();
    QVERIFY(!QCoro::waitFor(task).has_value());
  }

  void cancelledDialogAnswersNone() {
    auto task = m_service->openFile(QString(), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    dialog->reject();
    QVERIFY(!QCoro::waitFor(task).has_value());
  }

  void testSeamAnswersWithoutADialog_data() {
    QTest::addColumn<QByteArray>("pick");
    QTest::addColumn<std::optional<QString>>("expected");
    // A path in the pick variable is answered as given, and an empty value answers as a cancel.
    QTest::addRow("path") << QByteArray("/tmp/poster.png") << std::optional<QString>(QStringLiteral("/tmp/poster.png"));
    QTest::addRow("empty: cancelled") << QByteArray() << std::optional<QString>();
  }

  void testSeamAnswersWithoutADialog() {
    QFETCH(QByteArray, pick);
    QFETCH(std::optional<QString>, expected);
    qputenv("VELMORA_FILE_SELECTOR_PICK", pick);
    QCOMPARE(QCoro::waitFor(m_service->openFile(QString(), kImages)), expected);
    QVERIFY(!openDialog());
  }

private:
  std::unique_ptr<veneer::VeneerViewController> m_controller;
  file_selector::FileSelectorService* m_service = nullptr;
  // The file the tests choose; its XXXXXX becomes unique characters when it is opened, and it is
  // removed when the test object is destroyed.
  QTemporaryFile m_file{QDir::tempPath() + QStringLiteral("/poster-XXXXXX.png")};
};

QTEST_MAIN(FileSelectorTest)
#include "tst_fileselector.moc"
