// Win32Window through the Win32 stand-in: class registration, creation,
// theme, DPI change, the embedded child view and destruction.

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "hosttesting.h"
#include "hostwindowclassstate.h"
#include "win32_qt.h"
#include "win32window.h"

using velmora::Win32Window;
namespace win32 = velmora::win32;

namespace {

// Window class name whose registrations the tests count through win32::classRegistrationCount and
// win32::isClassRegistered; createHostWindow is expected to register the class under this name.
const std::u16string kClassName = u"VENEER_RUNNER_WIN32_WINDOW";
// Attribute number passed to win32::dwmAttribute when reading the title bar's theme; the tests
// expect 1 for a dark theme and 0 for a light one.
constexpr DWORD kDarkMode = 20;

// Subclass that makes the protected embedChildView callable here and counts calls of the
// onWindowDestroyed hook, so the close test can check that the hook runs once per destruction.
class ProbeWindow final : public Win32Window {
public:
  using Win32Window::embedChildView;
  int destroyedHooks = 0;

protected:
  void onWindowDestroyed() override { ++destroyedHooks; }
};

// Every window here is titled "Probe" with a 640x480 outer size; the child view sizes expected
// later (624x441) are this size minus the frame.
bool create(Win32Window& window) { return window.createHostWindow(u"Probe", {10, 10}, {640, 480}); }

// Returns null once the window behind the handle is gone, which the second-creation test relies
// on.
QWidget* widgetOf(HWND window) { return win32::widgetFromWindow(window); }

}  // namespace

