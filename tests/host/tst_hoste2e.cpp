// End to end: the built velmora_admin in a program folder of its own, with the
// test application as data/app.so. The window test runs on a real X server
// (Xvfb) and talks to it as a window manager would.

#include <cstdlib>
#include <memory>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <xcb/xcb.h>

namespace {

// Which data files makeProgramFolder lays out; all present by default, and icuIsGarbage puts a
// 4096-byte file of 'x' where the ICU link would go, whatever icu says.
struct Files {
  bool assets = true;
  bool icu = true;
  bool icuIsGarbage = false;
  bool app = true;
};
}  // namespace
// Lets Files be a QTest data column; the macro must be used at global scope, hence the break in
// the anonymous namespace.
Q_DECLARE_METATYPE(Files)
namespace {

// The program folder: velmora_admin (its libraries are found through its
// RPATH, beside the real file) and data/ as the deliverable has it.
bool makeProgramFolder(const QTemporaryDir& folder, const Files& files) {
  const QString program = qEnvironmentVariable("VELMORA_ADMIN");
  const QString testData = qEnvironmentVariable("VELMORA_TEST_DATA_ROOT") + QStringLiteral("/data");
  QDir dir(folder.path());
  // Each step runs only while every earlier one has succeeded, so the result is false from the
  // first failure on.
  bool ok = QFile::link(program, dir.filePath(QStringLiteral("velmora_admin"))) && dir.mkpath(QStringLiteral("data"));
  if (files.assets) ok = ok && dir.mkpath(QStringLiteral("data/veneer_assets/assets/images"));
  if (files.icu && !files.icuIsGarbage) {
    ok = ok && QFile::link(testData + QStringLiteral("/icudtl.dat"), dir.filePath(QStringLiteral("data/icudtl.dat")));
  }
  if (files.icuIsGarbage) {
    QFile garbage(dir.filePath(QStringLiteral("data/icudtl.dat")));
    ok = ok && garbage.open(QIODevice::WriteOnly) && garbage.write(QByteArray(4096, 'x')) == 4096;
  }
  if (files.app) ok = ok && QFile::link(testData + QStringLiteral("/app.so"), dir.filePath(QStringLiteral("data/app.so")));
  return ok;
}

// The child renders offscreen without a display and does not inherit a VELMORA_REGISTRY_FILE set
// for the test run.
QProcessEnvironment offscreenEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TESTAPP_CLOSE_AFTER_MS"), QStringLiteral("50"));
  env.remove(QStringLiteral("VELMORA_REGISTRY_FILE"));
  return env;
}

// xcb hands out replies allocated with malloc, which the caller frees with free.
struct XcbDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbDeleter>;

// Interns the atom, creating it when the server lacks it; a failed reply answers XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads at most 1024 32-bit units (4096 bytes) of any type; a failed reply or a missing property
// gives an empty array.
QByteArray readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply) return {};
  return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    xcb_get_property_value_length(reply.get()));
}

// Only direct children of the root are searched, and a window matches by either its _NET_WM_NAME
// or its WM_NAME; with no window manager running, a top-level window stays a root child.
xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, const QByteArray& title) {
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return XCB_WINDOW_NONE;
  const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (readProperty(c, children[i], netName) == title || readProperty(c, children[i], XCB_ATOM_WM_NAME) == title) {
      return children[i];
    }
  }
  return XCB_WINDOW_NONE;
}

// Viewable needs the window and all its ancestors mapped, so an unmapped window or a failed query
// answers false.
bool isViewable(xcb_connection_t* c, xcb_window_t window) {
  XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Asks for a Z-pixmap with all planes and treats the data as 4 bytes per pixel; copy() detaches
// the image from the reply buffer freed on return.
QImage grab(xcb_connection_t* c, xcb_window_t window, int width, int height) {
  XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr));
  if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) return {};
  return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

