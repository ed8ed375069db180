// VeneerWindow with the real engine on the test application (data/app.so of
// the test data folder): first-frame reveal, plugin registration, the
// engine's first look at messages, font changes and shutdown.

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "engineproject.h"
#include "hosttesting.h"
#include "veneer/binding.h"
#include "veneerwindow.h"
#include "win32_qt.h"

using velmora::VeneerWindow;
namespace win32 = velmora::win32;

namespace {

bool create(VeneerWindow& window) {
  return window.createHostWindow(u"Velmora Admin Panel", {10, 10}, {1280, 720});
}

QWidget* frameOf(const VeneerWindow& window) { return win32::widgetFromWindow(window.windowHandle()); }

QWidget* findView() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QLatin1String("veneer_view")) return widget;
  }
  return nullptr;
}

// Plugins that record the order of their registration and whether the view
// was already embedded then.
struct Registration {
  QString name;
  bool viewEmbedded;
};
QList<Registration> registrations;

void recordRegistration(VeneerDesktopPluginRegistrarRef registrar) {
  QWidget* view = findView();
  registrations.append({QString::fromUtf8(VeneerDesktopPluginRegistrarGetName(registrar)), view && view->parentWidget()});
}

// A plugin that handles WM_SIZE itself when `handleSize` is set.
bool handleSize = false;
bool sizeDelegate(HWND, UINT message, WPARAM, LPARAM, void*, LRESULT* result) {
  if (message != WM_SIZE || !handleSize) return false;
  *result = 42;
  return true;
}
void registerSizeDelegate(VeneerDesktopPluginRegistrarRef registrar) {
  VeneerDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &sizeDelegate, nullptr);
}

constexpr velmora::HostPlugin kRecordingPlugins[] = {
    {"First", recordRegistration}, {"Second", recordRegistration}, {"Third", recordRegistration}};
constexpr velmora::HostPlugin kSizePlugin[] = {{"SizeDelegate", registerSizeDelegate}};

// Counts the paints of the test application's widgets, and takes note of
// them when the host window is shown.
class PaintCounter final : public QObject {
  Q_DISABLE_COPY_MOVE(PaintCounter)

public:
  explicit PaintCounter(QWidget* frame) : m_frame(frame) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }

  QHash<QString, int> paints;     // by object name, the test application's widgets
  QHash<QString, int> paintsWhenShown;
  bool shown = false;

  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == m_frame && event->type() == QEvent::Show && !shown) {
      shown = true;
      paintsWhenShown = paints;
    }
    if (event->type() == QEvent::Paint) {
      const QString name = object->objectName();
      if (name.startsWith(QLatin1String("testapp_"))) ++paints[name];
    }
    return false;
  }

private:
  QWidget* m_frame;
};

class FontChangeCounter final : public QObject {
  Q_DISABLE_COPY_MOVE(FontChangeCounter)

public:
  FontChangeCounter() = default;
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FontChange) ++count;
    return false;
  }
};

}  // namespace

class VeneerWindowTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    // Relative project paths are read beside the program (the test binary
    // here), so the test data folder is named in full.
    const QString data = QDir::toNativeSeparators(qEnvironmentVariable("VELMORA_TEST_DATA_ROOT") + QStringLiteral("/data"));
    m_project = velmora::makeEngineProject(data.toStdU16String());
  }

  void cleanup() {
    qunsetenv("TESTAPP_ROOT_DELAY_MS");
    qunsetenv("TESTAPP_NO_ROOT");
  }

  void windowIsRevealedByTheFirstFrame_data() {
    QTest::addColumn<int>("rootDelay");
    QTest::addColumn<bool>("placesRoot");
    QTest::addRow("root at once") << 0 << true;
    QTest::addRow("root after 400 ms") << 400 << true;
    QTest::addRow("no root: no frame") << 0 << false;
  }

  void windowIsRevealedByTheFirstFrame() {
    QFETCH(int, rootDelay);
    QFETCH(bool, placesRoot);
    qputenv("TESTAPP_ROOT_DELAY_MS", QByteArray::number(rootDelay));
    if (!placesRoot) qputenv("TESTAPP_NO_ROOT", "1");
    VeneerWindow window(m_project);
    QVERIFY(create(window));
    QVERIFY(!IsWindowVisible(window.windowHandle()));
    QTest::qWait(150);
    const bool rootThere = veneer::Binding::ensureInitialized().viewWidget()->findChild<QWidget*>(
                               QStringLiteral("testapp_root")) != nullptr;
    if (IsWindowVisible(window.windowHandle())) QVERIFY2(rootThere, "shown before the application's first frame");
    if (rootDelay > 0) QVERIFY(!rootThere && !IsWindowVisible(window.windowHandle()));
    if (!placesRoot) {
      QTest::qWait(400);
      QVERIFY(!IsWindowVisible(window.windowHandle()));
      return;
    }
    QTRY_VERIFY(IsWindowVisible(window.windowHandle()));
    QCOMPARE(frameOf(window)->windowState(), Qt::WindowNoState);
    QVERIFY(frameOf(window)->findChild<QWidget*>(QStringLiteral("testapp_root")));
  }

  // The first frame is painted once, before the window shows, into the
  // window's own surface: the window shows that frame whole and the
  // application's widgets are not painted again for it.
  void firstFrameIsPaintedOnceAndShownWhole() {
    VeneerWindow window(m_project);
    QVERIFY(create(window));
    QWidget* frame = frameOf(window);
    PaintCounter counter(frame);
    QTRY_VERIFY(IsWindowVisible(window.windowHandle()));
    QTRY_VERIFY(frame->windowHandle() && frame->windowHandle()->isExposed());
    // Whatever the show queued has come through.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    const QHash<QString, int> once{{QStringLiteral("testapp_root"), 1}, {QStringLiteral("testapp_title"), 1},
                                   {QStringLiteral("testapp_field"), 1}};
    QVERIFY(counter.shown);
    QCOMPARE(counter.paintsWhenShown, once);  // complete before the window showed
    QCOMPARE(counter.paints, once);           // and not painted again
    // What the window shows is that frame: the application's background and
    // its accent-coloured title, not an empty surface.
    const QImage shown = frame->screen()->grabWindow(frame->winId()).toImage();
    QWidget* title = frame->findChild<QWidget*>(QStringLiteral("testapp_title"));
    QVERIFY(title);
    const QRect titleArea(title->mapTo(frame, QPoint()), title->size());
    QCOMPARE(shown.pixelColor(titleArea.left() - 10, titleArea.center().y()), QColor(8, 11, 18));
    bool accent = false;
    for (int x = titleArea.left(); x < titleArea.right() && !accent; ++x) {
      for (int y = titleArea.top(); y < titleArea.bottom() && !accent; ++y) {
        accent = shown.pixelColor(x, y) == QColor(78, 230, 168);
      }
    }
    QVERIFY(accent);
    // Later changes still reach the screen.
    QWidget* field = frame->findChild<QWidget*>(QStringLiteral("testapp_field"));
    field->update();
    QTRY_COMPARE(counter.paints.value(QStringLiteral("testapp_field")), 2);
  }

  void pluginsAreRegisteredInOrderBeforeTheViewIsEmbedded() {
    registrations.clear();
    VeneerWindow window(m_project, kRecordingPlugins);
    QVERIFY(create(window));
    QCOMPARE(registrations.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(registrations[i].name, QString::fromLatin1(kRecordingPlugins[i].registrarName));
      QVERIFY(!registrations[i].viewEmbedded);
    }
    QCOMPARE(findView()->parentWidget(), frameOf(window));
  }

  void hostPluginsPublishTheirServices() {
    VeneerWindow window(m_project);
    QVERIFY(create(window));
    veneer::Binding& binding = veneer::Binding::ensureInitialized();
    for (const velmora::HostPlugin& plugin : velmora::hostPlugins()) {
      QVERIFY2(binding.service(QString::fromLatin1(plugin.registrarName)), plugin.registrarName);
    }
    QVERIFY(!binding.service(QStringLiteral("NeverRegistered")));
  }

  void messageHandledByTheEngineNeverReachesTheBase_data() {
    QTest::addColumn<bool>("engineHandles");
    QTest::addRow("engine handles WM_SIZE") << true;
    QTest::addRow("engine declines WM_SIZE") << false;
  }

  void messageHandledByTheEngineNeverReachesTheBase() {
    QFETCH(bool, engineHandles);
    VeneerWindow window(m_project, kSizePlugin);
    QVERIFY(create(window));
    QWidget* view = findView();
    QCOMPARE(view->size(), QSize(1264, 681));  // the client area of 1280x720 outer
    frameOf(window)->resize(900, 600);  // the base would move the view now

    handleSize = engineHandles;
    const LRESULT result = velmora::hostWindowProcedure(window.windowHandle(), WM_SIZE, SIZE_RESTORED,
                                                        MAKELPARAM(900, 600));
    handleSize = false;
    QCOMPARE(result, LRESULT(engineHandles ? 42 : 0));
    QCOMPARE(view->size(), engineHandles ? QSize(1264, 681) : QSize(900, 600));
  }

  void fontChangeReloadsTheViewsFonts() {
    VeneerWindow window(m_project);
    QVERIFY(create(window));
    QTRY_VERIFY(IsWindowVisible(window.windowHandle()));
    QWidget* root = frameOf(window)->findChild<QWidget*>(QStringLiteral("testapp_root"));
    QVERIFY(root);
    FontChangeCounter counter;
    root->installEventFilter(&counter);
    QEvent fontsChanged(QEvent::ApplicationFontChange);  // Qt's WM_FONTCHANGE
    QCoreApplication::sendEvent(frameOf(window), &fontsChanged);
    QCOMPARE(counter.count, 1);
  }

  void closingShutsTheEngineDownBeforeTheLoopEnds() {
    VeneerWindow window(m_project);
    QVERIFY(create(window));
    window.setPostQuitOnDestroy(true);
    QTRY_VERIFY(IsWindowVisible(window.windowHandle()));
    QPointer<QWidget> root = frameOf(window)->findChild<QWidget*>(QStringLiteral("testapp_root"));
    QVERIFY(root);
    frameOf(window)->close();
    QVERIFY(root.isNull());
    QVERIFY(!window.viewController());
    QVERIFY(!veneer::Binding::ensureInitialized().viewWidget());
    MSG message{};
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), FALSE);
  }

  void missingApplicationLibraryFailsTheCreation() {
    velmora::EngineProject project = velmora::makeEngineProject(u"no-such-data");
    QDir().mkpath(QStringLiteral("no-such-data/veneer_assets"));
    VeneerWindow window(project);
    hosttesting::StandardErrorCapture errors;
    QVERIFY(!create(window));
    QVERIFY(errors.text().contains("Failed to create view controller.\n"));
    QVERIFY(!IsWindowVisible(window.windowHandle()));
  }

private:
  velmora::EngineProject m_project;
};

QTEST_MAIN(VeneerWindowTest)
#include "tst_veneerwindow.moc"