class Win32WindowTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // showHostWindow returns whether the window was visible before the call: false the first time
  // because creation leaves it hidden, and true on the repeat.
  void windowStartsHiddenAndShowReportsEarlierState() {
    ProbeWindow window;
    QVERIFY(create(window));
    QVERIFY(window.windowHandle());
    QVERIFY(!IsWindowVisible(window.windowHandle()));
    QCOMPARE(widgetOf(window.windowHandle())->windowTitle(), QStringLiteral("Probe"));
    QVERIFY(!window.showHostWindow());
    QVERIFY(IsWindowVisible(window.windowHandle()));
    QVERIFY(window.showHostWindow());
    QCOMPARE(widgetOf(window.windowHandle())->windowState(), Qt::WindowNoState);
  }

  // A second createHostWindow on the same object replaces the window: the old handle no longer
  // maps to a widget, and the QPointer turns null because the first widget is deleted, not just
  // hidden.
  void secondCreationDestroysTheFirstWindow() {
    const int registrations = win32::classRegistrationCount(kClassName);
    ProbeWindow window;
    QVERIFY(create(window));
    const HWND first = window.windowHandle();
    QPointer<QWidget> firstWidget = widgetOf(first);
    QVERIFY(create(window));
    QVERIFY(window.windowHandle() != first);
    QVERIFY(!widgetOf(first));
    QVERIFY(firstWidget.isNull());
    QVERIFY(widgetOf(window.windowHandle()));
    // Recreating may add at most one registration, whether or not the class was already registered
    // when the test began.
    QVERIFY(win32::classRegistrationCount(kClassName) <= registrations + 1);
  }

  // Registration is shared by live window objects. Two windows register once, the class survives
  // the first object's destruction and is unregistered with the last. A later window registers
  // again, so the count ends at registrations + 2.
  void classIsRegisteredOnceAndUnregisteredByTheLastWindowObject() {
    // Precondition: no window from an earlier test is still alive.
    QVERIFY(!win32::isClassRegistered(kClassName));
    const int registrations = win32::classRegistrationCount(kClassName);
    {
      auto first = std::make_unique<ProbeWindow>();
      auto second = std::make_unique<ProbeWindow>();
      QVERIFY(create(*first));
      QVERIFY(create(*second));
      QCOMPARE(win32::classRegistrationCount(kClassName), registrations + 1);
      QCOMPARE(Win32Window::liveWindowCount(), 2);
      first.reset();
      QVERIFY(win32::isClassRegistered(kClassName));
      // The host-side bookkeeping must agree with the platform's view of the class at each step.
      QVERIFY(velmora::HostWindowClassState::instance().isRegistered());
      second.reset();
      QVERIFY(!win32::isClassRegistered(kClassName));
      QVERIFY(!velmora::HostWindowClassState::instance().isRegistered());
    }
    ProbeWindow again;
    QVERIFY(create(again));
    QCOMPARE(win32::classRegistrationCount(kClassName), registrations + 2);
  }

  // Each row gives the text of a registry file, whether the attribute is set at all, and the value
  // expected when it is. The value name matches in any case; a missing value, the value under
  // another key, or a text value leaves the attribute unset.
  void titleBarFollowsThePersonalisationValue_data() {
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<bool>("attributeSet");
    QTest::addColumn<int>("dark");
    const QByteArray section = hosttesting::kPersonalizeSection;
    QTest::addRow("value 0: dark") << section + "\"AppsUseLightTheme\"=dword:00000000\n" << true << 1;
    QTest::addRow("value 1: light") << section + "\"AppsUseLightTheme\"=dword:00000001\n" << true << 0;
    QTest::addRow("name in other case") << section + "\"appsuselighttheme\"=dword:0\n" << true << 1;
    QTest::addRow("value absent") << section + "\"SystemUsesLightTheme\"=dword:00000000\n" << false << 0;
    QTest::addRow("value under another key")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\Other]\n\"AppsUseLightTheme\"=dword:0\n") << false << 0;
    QTest::addRow("text, not a 32-bit value") << section + "\"AppsUseLightTheme\"=\"0\"\n" << false << 0;
    QTest::addRow("no file") << QByteArray() << false << 0;
  }

  void titleBarFollowsThePersonalisationValue() {
    QFETCH(QByteArray, registry);
    QFETCH(bool, attributeSet);
    QFETCH(int, dark);
    hosttesting::RegistryFile file;
    // The "no file" row writes nothing, so the window is created without any registry file.
    if (!registry.isEmpty()) file.write(registry);
    ProbeWindow window;
    QVERIFY(create(window));
    // 99 marks the value as unread; it is compared only when the attribute is reported as set.
    DWORD value = 99;
    QCOMPARE(win32::dwmAttribute(window.windowHandle(), kDarkMode, &value), attributeSet);
    if (attributeSet) QCOMPARE(int(value), dark);
  }

  // The theme is read again on ThemeChange. The window starts light (0), the file is rewritten to
  // dark, and the event alone must turn the attribute to 1.
  void colourisationChangeAppliesTheThemeAgain() {
    hosttesting::RegistryFile file;
    file.write(QByteArray(hosttesting::kPersonalizeSection) + "\"AppsUseLightTheme\"=dword:00000001\n");
    ProbeWindow window;
    QVERIFY(create(window));
    DWORD value = 99;
    QVERIFY(win32::dwmAttribute(window.windowHandle(), kDarkMode, &value));
    QCOMPARE(value, DWORD(0));

    file.write(QByteArray(hosttesting::kPersonalizeSection) + "\"AppsUseLightTheme\"=dword:00000000\n");
    QEvent themeChange(QEvent::ThemeChange);  // what Qt sends when the system's colours change
    QCoreApplication::sendEvent(widgetOf(window.windowHandle()), &themeChange);
    QVERIFY(win32::dwmAttribute(window.windowHandle(), kDarkMode, &value));
    QCOMPARE(value, DWORD(1));
  }

  void dpiChangeAppliesTheSuggestedRectangle() {
    ProbeWindow window;
    QVERIFY(create(window));
    // Outer rectangle of 1200x800 at 200,100, passed by pointer in lParam, with the new dpi of 144
    // in both halves of wParam.
    RECT suggested{200, 100, 1400, 900};
    QCOMPARE(velmora::hostWindowProcedure(window.windowHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                                          reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(0));
    // The suggested rectangle is the outer one: the client area lies inside
    // the frame (8, 31, 8, 8 at this offscreen screen's 96 dpi).
    QCOMPARE(widgetOf(window.windowHandle())->geometry(), QRect(208, 131, 1184, 761));
    // queryClientRect must agree with the widget: 1200 - 8 - 8 = 1184 wide and 800 - 31 - 8 = 761
    // high.
    const RECT client = window.queryClientRect();
    QCOMPARE(client.right - client.left, 1184);
    QCOMPARE(client.bottom - client.top, 761);
  }

  // The embedded view is reparented to the frame widget and fills its client area. The 640x480
  // outer size minus 16 and 39 gives 624x441; after a resize to 800x500 it becomes 784x461.
  void childViewFollowsSizeAndGetsFocusOnActivation() {
    ProbeWindow window;
    QVERIFY(create(window));
    auto* child = new QWidget;
    child->setFocusPolicy(Qt::StrongFocus);
    window.embedChildView(win32::wrapWidget(child));
    QWidget* frame = widgetOf(window.windowHandle());
    QCOMPARE(child->parentWidget(), frame);
    QCOMPARE(child->geometry(), QRect(0, 0, 624, 441));  // 640x480 outer

    window.showHostWindow();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // NOMOVE and NOZORDER change only the outer size, so the child's geometry has to follow from
    // the resize alone.
    QVERIFY(SetWindowPos(window.windowHandle(), nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    QCOMPARE(child->geometry(), QRect(0, 0, 784, 461));

    QVERIFY(QTest::qWaitForWindowActive(frame));
    QWidget elsewhere;  // another window takes the activation
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // Focus moves to another child of the frame while the frame is inactive. On reactivation the
    // frame must give focus to the embedded view, not to this remembered focus widget.
    auto* other = new QWidget(frame);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    QCOMPARE(frame->focusWidget(), other);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QCOMPARE(QApplication::focusWidget(), child);

    // Focus inside the child view stays where it is on the next activation.
    auto* inner = new QWidget(child);
    inner->setFocusPolicy(Qt::StrongFocus);
    inner->show();
    inner->setFocus();
    // Repeats the deactivation and activation, now with focus inside the child view.
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QCOMPARE(QApplication::focusWidget(), inner);
  }

  // A close request from the window system destroys the window, clears the handle and runs the
  // destroy hook once. With the quit flag set, it also queues WM_QUIT with exit code 0;
  // GetMessageW returns FALSE when it retrieves WM_QUIT.
  void closeRequestDestroysTheWindowAndPostsQuit() {
    ProbeWindow window;
    QVERIFY(create(window));
    window.setPostQuitOnDestroy(true);
    const int hooksBefore = window.destroyedHooks;
    widgetOf(window.windowHandle())->close();  // the window system's close request
    QVERIFY(!window.windowHandle());
    QCOMPARE(window.destroyedHooks, hooksBefore + 1);
    MSG message{};
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), FALSE);
    QCOMPARE(message.message, UINT(WM_QUIT));
    QCOMPARE(message.wParam, WPARAM(0));
  }

  // Without the quit flag, destruction queues nothing. The WM_SIZE posted afterwards (wParam 7) is
  // the first message retrieved, so no WM_QUIT lies ahead of it.
  void destructionWithoutQuitFlagPostsNothing() {
    {
      ProbeWindow window;
      QVERIFY(create(window));
    }
    QVERIFY(PostMessageW(nullptr, WM_SIZE, 7, 0));
    MSG message{};
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), TRUE);
    QCOMPARE(message.message, UINT(WM_SIZE));
    QCOMPARE(message.wParam, WPARAM(7));
  }

  // scaleByMonitorDpi multiplies and drops the fraction toward zero. For example, 10 × 1.25 = 12.5
  // gives 12, and 10 × 1.75 = 17.5 gives 17. Also, -10 × 1.25 = -12.5 gives -12, where rounding
  // down would give -13.
  void scalingTruncatesTowardZero_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("expected");
    QTest::addRow("origin at 120 dpi") << 10 << 120 / 96.0 << 12;
    QTest::addRow("width at 120 dpi") << 1280 << 120 / 96.0 << 1600;
    QTest::addRow("origin at 144 dpi") << 10 << 144 / 96.0 << 15;
    QTest::addRow("height at 144 dpi") << 720 << 144 / 96.0 << 1080;
    QTest::addRow("fraction dropped at 168 dpi") << 10 << 168 / 96.0 << 17;
    QTest::addRow("negative toward zero") << -10 << 120 / 96.0 << -12;
  }

  void scalingTruncatesTowardZero() {
    QFETCH(int, value);
    QFETCH(double, factor);
    QFETCH(int, expected);
    QCOMPARE(velmora::scaleByMonitorDpi(value, factor), expected);
  }
};

QTEST_MAIN(Win32WindowTest)
#include "tst_win32window.moc"