// Sends the WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, as a window manager asks a
// client to close; an empty event mask delivers it to the window's owner, and the flush sends it
// now.
void sendCloseRequest(xcb_connection_t* c, xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom(c, "WM_PROTOCOLS");
  event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

}  // namespace

// The X server is started once, on demand, and kept in m_xserver and m_display for every row of
// the window test.
class HostEndToEndTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QFileInfo(qEnvironmentVariable("VELMORA_ADMIN")).isExecutable(), "VELMORA_ADMIN is not built");
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("VELMORA_TEST_DATA_ROOT") + QStringLiteral("/data/app.so")));
  }

  void cleanupTestCase() {
    if (m_xserver.state() != QProcess::NotRunning) {
      m_xserver.terminate();
      m_xserver.waitForFinished(5000);
    }
  }

  void windowAppearsAfterFirstFrameAndClosesOnRequest_data() {
    QTest::addColumn<bool>("testApplication");
    QTest::addRow("test application") << true;
    QTest::addRow("built application") << false;
  }

  void windowAppearsAfterFirstFrameAndClosesOnRequest() {
    QFETCH(bool, testApplication);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) QSKIP("Xvfb is not installed");
    // The built program folder, as the build lays it out.
    const QString builtFolder = QFileInfo(qEnvironmentVariable("VELMORA_ADMIN")).absolutePath();
    // The built row needs data/app.so beside the built program; without it the row is skipped, not
    // failed.
    if (!testApplication && !QFileInfo::exists(builtFolder + QStringLiteral("/data/app.so"))) {
      QSKIP("the application library is not built");
    }
    const QByteArray display = startXServer();
    QVERIFY(!display.isEmpty());

    QTemporaryDir folder;
    // The test row lays out its own folder; the built row runs in the build's folder, but the
    // registry file still goes in the temporary one.
    if (testApplication) QVERIFY(makeProgramFolder(folder, {}));
    const QString programFolder = testApplication ? folder.path() : builtFolder;
    QFile registry(folder.filePath(QStringLiteral("registry.reg")));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    // A light-theme value of 0 in the registry file is expected to come out as the dark
    // _GTK_THEME_VARIANT checked below.
    registry.write("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n"
                   "\"AppsUseLightTheme\"=dword:00000000\n");
    registry.close();

    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.constData(), &screen);
    QVERIFY(c && !xcb_connection_has_error(c));
    auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
    // The server is started with a single screen 0, so the first root is the one the program's
    // window appears under.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("VELMORA_REGISTRY_FILE"), registry.fileName());
    env.insert(QStringLiteral("TESTAPP_ROOT_DELAY_MS"), QStringLiteral("1000"));
    // Without a scale factor the sizes below are physical pixels at scale 1.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(programFolder);
    program.start(programFolder + QStringLiteral("/velmora_admin"), {});
    QVERIFY(program.waitForStarted(5000));
    // Kills the program if a check fails before it has exited.
    auto stop = qScopeGuard([&program] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
      }
    });

    // Until the test application has placed its root screen (a second after
    // start) the window exists but is not mapped; it is mapped after that.
    QByteArray output;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool sawHiddenWindow = false;
    bool viewable = false;
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to 20 seconds while the program runs, gathering its output, looking
    // up the window until found, then watching its map state.
    while (!viewable && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
      QTest::qWait(20);
      output += program.readAllStandardOutput();
      if (window == XCB_WINDOW_NONE) window = findWindow(c, root, "Velmora Admin Panel");
      if (window == XCB_WINDOW_NONE) continue;
      viewable = isViewable(c, window);
      if (!viewable) {
        sawHiddenWindow = true;
      } else if (testApplication) {
        // For the test application, the window may only become viewable after ROOT_PLACED has
        // appeared in its output.
        QVERIFY2(output.contains("ROOT_PLACED"), "the window was shown before the application's first frame");
      }
    }
    QVERIFY2(viewable, program.readAllStandardError().constData());
    // Only the test application delays its first frame, so only it must have been seen unmapped.
    if (testApplication) QVERIFY(sawHiddenWindow);
    QCOMPARE(readProperty(c, window, atom(c, "_GTK_THEME_VARIANT")), QByteArray("dark"));

    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    QVERIFY(geometry);
    // The host's 1280x720 is the outer size, frame and caption included.
    QCOMPARE(int(geometry->width), 1264);
    QCOMPARE(int(geometry->height), 681);

    // The window shows the application's content.
    QImage shot;
    const QColor background(8, 11, 18);  // the console's screen background
    // The comma expression grabs again on each try and passes once the bottom-right pixel (1263,
    // 680) shows the background, within 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((shot = grab(c, window, 1264, 681), !shot.isNull() &&
                                                                     shot.pixelColor(1263, 680) == background),
                             5000);
    const QString png = QDir::current().filePath(testApplication ? QStringLiteral("velmora_admin_testapp.png")
                                                                 : QStringLiteral("velmora_admin_console.png"));
    QVERIFY(shot.save(png));
    qInfo("window rendered to %s", qPrintable(png));

    // A close request as a window manager sends it must end the program with exit code 0 within 10
    // seconds.
    sendCloseRequest(c, window);
    QVERIFY(program.waitForFinished(10000));
    output += program.readAllStandardOutput();
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(program.exitCode() == 0, errors.constData());
    // The test application must also have printed ROOT_DESTROYED before exiting.
    if (testApplication) QVERIFY2(output.contains("ROOT_DESTROYED"), output.constData());
  }

  // The engine receives the arguments after the program path, as UTF-8.
  void entryArguments_data() {
    QTest::addColumn<QString>("shellArguments");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("a and b") << QStringLiteral("a b") << QByteArray("[\"a\",\"b\"]");
    QTest::addRow("none") << QString() << QByteArray("[]");
    // printf '\377' gives the single byte 0xFF, which is not valid UTF-8; that argument arrives as
    // an empty string and the next one unchanged.
    QTest::addRow("not UTF-8 arrives empty") << QStringLiteral("\"$(printf '\\377')\" ok") << QByteArray("[\"\",\"ok\"]");
    // Expected output is JSON: inner quotes and backslashes are escaped, and the quoted empty
    // argument stays as "".
    QTest::addRow("spaces, quotes, backslashes")
        << QStringLiteral("'two words' 'say \"hi\"' 'back\\slash\\' ''")
        << QByteArray("[\"two words\",\"say \\\"hi\\\"\",\"back\\\\slash\\\\\",\"\"]");
    QTest::addRow("non-ASCII") << QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u5b57") << QByteArray("[\"\u00dcn\u00efc\u00f6d\u00e9\",\"\u5b57\"]");
  }

  void entryArguments() {
    QFETCH(QString, shellArguments);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    QVERIFY(makeProgramFolder(folder, {}));
    QProcess program;
    program.setProcessEnvironment(offscreenEnvironment());
    program.setWorkingDirectory(folder.path());
    // The shell splits and unquotes the arguments; exec replaces it with the program, so the exit
    // code and output are the program's own.
    program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ./velmora_admin ") + shellArguments});
    QVERIFY(program.waitForFinished(20000));
    const QByteArray output = program.readAllStandardOutput();
    QCOMPARE(program.exitCode(), 0);
    // The program prints its arguments as one line, ARGS followed by the JSON array.
    QVERIFY2(output.contains("ARGS " + expected + "\n"), output.constData());
  }

  // Started by its full path from another working folder, the program finds
  // its data/ beside itself: the test application runs to its end, the console
  // comes up and keeps running until it is closed.
  void startsFromAnyWorkingFolder_data() {
    QTest::addColumn<bool>("testApplication");
    QTest::addRow("test application") << true;
    QTest::addRow("console") << false;
  }

  void startsFromAnyWorkingFolder() {
    QFETCH(bool, testApplication);
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    // A data/ folder in the working folder is not the program's.
    QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("data")));
    QString program = qEnvironmentVariable("VELMORA_ADMIN");
    if (testApplication) {
      QVERIFY(makeProgramFolder(folder, {}));
      // The test row starts the linked program in its temporary folder; the console row starts the
      // built one by its full path.
      program = folder.filePath(QStringLiteral("velmora_admin"));
    } else if (!QFileInfo::exists(QFileInfo(program).absolutePath() + QStringLiteral("/data/app.so"))) {
      QSKIP("the application library is not built");
    }
    QProcess process;
    process.setProcessEnvironment(offscreenEnvironment());
    process.setWorkingDirectory(elsewhere.path());
    process.start(program, {});
    QVERIFY(process.waitForStarted(5000));
    auto stop = qScopeGuard([&process] {
      if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
      }
    });
    if (testApplication) {
      // The test application ends by itself and must report empty arguments.
      QVERIFY(process.waitForFinished(20000));
      const QByteArray errors = process.readAllStandardError();
      QCOMPARE(process.exitCode(), 0);
      QVERIFY2(process.readAllStandardOutput().contains("ARGS []"), errors.constData());
    } else {
      // The console stays up: it failed neither on its data nor on its assets.
      QVERIFY(!process.waitForFinished(4000));
      // Still running after 4 seconds is the pass; standard error is read without waiting for the
      // end.
      const QByteArray errors = process.readAllStandardError();
      QVERIFY2(!errors.contains("does not exist"), errors.constData());
      QVERIFY2(!errors.contains("Failed to create view controller"), errors.constData());
    }
  }

  void missingEngineFileEndsWithExitCodeOne_data() {
    QTest::addColumn<Files>("files");
    // Files is filled in field order: assets, icu, icuIsGarbage, app.
    QTest::addRow("data/app.so missing") << Files{true, true, false, false};
    QTest::addRow("data/icudtl.dat missing") << Files{true, false, false, true};
    QTest::addRow("data/veneer_assets missing") << Files{false, true, false, true};
    QTest::addRow("data/icudtl.dat is not ICU data") << Files{true, true, true, true};
  }

  void missingEngineFileEndsWithExitCodeOne() {
    QFETCH(Files, files);
    QTemporaryDir folder;
    QVERIFY(makeProgramFolder(folder, files));
    QProcess program;
    program.setProcessEnvironment(offscreenEnvironment());
    program.setWorkingDirectory(folder.path());
    program.start(folder.filePath(QStringLiteral("velmora_admin")), {});
    // Each broken layout must end on its own, normally, with exit code 1 and the view-controller
    // error, before the application prints its arguments.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(errors.contains("Failed to create view controller.\n"), errors.constData());
    QVERIFY(!program.readAllStandardOutput().contains("ARGS"));
  }

private:
  // One X server for the whole run; answers its display name.
  QByteArray startXServer() {
    // Answers the cached display name once a server is up, so later rows share it.
    if (!m_display.isEmpty()) return m_display;
    // -displayfd 1 makes the server write its display number to its standard output once it
    // accepts connections; -nolisten tcp keeps it local; screen 0 is 1600x1000 at depth 24.
    m_xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xserver.waitForStarted(5000)) return {};
    QElapsedTimer clock;
    clock.start();
    while (!m_xserver.canReadLine() && clock.elapsed() < 10000) m_xserver.waitForReadyRead(100);
    if (!m_xserver.canReadLine()) return {};
    // A line "0\n" becomes the display name ":0".
    m_display = ":" + m_xserver.readLine().trimmed();
    return m_display;
  }

  QProcess m_xserver;
  QByteArray m_display;
};

// A core application suffices: every window belongs to a child process and is reached through xcb.
QTEST_GUILESS_MAIN(HostEndToEndTest)
#include "tst_hoste2e.moc"
