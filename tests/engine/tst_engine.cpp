// The engine library through its function interface and its client wrappers,
// on the test application library.

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "veneer/binding.h"
#include "veneer/client/veneerviewcontroller.h"
#include "win32_qt.h"

using veneer::EngineProject;

namespace {

// The engine's paths are UTF-16 strings, so each QString is converted with toStdU16String.
veneer::WideString wide(const QString& text) { return text.toStdU16String(); }

// The paths use backslashes, as a Windows project writes them. The "all there" row of
// creationChecksItsFiles shows that the engine accepts them.
EngineProject testProject() {
  const QString data = qEnvironmentVariable("VELMORA_TEST_DATA_ROOT") + QStringLiteral("/data");
  EngineProject project;
  project.assetFolder = wide(data + QStringLiteral("\\veneer_assets"));
  project.icuDataFile = wide(data + QStringLiteral("\\icudtl.dat"));
  project.aotLibraryFile = wide(data + QStringLiteral("\\app.so"));
  return project;
}

// `arguments` holds the argument pointers that the properties may point to. It stays alive until
// VeneerDesktopEngineCreate returns, because both live in this scope.
VeneerDesktopEngineRef createEngine(const EngineProject& project) {
  std::vector<const char*> arguments;
  const VeneerDesktopEngineProperties properties = veneer::makeLaunchProperties(project, arguments);
  return VeneerDesktopEngineCreate(&properties);
}

// Points file descriptor 2 at a temporary file while `action` runs, so text the engine writes to
// stderr is captured whether or not it goes through Qt. Flushing before the swap and again before
// the restore keeps buffered output on the side it was written for. Descriptor 2 is then restored
// and the file is read back in 512-byte chunks.
QByteArray captureStandardError(const std::function<void()>& action) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* file = std::tmpfile();
  dup2(fileno(file), STDERR_FILENO);
  action();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(file);
  QByteArray text;
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, qsizetype(n));
  std::fclose(file);
  return text;
}

// Counts next-frame callbacks; cleanup() resets it between tests.
int frames = 0;
void countFrame(void*) { ++frames; }

// Set to the application's root widget just before shutdown. releaseService records whether that
// root still existed when a service was released.
QPointer<QWidget> rootWhenReleased;
bool releaseSawRoot = false;
int releases = 0;
void releaseService(void*) {
  ++releases;
  releaseSawRoot = !rootWhenReleased.isNull();
}

// declineAll counts its call and returns false, so the next delegate is asked. answerSeven counts
// its call, writes 7 and claims the message.
bool declineAll(HWND, UINT, WPARAM, LPARAM, void* calls, LRESULT*) {
  ++*static_cast<int*>(calls);
  return false;
}
bool answerSeven(HWND, UINT, WPARAM, LPARAM, void* calls, LRESULT* result) {
  ++*static_cast<int*>(calls);
  *result = 7;
  return true;
}

}  // namespace

class EngineTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Runs after each test: it clears TESTAPP_NO_ROOT so that noFrameWithoutARoot cannot leave later
  // engines without a root, and resets the frame count.
  void cleanup() {
    qunsetenv("TESTAPP_NO_ROOT");
    frames = 0;
  }

  // Each row breaks one input. "garbage" is an 8 KiB file of one repeated byte, which is neither
  // ICU data nor a library. "other-entry" names a second routine that the test application
  // exports, so creation succeeds.
  void creationChecksItsFiles_data() {
    QTest::addColumn<QString>("broken");
    QTest::addColumn<bool>("created");
    QTest::addRow("all there") << QString() << true;
    QTest::addRow("asset folder missing") << "assets" << false;
    QTest::addRow("asset folder is a file") << "assets-file" << false;
    QTest::addRow("ICU data missing") << "icu" << false;
    QTest::addRow("ICU data is not ICU data") << "icu-garbage" << false;
    QTest::addRow("application library missing") << "app" << false;
    QTest::addRow("application library is no library") << "app-garbage" << false;
    QTest::addRow("entry routine missing") << "entry" << false;
    QTest::addRow("entry routine chosen by name") << "other-entry" << true;
  }

  void creationChecksItsFiles() {
    QFETCH(QString, broken);
    QFETCH(bool, created);
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, '\x5a'));
    file.close();
    EngineProject project = testProject();
    if (broken == "assets") project.assetFolder = wide(dir.filePath(QStringLiteral("none")));
    if (broken == "assets-file") project.assetFolder = wide(garbage);
    if (broken == "icu") project.icuDataFile = wide(dir.filePath(QStringLiteral("none")));
    if (broken == "icu-garbage") project.icuDataFile = wide(garbage);
    if (broken == "app") project.aotLibraryFile = wide(dir.filePath(QStringLiteral("none")));
    if (broken == "app-garbage") project.aotLibraryFile = wide(garbage);
    if (broken == "entry") project.entryPointName = "no_such_entry";
    if (broken == "other-entry") project.entryPointName = "testapp_other_entry";
    VeneerDesktopEngineRef engine = nullptr;
    const QByteArray errors = captureStandardError([&] { engine = createEngine(project); });
    QCOMPARE(engine != nullptr, created);
    // An engine is created exactly when nothing was written to stderr: success is silent, and
    // every refusal prints a reason.
    QCOMPARE(errors.isEmpty(), created);  // every refusal says why
    if (engine) QVERIFY(VeneerDesktopEngineDestroy(engine));
  }

  // The ICU data (31 MB here) is mapped once per process, not read onto the
  // heap again by every engine creation.
  void icuDataIsNotCopiedPerEngine() {
    // One engine is created and destroyed before measuring, so any one-time setup is already paid
    // for when heapBefore is taken.
    const EngineProject project = testProject();
    VeneerDesktopEngineRef first = createEngine(project);
    QVERIFY(first);
    QVERIFY(VeneerDesktopEngineDestroy(first));
    // In use on the heap, large blocks that malloc maps on its own included.
    const auto heapInUse = [] {
      // uordblks counts bytes in use in the malloc arenas and hblkhd counts bytes in blocks that
      // malloc mapped separately; together they give the heap in use.
      const struct mallinfo2 info = mallinfo2();
      return info.uordblks + info.hblkhd;
    };
    const size_t heapBefore = heapInUse();
    for (int i = 0; i < 3; ++i) {
      VeneerDesktopEngineRef engine = createEngine(project);
      QVERIFY(engine);
      QVERIFY(VeneerDesktopEngineDestroy(engine));
    }
    const size_t heapAfter = heapInUse();
    const qint64 grown = qint64(heapAfter) - qint64(heapBefore);
    // Three more engines must add less than 4 MiB in total. One 31 MB copy of the ICU data per
    // engine would go far past that.
    QVERIFY2(grown < 4 * 1024 * 1024, qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(grown)));
  }

  // The callback is registered before the root is placed, and it must fire once the root appears.
  // The view is never shown, so the frame comes from offscreen rendering and not from paint
  // events. The callback is dropped after it fires, so a forced redraw does not repeat it;
  // registering it again gives a second frame.
  void nextFrameCallbackFiresOnceAfterTheRootIsPlaced() {
    VeneerDesktopViewControllerRef controller = VeneerDesktopViewControllerCreate(640, 480, createEngine(testProject()));
    QVERIFY(controller);
    VeneerDesktopEngineRef engine = VeneerDesktopViewControllerGetEngine(controller);
    VeneerDesktopEngineSetNextFrameCallback(engine, &countFrame, nullptr);
    QWidget* view = velmora::win32::widgetFromWindow(
        VeneerDesktopViewGetHWND(VeneerDesktopViewControllerGetView(controller)));
    QVERIFY(view && !view->isVisible());  // no paint events: the frame is rendered offscreen
    QTRY_COMPARE(frames, 1);
    QVERIFY(view->findChild<QWidget*>(QStringLiteral("testapp_root")));
    VeneerDesktopViewControllerForceRedraw(controller);
    QTest::qWait(50);
    QCOMPARE(frames, 1);  // once, then dropped
    VeneerDesktopEngineSetNextFrameCallback(engine, &countFrame, nullptr);
    QTRY_COMPARE(frames, 2);
    VeneerDesktopViewControllerDestroy(controller);
  }

  // With TESTAPP_NO_ROOT set, the test application returns before runApp. With no root, even a
  // forced redraw must produce no frame within 200 ms.
  void noFrameWithoutARoot() {
    qputenv("TESTAPP_NO_ROOT", "1");
    VeneerDesktopViewControllerRef controller = VeneerDesktopViewControllerCreate(640, 480, createEngine(testProject()));
    QVERIFY(controller);
    VeneerDesktopEngineSetNextFrameCallback(VeneerDesktopViewControllerGetEngine(controller), &countFrame, nullptr);
    VeneerDesktopViewControllerForceRedraw(controller);
    QTest::qWait(200);
    QCOMPARE(frames, 0);
    VeneerDesktopViewControllerDestroy(controller);
  }

  // Registrars are kept per name: asking for the same name again returns the same handle, and a
  // new name returns a new one. Publishing twice under one name releases the first service at
  // once. At shutdown the second service is released, after the root is gone, the name no longer
  // resolves and the view widget is null.
  void registrarsPublishServicesByName() {
    VeneerDesktopViewControllerRef controller = VeneerDesktopViewControllerCreate(640, 480, createEngine(testProject()));
    QVERIFY(controller);
    VeneerDesktopEngineRef engine = VeneerDesktopViewControllerGetEngine(controller);
    VeneerDesktopPluginRegistrarRef registrar = VeneerDesktopEngineGetPluginRegistrar(engine, "Example");
    QCOMPARE(VeneerDesktopEngineGetPluginRegistrar(engine, "Example"), registrar);
    QVERIFY(VeneerDesktopEngineGetPluginRegistrar(engine, "Other") != registrar);
    QCOMPARE(QByteArray(VeneerDesktopPluginRegistrarGetName(registrar)), QByteArray("Example"));

    veneer::Binding& binding = veneer::Binding::ensureInitialized();
    QVERIFY(!binding.service(QStringLiteral("Example")));
    int first = 1;
    int second = 2;
    releases = 0;
    VeneerDesktopPluginRegistrarPublishService(registrar, &first, &releaseService);
    QCOMPARE(binding.service(QStringLiteral("Example")), static_cast<void*>(&first));
    VeneerDesktopPluginRegistrarPublishService(registrar, &second, &releaseService);
    QCOMPARE(releases, 1);  // the replaced service is released
    QCOMPARE(binding.serviceAs<int>(QStringLiteral("Example")), &second);
    QVERIFY(!binding.service(QStringLiteral("Other")));
    QVERIFY(!binding.service(QStringLiteral("NeverAsked")));

    // Shutdown: the application's screens go before the services.
    QTRY_VERIFY(binding.viewWidget()->findChild<QWidget*>(QStringLiteral("testapp_root")));
    rootWhenReleased = binding.viewWidget()->findChild<QWidget*>(QStringLiteral("testapp_root"));
    VeneerDesktopViewControllerDestroy(controller);
    QCOMPARE(releases, 2);
    QVERIFY(!releaseSawRoot);
    QVERIFY(!binding.service(QStringLiteral("Example")));
    QVERIFY(!binding.viewWidget());
  }

  // Without delegates the message is not handled. Delegates are asked in the order they were
  // registered: A declines, then B answers 7, each called once. Once B is unregistered, only A is
  // asked and declines, so the message goes unhandled again.
  void windowProcDelegatesAreAskedInOrder() {
    VeneerDesktopViewControllerRef controller = VeneerDesktopViewControllerCreate(640, 480, createEngine(testProject()));
    QVERIFY(controller);
    VeneerDesktopEngineRef engine = VeneerDesktopViewControllerGetEngine(controller);
    LRESULT result = 0;
    QVERIFY(!VeneerDesktopViewControllerHandleTopLevelWindowProc(controller, nullptr, WM_SIZE, 0, 0, &result));
    int declined = 0;
    int answered = 0;
    VeneerDesktopPluginRegistrarRef a = VeneerDesktopEngineGetPluginRegistrar(engine, "A");
    VeneerDesktopPluginRegistrarRef b = VeneerDesktopEngineGetPluginRegistrar(engine, "B");
    VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(a, &declineAll, &declined);
    VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(b, &answerSeven, &answered);
    QVERIFY(VeneerDesktopViewControllerHandleTopLevelWindowProc(controller, nullptr, WM_SIZE, 0, 0, &result));
    QCOMPARE(result, LRESULT(7));
    QCOMPARE(declined, 1);
    QCOMPARE(answered, 1);
    VeneerDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(b, &answerSeven);
    QVERIFY(!VeneerDesktopViewControllerHandleTopLevelWindowProc(controller, nullptr, WM_SIZE, 0, 0, &result));
    VeneerDesktopViewControllerDestroy(controller);
  }

  // Worked number: a device pixel ratio of 1.25 gives qRound(96 × 1.25) = 120. A null monitor and
  // the primary screen's monitor must both give this value.
  void dpiIsTheScreenRatioTimes96() {
    QCOMPARE(VeneerDesktopGetDpiForMonitor(nullptr), UINT(qRound(96 * qApp->primaryScreen()->devicePixelRatio())));
    QCOMPARE(VeneerDesktopGetDpiForMonitor(velmora::win32::monitorFromScreen(qApp->primaryScreen())),
             UINT(qRound(96 * qApp->primaryScreen()->devicePixelRatio())));
  }

  void launchPropertiesCarryTheProject_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("none") << QStringList();
    QTest::addRow("a and b") << QStringList{"a", "b"};
    // An empty string must stay in the list as its own argument and not be dropped.
    QTest::addRow("empty argument kept") << QStringList{"", "x"};
  }

  // argc follows the list and argv is null when the list is empty. The assets path comes back as
  // the same UTF-16 text. With no entry name set, entry_point is empty and both engine options are
  // 0.
  void launchPropertiesCarryTheProject() {
    QFETCH(QStringList, arguments);
    EngineProject project = testProject();
    for (const QString& argument : arguments) project.entryArguments.push_back(argument.toStdString());
    std::vector<const char*> pointers;
    const VeneerDesktopEngineProperties properties = veneer::makeLaunchProperties(project, pointers);
    QCOMPARE(properties.entry_argc, int(arguments.size()));
    if (arguments.isEmpty()) {
      QVERIFY(properties.entry_argv == nullptr);
    } else {
      for (int i = 0; i < arguments.size(); ++i) {
        QCOMPARE(QString::fromUtf8(properties.entry_argv[i]), arguments[i]);
      }
    }
    QCOMPARE(QString::fromUtf16(properties.assets_path), QString::fromStdU16String(project.assetFolder));
    QCOMPARE(QByteArray(properties.entry_point), QByteArray());
    QCOMPARE(properties.engine_option_a, 0);
    QCOMPARE(properties.engine_option_b, 0);

    // The engine copies them: the application sees them after the record is gone.
    VeneerDesktopViewControllerRef controller = VeneerDesktopViewControllerCreate(64, 48, createEngine(project));
    QVERIFY(controller);
    // The engine made its own copy of the arguments, so the application reads the full list, empty
    // strings included.
    QCOMPARE(veneer::Binding::ensureInitialized().entryArguments(), arguments);
    VeneerDesktopViewControllerDestroy(controller);
  }

  // With the library missing, the client wrapper prints a failure message and keeps an engine
  // object but gets no view. It then declines window messages, and asking that engine for a
  // registrar returns null along with a message to call Run first.
  void clientReportsAnEngineThatDoesNotRun() {
    EngineProject project = testProject();
    project.aotLibraryFile = wide(QStringLiteral("/nonexistent/app.so"));
    std::unique_ptr<veneer::VeneerViewController> controller;
    QByteArray errors = captureStandardError([&] { controller = std::make_unique<veneer::VeneerViewController>(640, 480, project); });
    QVERIFY(errors.endsWith("Failed to create view controller.\n"));
    QVERIFY(controller->engine());
    QVERIFY(!controller->view());
    QVERIFY(!controller->handleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0));
    VeneerDesktopPluginRegistrarRef registrar = nullptr;
    errors = captureStandardError([&] { registrar = controller->engine()->registrarForPlugin("FileSelectorWindows"); });
    QVERIFY(!registrar);
    QCOMPARE(errors, QByteArray("Cannot get plugin registrar on an engine that isn't running; call Run first.\n"));
  }

  // The client's callback form runs only once: a second forced redraw does not run it again.
  void clientRunsTheNextFrameActionOnce() {
    veneer::VeneerViewController controller(640, 480, testProject());
    QVERIFY(controller.view());
    int runs = 0;
    controller.engine()->setNextFrameCallback([&runs] { ++runs; });
    controller.forceRedraw();
    QTRY_COMPARE(runs, 1);
    controller.forceRedraw();
    QTest::qWait(50);
    QCOMPARE(runs, 1);
  }
};

// Uses a full QApplication, since the view controllers create widgets.
QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
