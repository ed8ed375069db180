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
    // The host asks for 1280x720 logical units at (10, 10) as the outer
    // rectangle; the client area is smaller by the frame at the monitor's
    // density (8, 31, 8, 8 physical pixels at 96 dpi, 10, 39, 10, 10 at 120,
    // 12, 47, 12, 12 at 144).
    struct Expected {
      UINT dpi;
      QRect physical;  // the client area
      QSize logical;
    };
    const QMap<QString, Expected> table{
        {QStringLiteral("1"), {96, QRect(18, 41, 1264, 681), QSize(1264, 681)}},
        {QStringLiteral("1.25"), {120, QRect(22, 51, 1580, 851), QSize(1264, 681)}},
        // 1080 - 59 = 1021 physical is 680.67 logical units; Qt keeps whole
        // units, and 681 of them are 1022 physical pixels.
        {QStringLiteral("1.5"), {144, QRect(27, 62, 1896, 1022), QSize(1264, 681)}},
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
    QCOMPARE(frame->size(), expected.logical);
  }
};

QTEST_MAIN(HostDpiTest)
#include "tst_hostdpi.moc"
