// The Win32 stand-in's own rules where the host depends on them: the shell's
// command-line splitter, the process command line, UTF-16 to UTF-8, the
// message queue and window class bookkeeping.

#include <utility>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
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
