// The host window at the monitor's DPI; run once per QT_SCALE_FACTOR (ctest
// runs it at 1, 1.25 and 1.5).

#include <cmath>

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include "veneer/veneer_desktop.h"
#include "win32_qt.h"
#include "win32window.h"

class HostDpiTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void windowIsScaledByTheMonitorDpi() {
    struct Expected {
      UINT dpi;
      QRect physical;
    };
    const QMap<QString, Expected> table{
        {QStringLiteral("1"), {96, QRect(10, 10, 1280, 720)}},
        {QStringLiteral("1.25"), {120, QRect(12, 12, 1600, 900)}},
        {QStringLiteral("1.5"), {144, QRect(15, 15, 1920, 1080)}},
    };
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    QVERIFY2(table.contains(scale), "run with QT_SCALE_FACTOR 1, 1.25 or 1.5");
    const Expected expected = table.value(scale);

    QCOMPARE(VeneerDesktopGetDpiForMonitor(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)), expected.dpi);

    velmora::Win32Window window;
    QVERIFY(window.createHostWindow(u"Velmora Admin Panel", {10, 10}, {1280, 720}));
    const RECT client = window.queryClientRect();
    QCOMPARE(client.right - client.left, expected.physical.width());
    QCOMPARE(client.bottom - client.top, expected.physical.height());
    // Qt places windows on whole logical units: the physical origin is exact
    // to within one logical unit.
    QWidget* frame = velmora::win32::widgetFromWindow(window.windowHandle());
    const qreal ratio = frame->screen()->devicePixelRatio();
    QVERIFY(std::abs(frame->x() * ratio - expected.physical.x()) < ratio);
    QVERIFY(std::abs(frame->y() * ratio - expected.physical.y()) < ratio);
    QCOMPARE(frame->size(), QSize(1280, 720));  // the logical size is what was asked for
  }
};

QTEST_MAIN(HostDpiTest)
#include "tst_hostdpi.moc"
