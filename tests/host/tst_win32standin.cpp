// The Win32 stand-in's own rules where the host depends on them: the shell's
// command-line splitter, the process command line, UTF-16 to UTF-8, the
// message queue, window class bookkeeping and the window rectangle of framed
// windows. Runs on three offscreen screens side by side: 96, 120 and 144 dpi.

#include <cmath>
#include <utility>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include "engineproject.h"
#include "win32_qt.h"

namespace {

QStringList split(const std::u16string& commandLine) {
  int count = -1;
  LPWSTR* arguments = CommandLineToArgvW(commandLine.c_str(), &count);
  if (!arguments) return {QStringLiteral("<failed>")};
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString::fromUtf16(arguments[i]);
  if (arguments[count] != nullptr) out << QStringLiteral("<not terminated>");
  LocalFree(arguments);
  return out;
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A child whose WM_SIZE handler destroys its parent window, and with it the
// child's own widget, while the child's resize event is being delivered.
HWND g_parentToDestroy = nullptr;
LRESULT CALLBACK parentDestroyingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && g_parentToDestroy) {
    const HWND parent = std::exchange(g_parentToDestroy, nullptr);
    DestroyWindow(parent);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// Applies the suggested rectangle of WM_DPICHANGED as a Windows program does.
QList<QRect> g_suggestedRectangles;
LRESULT CALLBACK dpiFollowingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DPICHANGED) {
    const auto* r = reinterpret_cast<const RECT*>(lParam);
    g_suggestedRectangles.append(QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)));
    SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

QSize clientSize(HWND window) {
  RECT client{};
  if (!GetClientRect(window, &client)) return {};
  return QSize(client.right - client.left, client.bottom - client.top);
}

}  // namespace

