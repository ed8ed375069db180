// The file-selector plugin as the application reaches it: through the engine
// binding under "FileSelectorWindows", with a real (non-native) Qt dialog.

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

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

QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

const QList<file_selector::TypeGroup> kImages{{QStringLiteral("Images"), {QStringLiteral("jpg"), QStringLiteral(".png")}}};

}  // namespace

class FileSelectorTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    m_controller = std::make_unique<veneer::VeneerViewController>(800, 600, testProject());
    QVERIFY(m_controller->view());
    QVERIFY(!veneer::Binding::ensureInitialized().service(QString::fromLatin1(file_selector::kPluginName)));
    FileSelectorWindowsRegisterWithRegistrar(m_controller->engine()->registrarForPlugin(file_selector::kPluginName));
    m_service = veneer::Binding::ensureInitialized().serviceAs<file_selector::FileSelectorService>(
        QString::fromLatin1(file_selector::kPluginName));
    QVERIFY(m_service);
    QVERIFY(m_file.open());
  }

  void cleanupTestCase() { m_controller.reset(); }

  void cleanup() { qunsetenv("VELMORA_FILE_SELECTOR_PICK"); }

  void chosenFileIsAnswered() {
    auto task = m_service->openFile(QStringLiteral("Choose image"), kImages);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog()));
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.jpg *.png)")});
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose image"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(m_file.fileName());
    static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open button does
    const std::optional<QString> chosen = QCoro::waitFor(task);
    QVERIFY(chosen.has_value());
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(m_file.fileName()).canonicalFilePath());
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
  QTemporaryFile m_file{QDir::tempPath() + QStringLiteral("/poster-XXXXXX.png")};
};

QTEST_MAIN(FileSelectorTest)
#include "tst_fileselector.moc"
