// A window moved to a monitor with another scale: the window system's screen
// change reaches the host as WM_DPICHANGED, which applies the suggested
// rectangle. Runs on two offscreen screens (96 and 144 dpi) side by side.

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "veneer/veneer_desktop.h"
#include "win32_qt.h"
#include "win32window.h"

namespace {

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

class DpiProbeWindow final : public velmora::Win32Window {
public:
  QList<QPair<int, QRect>> dpiChanges;  // dpi and suggested rectangle

protected:
  LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept override {
    if (message == WM_DPICHANGED) {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      dpiChanges.append({LOWORD(wParam), QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1))});
    }
    return Win32Window::handleWindowMessage(window, message, wParam, lParam);
  }
};

}  // namespace

class HostDpiChangeTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { QVERIFY(screenNamed(QStringLiteral("standard")) && screenNamed(QStringLiteral("dense"))); }

  void movingToAnotherScaleAppliesTheSuggestedRectangle() {
    QScreen* first = screenNamed(QStringLiteral("standard"));
    QScreen* second = screenNamed(QStringLiteral("dense"));
    QCOMPARE(VeneerDesktopGetDpiForMonitor(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)), UINT(96));
    QCOMPARE(VeneerDesktopGetDpiForMonitor(velmora::win32::monitorFromScreen(second)), UINT(144));

    DpiProbeWindow window;
    QVERIFY(window.createHostWindow(u"Velmora Admin Panel", {10, 10}, {640, 360}));
    QWidget* frame = velmora::win32::widgetFromWindow(window.windowHandle());
    window.showHostWindow();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(frame->screen(), first);

    // Onto the second screen (physical x 1200 lies on it), keeping the size.
    QVERIFY(SetWindowPos(window.windowHandle(), nullptr, 1200, 100, 640, 360, SWP_NOZORDER | SWP_NOACTIVATE));
    QTRY_COMPARE(frame->screen(), second);
    QTRY_COMPARE(window.dpiChanges.size(), 1);
    QCOMPARE(window.dpiChanges[0].first, 144);
    // The rectangle is the outer one that keeps the client area's logical
    // size (640x360 outer at 96 dpi: 624x321) at the new density: the client
    // area grown by the frame of 144 dpi (12 + 12 by 47 + 12).
    const RECT client = window.queryClientRect();
    QCOMPARE(QSize(client.right - client.left, client.bottom - client.top), QSize(936, 482));
    QCOMPARE(window.dpiChanges[0].second.size(), QSize(936 + 24, 482 + 59));
    QCOMPARE(frame->size(), QSize(624, 321));
  }
};

QTEST_MAIN(HostDpiChangeTest)
#include "tst_hostdpichange.moc"