class Win32StandInTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void commandLineIsSplitAsTheShellSplitsIt_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("plain") << "prog a b" << QStringList{"prog", "a", "b"};
    QTest::addRow("runs of blanks") << "prog \t a   b  " << QStringList{"prog", "a", "b"};
    QTest::addRow("quoted program path with blank")
        << "\"C:\\Program Files\\v.exe\" x" << QStringList{"C:\\Program Files\\v.exe", "x"};
    QTest::addRow("program path keeps backslashes") << "C:\\dir\\\\v.exe" << QStringList{"C:\\dir\\\\v.exe"};
    QTest::addRow("quoted blank") << "p \"a b\" c" << QStringList{"p", "a b", "c"};
    QTest::addRow("quote in the middle") << "p a\"b c\"d" << QStringList{"p", "ab cd"};
    QTest::addRow("escaped quote") << "p a\\\"b" << QStringList{"p", "a\"b"};
    QTest::addRow("even backslashes before quote") << "p a\\\\\"b c\"" << QStringList{"p", "a\\b c"};
    QTest::addRow("odd backslashes before quote") << "p a\\\\\\\"b" << QStringList{"p", "a\\\"b"};
    QTest::addRow("backslashes without quote") << "p a\\\\b\\" << QStringList{"p", "a\\\\b\\"};
    QTest::addRow("empty quoted argument") << "p \"\" x" << QStringList{"p", "", "x"};
    QTest::addRow("doubled quote inside quotes") << "p \"a\"\"b\"" << QStringList{"p", "a\"b"};
    QTest::addRow("unterminated quote") << "p \"a b" << QStringList{"p", "a b"};
  }

  void commandLineIsSplitAsTheShellSplitsIt() {
    QFETCH(QString, commandLine);
    QFETCH(QStringList, expected);
    QCOMPARE(split(commandLine.toStdU16String()), expected);
  }

  void processCommandLineGivesBackTheRealArguments() {
    // The test program's own arguments, through the quoting and the splitter.
    const QStringList arguments = split(GetCommandLineW());
    QCOMPARE(arguments.mid(1), QCoreApplication::arguments().mid(1));
  }

  void wideTextConvertsToUtf8_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("ASCII") << "abc" << QByteArray("abc");
    QTest::addRow("empty") << "" << QByteArray();
    QTest::addRow("two-byte and three-byte") << QString::fromUtf8("Ünï字") << QByteArray("Ünï字");
    QTest::addRow("surrogate pair") << QString::fromUtf8("a😀b") << QByteArray("a😀b");
    QTest::addRow("unpaired high surrogate") << QString(QChar(0xD83D)) + "x" << QByteArray();
    QTest::addRow("unpaired low surrogate") << "x" + QString(QChar(0xDE00)) << QByteArray();
    QTest::addRow("reversed pair") << QString(QChar(0xDE00)) + QString(QChar(0xD83D)) << QByteArray();
  }

  void wideTextConvertsToUtf8() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const std::u16string wide = text.toStdU16String();
    QCOMPARE(QByteArray::fromStdString(velmora::convertWideToUtf8(wide.c_str())), expected);
  }

  void conversionReportsInvalidCharactersAndShortBuffers() {
    const char16_t lone[] = {u'a', 0xD800, 0};
    QCOMPARE(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
    QCOMPARE(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // Without the flag the unit becomes U+FFFD; the measure counts the terminator.
    QCOMPARE(WideCharToMultiByte(CP_UTF8, 0, lone, -1, nullptr, 0, nullptr, nullptr), 1 + 3 + 1);
    char small[2];
    QCOMPARE(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, small, 2, nullptr, nullptr), 0);
    QCOMPARE(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  }

  void getMessageRunsTheEventLoopUntilAMessageIsPosted() {
    bool timerRan = false;
    QTimer::singleShot(30, this, [&timerRan] {
      timerRan = true;
      PostMessageW(nullptr, WM_FONTCHANGE, 3, 4);
    });
    MSG message{};
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), TRUE);
    QVERIFY(timerRan);
    QCOMPARE(message.message, UINT(WM_FONTCHANGE));
    QCOMPARE(message.wParam, WPARAM(3));
    QCOMPARE(message.lParam, LPARAM(4));
    PostQuitMessage(5);
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), FALSE);
    QCOMPARE(message.wParam, WPARAM(5));
  }

  void classWithLiveWindowsCannotBeUnregistered() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.lpszClassName = u"STANDIN_TEST_CLASS";
    QVERIFY(RegisterClassW(&windowClass));
    QCOMPARE(RegisterClassW(&windowClass), ATOM(0));
    HWND window = CreateWindowExW(0, u"STANDIN_TEST_CLASS", u"t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    QVERIFY(window);
    QVERIFY(!UnregisterClassW(u"STANDIN_TEST_CLASS", nullptr));
    QVERIFY(DestroyWindow(window));
    QVERIFY(!DestroyWindow(window));  // a destroyed handle stays invalid
    QVERIFY(UnregisterClassW(u"STANDIN_TEST_CLASS", nullptr));
    QVERIFY(!velmora::win32::isClassRegistered(u"STANDIN_TEST_CLASS"));
    QVERIFY(!CreateWindowExW(0, u"STANDIN_TEST_CLASS", u"t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  }

  // Destroying a window from inside one of its own messages (here: through its
  // parent) deletes its widget during event delivery; the delivery must not
  // touch the freed widget afterwards (AddressSanitizer catches the write).
  void windowDestroyedWhileItsEventIsDeliveredIsNotTouchedAgain() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentDestroyingProcedure;
    windowClass.lpszClassName = u"STANDIN_DESTROYING_CLASS";
    QVERIFY(RegisterClassW(&windowClass));
    auto unregister = qScopeGuard([] { UnregisterClassW(u"STANDIN_DESTROYING_CLASS", nullptr); });
    HWND parent = CreateWindowExW(0, u"STANDIN_DESTROYING_CLASS", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  200, 200, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(parent);
    HWND child = CreateWindowExW(0, u"STANDIN_DESTROYING_CLASS", u"child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                                 parent, nullptr, nullptr, nullptr);
    QVERIFY(child);
    QPointer<QWidget> childWidget = velmora::win32::widgetFromWindow(child);
    QVERIFY(childWidget);
    g_parentToDestroy = parent;
    QVERIFY(MoveWindow(child, 0, 0, 120, 90, TRUE));
    QVERIFY(!g_parentToDestroy);  // the child's WM_SIZE arrived
    // Both handles are gone at once; the widgets go once the delivery returned.
    QVERIFY(!velmora::win32::widgetFromWindow(parent));
    QVERIFY(!velmora::win32::widgetFromWindow(child));
    QTRY_VERIFY(childWidget.isNull());
  }

  // A framed top-level window is sized and placed by its outer rectangle; the
  // client area is smaller by Windows 10's frame (8 px left, right and bottom,
  // 31 px top at 96 dpi, scaled and rounded). Child windows have no frame.
  void framedWindowRectangleIsTheOuterOne_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QRect>("outer");      // physical
    QTest::addColumn<QPoint>("clientAt");  // physical top-left of the client area
    QTest::addColumn<QSize>("client");     // physical
    QTest::addColumn<QSize>("resizedClient");  // after SetWindowPos to 1004x700 outer
    QTest::addRow("96 dpi") << QStringLiteral("standard") << QRect(100, 50, 1280, 720) << QPoint(108, 81)
                            << QSize(1264, 681) << QSize(988, 661);
    QTest::addRow("120 dpi") << QStringLiteral("medium") << QRect(2100, 50, 1600, 900) << QPoint(2110, 89)
                             << QSize(1580, 851) << QSize(984, 651);
    // Qt keeps whole logical units: a client height of 1021 physical pixels
    // (680.67 units) would come back as 1022, so the table's height is one more.
    QTest::addRow("144 dpi") << QStringLiteral("dense") << QRect(4100, 50, 1920, 1082) << QPoint(4112, 97)
                             << QSize(1896, 1023) << QSize(980, 641);
  }

  void framedWindowRectangleIsTheOuterOne() {
    QFETCH(QString, screen);
    QFETCH(QRect, outer);
    QFETCH(QPoint, clientAt);
    QFETCH(QSize, client);
    QFETCH(QSize, resizedClient);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.lpszClassName = u"STANDIN_FRAMED_CLASS";
    QVERIFY(RegisterClassW(&windowClass));
    auto unregister = qScopeGuard([] { UnregisterClassW(u"STANDIN_FRAMED_CLASS", nullptr); });

    HWND window = CreateWindowExW(0, u"STANDIN_FRAMED_CLASS", u"framed", WS_OVERLAPPEDWINDOW, outer.x(), outer.y(),
                                  outer.width(), outer.height(), nullptr, nullptr, nullptr, nullptr);
    QVERIFY(window);
    auto destroy = qScopeGuard([window] { DestroyWindow(window); });
    QWidget* widget = velmora::win32::widgetFromWindow(window);
    QCOMPARE(widget->screen(), screenNamed(screen));
    QCOMPARE(clientSize(window), client);
    const qreal ratio = widget->screen()->devicePixelRatio();
    const QPoint origin = widget->screen()->geometry().topLeft();
    QVERIFY(std::abs(origin.x() + (widget->x() - origin.x()) * ratio - clientAt.x()) < ratio);
    QVERIFY(std::abs(origin.y() + (widget->y() - origin.y()) * ratio - clientAt.y()) < ratio);

    QVERIFY(SetWindowPos(window, nullptr, 0, 0, 1004, 700, SWP_NOMOVE | SWP_NOZORDER));
    QCOMPARE(clientSize(window), resizedClient);
    QVERIFY(MoveWindow(window, outer.x(), outer.y(), outer.width(), outer.height(), TRUE));
    QCOMPARE(clientSize(window), client);

    // A child window's rectangle is its client area.
    HWND child = CreateWindowExW(0, u"STANDIN_FRAMED_CLASS", u"child", WS_CHILD | WS_CAPTION, 0, 0, 300, 200, window,
                                 nullptr, nullptr, nullptr);
    QVERIFY(child);
    QCOMPARE(clientSize(child), QSize(300, 200));
    QVERIFY(MoveWindow(child, 0, 0, 420, 240, TRUE));
    QCOMPARE(clientSize(child), QSize(420, 240));
  }

  // Moved to a screen of another density, the window is told an outer
  // rectangle: its client area at the new density grown by the new frame.
  // Applying it keeps the client area's logical size.
  void dpiChangeSuggestsTheOuterRectangle_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("x");
    QTest::addColumn<QSize>("suggested");
    QTest::addColumn<QSize>("client");
    // 1264x681 logical client (1280x720 outer at 96 dpi); frames of 10+10 x
    // 39+10 at 120 dpi and 12+12 x 47+12 at 144 dpi.
    QTest::addRow("to 120 dpi") << QStringLiteral("medium") << 2100 << QSize(1600, 900) << QSize(1580, 851);
    QTest::addRow("to 144 dpi") << QStringLiteral("dense") << 4100 << QSize(1920, 1081) << QSize(1896, 1022);
  }

  void dpiChangeSuggestsTheOuterRectangle() {
    QFETCH(QString, screen);
    QFETCH(int, x);
    QFETCH(QSize, suggested);
    QFETCH(QSize, client);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = dpiFollowingProcedure;
    windowClass.lpszClassName = u"STANDIN_DPI_CLASS";
    QVERIFY(RegisterClassW(&windowClass));
    auto unregister = qScopeGuard([] { UnregisterClassW(u"STANDIN_DPI_CLASS", nullptr); });
    g_suggestedRectangles.clear();

    HWND window = CreateWindowExW(0, u"STANDIN_DPI_CLASS", u"moving", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 1280,
                                  720, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(window);
    auto destroy = qScopeGuard([window] { DestroyWindow(window); });
    QWidget* widget = velmora::win32::widgetFromWindow(window);
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QCOMPARE(widget->screen(), screenNamed(QStringLiteral("standard")));
    QCOMPARE(clientSize(window), QSize(1264, 681));

    QVERIFY(SetWindowPos(window, nullptr, x, 50, 1280, 720, SWP_NOZORDER));
    QTRY_COMPARE(widget->screen(), screenNamed(screen));
    QTRY_COMPARE(g_suggestedRectangles.size(), 1);
    QCOMPARE(g_suggestedRectangles[0].size(), suggested);
    QCOMPARE(widget->size(), QSize(1264, 681));
    QCOMPARE(clientSize(window), client);
    QCOMPARE(g_suggestedRectangles.size(), 1);  // applying it moved nothing further
  }

  // A parent console is an output somebody reads: a terminal, a file or a pipe.
  void parentConsoleIsAnOutputSomebodyReads_data() {
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    QTest::addColumn<bool>("attached");
    QTest::addRow("both to the null device") << "null" << "null" << false;
    QTest::addRow("output to a file") << "file" << "null" << true;
    QTest::addRow("errors to a pipe") << "null" << "pipe" << true;
    QTest::addRow("both closed") << "closed" << "closed" << false;
  }

  void parentConsoleIsAnOutputSomebodyReads() {
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    QFETCH(bool, attached);
    QTemporaryDir dir;
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    const auto open = [&](const QString& kind) {
      if (kind == "null") return ::open("/dev/null", O_WRONLY);
      if (kind == "file") return ::open(qPrintable(dir.filePath("out")), O_WRONLY | O_CREAT, 0600);
      if (kind == "pipe") return dup(pipeEnds[1]);
      return -1;
    };
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int out = open(standardOutput);
    const int err = open(standardError);
    out >= 0 ? dup2(out, STDOUT_FILENO) : close(STDOUT_FILENO);
    err >= 0 ? dup2(err, STDERR_FILENO) : close(STDERR_FILENO);
    const BOOL result = AttachConsole(ATTACH_PARENT_PROCESS);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    for (int fd : {savedOut, savedErr, out, err, pipeEnds[0], pipeEnds[1]}) {
      if (fd >= 0) close(fd);
    }
    QCOMPARE(result != FALSE, attached);
    QVERIFY(!IsDebuggerPresent());
  }

  void enableNonClientDpiScalingIsAbsent() {
    HMODULE user32 = LoadLibraryW(u"User32.dll");
    QVERIFY(user32);
    QVERIFY(!GetProcAddress(user32, "EnableNonClientDpiScaling"));
    QVERIFY(FreeLibrary(user32));
  }
};

QTEST_MAIN(Win32StandInTest)
#include "tst_win32standin.moc"
