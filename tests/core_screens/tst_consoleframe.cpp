// The console frame: top bar, the cloud notices, the wide measure, the
// navigator behind the session gate, pushing and closing section pages.

#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "adminsigninscreen.h"
#include "cloudnotreadycard.h"
#include "cloudservices.h"
#include "cloudsetupnotice.h"
#include "consolesectionswitch.h"
#include "screenstestkit.h"
#include "sectionbodies.h"
#include "sectionbodyhost.h"
#include "sectionnavigator.h"
#include "sectionpage.h"
#include "sectionpagerecord.h"
#include "sectiontile.h"
#include "sessiongate.h"
#include "settings.h"
#include "studioadminapp.h"
#include "studioconsole.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "studiotopbar.h"
#include "studiologo.h"
#include "assetfolder.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QFile>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "layoutwidth.h"

using namespace velmora;

namespace {

// This is also the stub user's email, and initTestCase stores it as the owner account in settings,
// so the two match.
const QString kOwner = QStringLiteral("owner@velmora.test");

// A console on a signed-in owner account (administrator without any lookup).
struct OwnerConsole {
  // The stub identity starts signed in as the owner. It is installed before the app is built, so
  // the app finds a current user from the start.
  OwnerConsole() : identity(testkit::user(QStringLiteral("owner-uid"), kOwner)) {
    setCloudServices(&identity, nullptr);
    app = std::make_unique<StudioAdminApp>(true);
  }
  // The app is destroyed before the cloud services are unset, so nothing still alive refers to the
  // stub identity once it is removed. The identity member itself is destroyed after this body.
  ~OwnerConsole() {
    app.reset();
    setCloudServices(nullptr, nullptr);
  }
  StudioConsole* console() const { return app->console(); }
  // Waits up to 2000 ms for the navigator to appear and returns null on timeout, which callers
  // then check.
  SectionNavigator* waitForNavigator() const {
    QTest::qWaitFor([this] { return console()->navigator() != nullptr; }, 2000);
    return console()->navigator();
  }

  testkit::StubIdentity identity;
  std::unique_ptr<StudioAdminApp> app;
};

// Finds a tile by its section's title, or returns null when no tile matches yet.
SectionTile* tileTitled(SectionNavigator* navigator, const QString& title) {
  for (SectionTile* tile : navigator->tiles()) {
    if (adminSectionInfo(tile->section()).title == title) return tile;
  }
  return nullptr;
}

}  // namespace


// A body that records the refreshes it is handed.
class RefreshedBody final : public QWidget, public velmora::SectionBody {
public:
  // Remembers the counter it was built with, then the counter of each refresh it receives. Tests
  // compare lastCounter to see whether a refresh reached this same body.
  explicit RefreshedBody(int counter) : lastCounter(counter) {}
  void refreshSectionBody(const velmora::SectionBodyContext& context) override { lastCounter = context.refreshCounter; }
  int lastCounter;
};

class TestConsoleFrame : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    applyStudioTheme(*qApp);
    // The owner email must be in settings before any OwnerConsole is built, since the stub user
    // carries that email.
    Settings s = settings();
    s.ownerAccountEmail = kOwner;
    overrideSettings(s);
  }

  void cloudNotReadyShowsNoticesOnly() {
    // With false the cloud is not ready, so only the notices and the brand appear.
    StudioAdminApp app(false);
    QVERIFY(testkit::renderToPng(&app, QSize(1280, 720), QStringLiteral("frame-cloud-not-ready.png")));
    StudioConsole* console = app.console();
    QCOMPARE(console->topBar()->statusText(), QStringLiteral("Config needed"));
    QVERIFY(!console->topBar()->signOutButton());
    QVERIFY(!testkit::buttonWithText(&app, QStringLiteral("Sign out")));
    const QStringList texts = testkit::visibleTexts(&app);
    QVERIFY(texts.contains(QStringLiteral(
        "Firebase is not ready on this build. Rebuild after Firebase configuration is written.")));
    QVERIFY(texts.contains(QStringLiteral("Configure Firebase before signing in to Studio.")));
    QVERIFY(texts.contains(QStringLiteral("Velmora Studio")));
    QVERIFY(texts.contains(QStringLiteral("Add movies and episodes with Telegram links")));
    // No gate: neither the sign-in screen nor the navigator can appear.
    QVERIFY(!app.findChild<SessionGate*>());
    QVERIFY(!app.findChild<AdminSignInScreen*>());
    QVERIFY(!console->navigator());

    // Card, a gap of 18, then the notice.
    auto* card = app.findChild<CloudNotReadyCard*>();
    auto* notice = app.findChild<CloudSetupNotice*>();
    QVERIFY(card && notice);
    // A gap is measured from the card's bottom (y plus height) to the notice's top, and must be
    // exactly 18.
    QCOMPARE(notice->y() - (card->y() + card->height()), 18);
    // Top bar, a gap of 24, then the card; the list's margin is 24.
    QCOMPARE(card->y() - (console->topBar()->y() + console->topBar()->height()), 24);
    // The top bar sits at 24,24, which is the list's margin on both axes.
    QCOMPARE(console->topBar()->x(), 24);
    QCOMPARE(console->topBar()->y(), 24);

    // The narrow render only produces an image for inspection by eye, but saving it must still
    // succeed.
    QVERIFY(testkit::renderToPng(&app, QSize(420, 820), QStringLiteral("frame-cloud-not-ready-narrow.png")));
  }

  // The logo reads the asset from the engine's asset folder, else draws its
  // gradient.
  void logoFromAssetFolder() {
    QTemporaryDir assets;
    // The temporary folder imitates an asset folder by holding a copy of the logo from the source
    // tree at assets/images/app_logo.png.
    QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("assets/images")));
    QVERIFY(QFile::copy(testkit::sourcePath(QStringLiteral("assets/images/app_logo.png")),
                        assets.filePath(QStringLiteral("assets/images/app_logo.png"))));
    setAssetFolder(assets.path());
    {
      StudioLogo logo;
      QVERIFY(logo.showsAsset());
      // A logo showing the asset has a fixed size of 52 by 52.
      QCOMPARE(logo.size(), QSize(52, 52));
      StudioAdminApp app(false);
      QVERIFY(testkit::renderToPng(&app, QSize(640, 360), QStringLiteral("frame-with-logo-asset.png")));
    }
    // A folder that does not exist forces the gradient fallback.
    setAssetFolder(assets.filePath(QStringLiteral("missing")));
    {
      StudioLogo logo;
      QVERIFY(!logo.showsAsset());
      logo.resize(52, 52);
      // The gradient starts at the accent colour on the left, inside the rounded corner.
      const QImage image = logo.grab().toImage();
      // Pixel (3,26) lies at the left edge, halfway down the 52-pixel logo. Red and green must
      // each be within 20 of 78 and 230.
      const QColor left = image.pixelColor(3, 26);
      QVERIFY2(qAbs(left.red() - 78) < 20 && qAbs(left.green() - 230) < 20, qPrintable(left.name()));
    }
    // The override is cleared so later tests use the default folder.
    setAssetFolder({});
  }

  // Without an override the asset folder is the one beside the program, even
  // when the working folder is elsewhere and has a data/veneer_assets of its own.
  void assetFolderIsBesideTheProgram() {
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("data/veneer_assets")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // The working folder is restored even when a check below fails and leaves the test early.
    auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    setAssetFolder({});
    // The expected folder is the program's own folder (taken from the first argument) plus
    // /data/veneer_assets, not the working folder's copy.
    QCOMPARE(assetFolder(), QFileInfo(QCoreApplication::arguments().front()).absolutePath() +
                                QStringLiteral("/data/veneer_assets"));
  }

  void wideFromWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // 919 and 920 bracket the threshold: 920 is the first width that counts as wide.
    QTest::newRow("919") << 919 << false;
    QTest::newRow("920") << 920 << true;
    QTest::newRow("narrow window") << 420 << false;
    QTest::newRow("large window") << 1600 << true;
  }

  void wideFromWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    // A console without the cloud is enough to measure wideness.
    StudioConsole console(false);
    console.resize(width, 700);
    console.show();
    // Processing events lets the resize reach the console before wide() is read.
    QCoreApplication::processEvents();
    QCOMPARE(console.wide(), wide);
  }

  void topBarArrangement_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("row");
    QTest::addColumn<bool>("cloudReady");
    // The row arrangement starts at 560 whether or not the cloud is ready, so the sign-out button
    // does not move the threshold.
    QTest::newRow("559, not ready") << 559 << false << false;
    QTest::newRow("560, not ready") << 560 << true << false;
    QTest::newRow("559, ready") << 559 << false << true;
    QTest::newRow("560, ready") << 560 << true << true;
    QTest::newRow("320") << 320 << false << true;
    QTest::newRow("1200") << 1200 << true << true;
  }

  void topBarArrangement() {
    QFETCH(int, width);
    QFETCH(bool, row);
    QFETCH(bool, cloudReady);
    QWidget host;
    auto* bar = new StudioTopBar(cloudReady, &host);
    host.resize(width, 400);
    // The bar gets its height for that width, or 200 when it reports none, so its layout has room
    // to arrange its parts.
    bar->resize(width, bar->heightForWidth(width) > 0 ? bar->heightForWidth(width) : 200);
    host.show();
    QCoreApplication::processEvents();
    QCOMPARE(bar->width(), width);
    QCOMPARE(bar->isRow(), row);
    const QRect brand = bar->brand()->geometry();
    const QRect actions = bar->actions()->geometry();
    if (row) {
      // In a row, the actions start at least 12 pixels right of the brand and end on the last
      // column; for example, a width of 1200 gives actions.right() of 1199.
      QVERIFY(actions.left() >= brand.right() + 12);
      QCOMPARE(actions.right(), width - 1);  // the brand takes the free width
    } else {
      // In a column, the actions start at least 12 pixels below the brand, at x 0.
      QVERIFY(actions.top() >= brand.bottom() + 12);
      QCOMPARE(actions.left(), 0);  // aligned to the start
    }
  }

  // The console's list scrolls once its content is tall (a column of nine
  // tiles); the strip of its scroll bar still counts as the bar's width, so
  // the arrangement does not depend on whether the list scrolls.
  void topBarBesideScrollBar_data() {
    QTest::addColumn<int>("listWidth");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<bool>("row");
    QTest::newRow("560, scrolling") << 560 << true << true;
    QTest::newRow("559, scrolling") << 559 << true << false;
    QTest::newRow("560, short") << 560 << false << true;
    QTest::newRow("559, short") << 559 << false << false;
  }

  void topBarBesideScrollBar() {
    QFETCH(int, listWidth);
    QFETCH(bool, tall);
    QFETCH(bool, row);
    QScrollArea list;
    list.setWidgetResizable(true);
    list.setFrameShape(QFrame::NoFrame);
    // Horizontal scrolling is switched off so only the vertical bar can narrow the viewport.
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(&list);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new StudioTopBar(true, content);
    column->addWidget(bar);
    auto* filler = new QWidget(content);
    // 3000 pixels is far above the 600-pixel list height, which forces the vertical scroll bar; 10
    // keeps it hidden.
    filler->setMinimumHeight(tall ? 3000 : 10);
    column->addWidget(filler);
    list.setWidget(content);
    list.resize(listWidth, 600);
    list.show();
    QCoreApplication::processEvents();
    QCOMPARE(list.verticalScrollBar()->isVisible(), tall);
    // A visible scroll bar makes the bar itself narrower than the list.
    if (tall) QVERIFY(bar->width() < listWidth);
    // layoutWidth still reports the list's full width, so 559 gives a column and 560 a row whether
    // or not the list scrolls.
    QCOMPARE(layoutWidth(bar), listWidth);
    QCOMPARE(bar->isRow(), row);
  }

  void statusChip_data() {
    QTest::addColumn<bool>("cloudReady");
    QTest::addColumn<QString>("status");
    QTest::newRow("ready") << true << "Firestore ready";
    QTest::newRow("not ready") << false << "Config needed";
  }

  void statusChip() {
    QFETCH(bool, cloudReady);
    QFETCH(QString, status);
    StudioTopBar bar(cloudReady);
    QCOMPARE(bar.statusText(), status);
    // The sign-out button exists only when the cloud is ready.
    QCOMPARE(bar.signOutButton() != nullptr, cloudReady);
    if (cloudReady) QCOMPARE(bar.signOutButton()->text(), QStringLiteral("Sign out"));
  }

  // The navigator of a signed-in administrator: one column at 919, a grid at 920.
  void navigatorFollowsWindowWidth() {
    OwnerConsole owner;
    owner.app->resize(919, 900);
    owner.app->show();
    SectionNavigator* navigator = owner.waitForNavigator();
    QVERIFY(navigator);
    // The test waits for nine tiles, one per section for an administrator.
    QTRY_COMPARE(int(navigator->tiles().size()), 9);
    QCoreApplication::processEvents();
    QVERIFY(!navigator->wide());
    const QList<SectionTile*> tiles = navigator->tiles();
    for (int i = 1; i < tiles.size(); ++i) {
      QCOMPARE(tiles[i]->x(), tiles[0]->x());
      // In a column, every tile shares the first tile's x and starts 12 pixels below the previous
      // tile's last row, which is bottom() plus 1.
      QCOMPARE(tiles[i]->y(), tiles[i - 1]->geometry().bottom() + 1 + 12);
    }
    QVERIFY(testkit::renderToPng(owner.app.get(), QSize(919, 900), QStringLiteral("tiles-919-column.png")));

    owner.app->resize(920, 900);
    QCoreApplication::processEvents();
    QVERIFY(navigator->wide());
    // In the grid, the first two tiles share a row and the third starts 16 pixels below the first,
    // so each row holds two tiles.
    QCOMPARE(tiles[0]->y(), tiles[1]->y());
    QVERIFY(tiles[1]->x() > tiles[0]->x());
    QCOMPARE(tiles[2]->y(), tiles[0]->geometry().bottom() + 1 + 16);
    // The 1280 render is only an image for inspection; the grid was already checked at 920.
    QVERIFY(testkit::renderToPng(owner.app.get(), QSize(1280, 900), QStringLiteral("tiles-1280-grid.png")));
    QVERIFY(testkit::buttonWithText(owner.app.get(), QStringLiteral("Sign out")));
    QCOMPARE(owner.console()->topBar()->statusText(), QStringLiteral("Firestore ready"));
  }

  // "More" pushes the section's page; its body is built below the page's own
  // gate; the back control closes it and its refresh does nothing afterwards.
  void moreOpensPageAndBackClosesIt() {
    bool sawOngoingOnly = false;
    int libraryBuilds = 0;
    QPointer<RefreshedBody> library;
    // This builder stands in for the media library body. It records the ongoingOnly flag and
    // counts builds. library is a QPointer, so later checks can tell whether the body was deleted.
    registerSectionBody(SectionBodyKind::mediaLibrary, [&](const SectionBodyContext& c) -> QWidget* {
      sawOngoingOnly = c.ongoingOnly;
      ++libraryBuilds;
      library = new RefreshedBody(c.refreshCounter);
      return library;
    });
    OwnerConsole owner;
    owner.app->resize(1280, 800);
    owner.app->show();
    SectionNavigator* navigator = owner.waitForNavigator();
    QVERIFY(navigator);
    QTRY_VERIFY(tileTitled(navigator, QStringLiteral("Ongoing Series")));
    // Clicking More on the Ongoing Series tile must push its page and build the library body with
    // ongoingOnly set.
    tileTitled(navigator, QStringLiteral("Ongoing Series"))->moreButton()->click();

    SectionPage* page = owner.console()->currentPage();
    QVERIFY(page);
    QVERIFY(page->section() == AdminSection::ongoing);
    QVERIFY(testkit::visibleTexts(page).contains(QStringLiteral("Ongoing Series")));
    QVERIFY(testkit::visibleTexts(page).contains(QStringLiteral("Find and update currently running series.")));
    // The body host appears only after the page's own gate passes, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<SectionBodyHost*>() != nullptr, 2000);
    QTRY_COMPARE(libraryBuilds, 1);
    QVERIFY(sawOngoingOnly);
    QVERIFY(testkit::renderToPng(owner.app.get(), QSize(1280, 800), QStringLiteral("section-page-ongoing.png")));

    // A refresh while open reaches the body with the new counter; the body,
    // and whatever it holds, stays.
    auto* host = page->findChild<SectionBodyHost*>();
    const int builds = host->buildCount();
    const int counter = owner.console()->state().sectionRefreshCounter.value();
    QVERIFY(library);
    // A dynamic property marks state that a rebuilt body would lose.
    library->setProperty("typedQuery", QStringLiteral("kept"));
    // A refresh through the body context raises the console's counter by one and hands it to the
    // existing body without rebuilding it; for example, counter 3 becomes 4 and lastCounter then
    // reads 4.
    host->currentSwitch()->bodyContext().refresh({});
    QCOMPARE(host->buildCount(), builds);
    QCOMPARE(libraryBuilds, 1);
    QCOMPARE(owner.console()->state().sectionRefreshCounter.value(), counter + 1);
    QVERIFY(library);
    QCOMPARE(library->lastCounter, counter + 1);
    QCOMPARE(library->property("typedQuery").toString(), QStringLiteral("kept"));
    // A copy of the refresh action is kept past the page's life.
    const RefreshAction refresh = host->currentSwitch()->bodyContext().refresh;

    page->backButton()->click();
    QVERIFY(!owner.console()->currentPage());
    QVERIFY(owner.console()->navigator()->isVisible());
    bool ran = false;
    // Once the page is back-closed, the kept action runs nothing and leaves the counter unchanged.
    refresh([&] { ran = true; });
    QVERIFY(!ran);
    QCOMPARE(owner.console()->state().sectionRefreshCounter.value(), counter + 1);
    // The builder is unregistered because it captures this test's locals by reference.
    registerSectionBody(SectionBodyKind::mediaLibrary, {});
  }

  // Inside a page the media body is wide only when the width inside the
  // page's 20-pixel margins reaches 920; crossing it rearranges the same body
  // (editor and library side by side, or one below the other).
  void pageBodyWideInsideMargins_data() {
    QTest::addColumn<int>("consoleWidth");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("tall");  // the body makes the page scroll
    // 959 minus two 20-pixel margins is 919, one below the threshold; 960 gives 920.
    QTest::newRow("959: 919 inside") << 959 << false << false;
    QTest::newRow("960: 920 inside") << 960 << true << false;
    QTest::newRow("959: 919 inside, scrolling") << 959 << false << true;
    QTest::newRow("960: 920 inside, scrolling") << 960 << true << true;
  }

  void pageBodyWideInsideMargins() {
    QFETCH(int, consoleWidth);
    QFETCH(bool, wide);
    QFETCH(bool, tall);
    QList<bool> built;
    // Records the wide flag of each build. Only the tall rows return a body of their own, 3000
    // pixels high, which makes the page scroll.
    registerSectionBody(SectionBodyKind::mediaEditor, [&](const SectionBodyContext& c) -> QWidget* {
      built << c.wide;
      if (!tall) return nullptr;
      auto* body = new QWidget;
      body->setMinimumHeight(3000);
      return body;
    });
    OwnerConsole owner;
    owner.app->resize(consoleWidth, 700);
    owner.app->show();
    QVERIFY(owner.waitForNavigator());
    owner.console()->openSection(AdminSection::media);
    QTRY_COMPARE(built.size(), 1);
    QCOMPARE(built.last(), wide);
    auto* host = owner.console()->currentPage()->findChild<SectionBodyHost*>();
    QVERIFY(host);
    auto* scroll = owner.console()->currentPage()->findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
    QVERIFY(scroll);
    // The check polls because scroll bar visibility settles only after the layout runs.
    QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), tall);
    QCoreApplication::processEvents();
    // The scroll bar that a tall body brings does not flip the arrangement.
    QCOMPARE(built.size(), 1);
    // layoutWidth leaves out the scroll bar strip and equals the console width minus both margins.
    // The host's real width matches it only when no bar is shown.
    QCOMPARE(layoutWidth(host), consoleWidth - 2 * 20);
    if (!tall) QCOMPARE(host->width(), consoleWidth - 2 * 20);
    const QPointer<ConsoleSectionSwitch> body = host->currentSwitch();
    QPointer<QWidget> editor;
    QPointer<QWidget> library;
    // Parts are found by their sectionBodyKind property, compared as the enum's integer value.
    for (QWidget* part : body->findChildren<QWidget*>()) {
      const QVariant kind = part->property("sectionBodyKind");
      if (!kind.isValid()) continue;
      if (kind.toInt() == static_cast<int>(SectionBodyKind::mediaEditor)) editor = part;
      if (kind.toInt() == static_cast<int>(SectionBodyKind::mediaLibrary)) library = part;
    }
    QVERIFY(editor && library);
    // Side by side means the library starts to the right of the editor's right edge.
    const auto sideBySide = [&] { return editor && library && library->x() > editor->geometry().right(); };
    QCOMPARE(sideBySide(), wide);
    // Crossing the line the other way keeps the body and its parts, in the
    // other arrangement; the parts are not built again.
    owner.app->resize(wide ? 900 : 1300, 700);
    QTRY_COMPARE(host->currentSwitch()->wide(), !wide);
    // These QPointers become null if the body or its parts were deleted, which would mean a
    // rebuild.
    QVERIFY2(body && editor && library, "the body was built anew");
    QCOMPARE(host->currentSwitch(), body.data());
    QTRY_COMPARE(sideBySide(), !wide);
    QCOMPARE(built.size(), 1);
    QCOMPARE(host->buildCount(), 1);
    registerSectionBody(SectionBodyKind::mediaEditor, {});
  }

  void openSectionRecordEndsWithPage() {
    // Without the cloud, sections open without any session.
    StudioConsole console(false);
    console.resize(1000, 700);
    console.show();
    const std::shared_ptr<SectionPageRecord> record = console.openSection(AdminSection::ads);
    QVERIFY(record);
    QVERIFY(record->pageOpen());
    QVERIFY(console.currentPage()->section() == AdminSection::ads);
    console.closeSection();
    QVERIFY(!record->pageOpen());
    QVERIFY(!console.currentPage());
    // After the page closes, the record's refresh must neither run its change nor raise the
    // counter, which stays at 0.
    record->refreshOpenSection([] { QFAIL("a closed page's change ran"); });
    QCOMPARE(console.state().sectionRefreshCounter.value(), 0);
  }

  // Drafts live in the console state, not in the page.
  void draftsSurviveClosingPage() {
    StudioConsole console(false);
    console.resize(1000, 700);
    console.show();
    console.openSection(AdminSection::media);
    // The draft is written while media is open and read back after a different section has opened.
    console.state().title.setText(QStringLiteral("Typed title"));
    console.closeSection();
    console.openSection(AdminSection::ongoing);
    QCOMPARE(console.state().title.text(), QStringLiteral("Typed title"));
  }

  void signOutReturnsToSignIn() {
    OwnerConsole owner;
    owner.app->resize(1280, 800);
    owner.app->show();
    QVERIFY(owner.waitForNavigator());
    owner.console()->state().adTitle.setText(QStringLiteral("Draft ad"));
    // buttonWithText returns only a visible button; the navigator wait above means the signed-in
    // frame is showing.
    testkit::buttonWithText(owner.app.get(), QStringLiteral("Sign out"))->click();
    // The stub's signOut clears the user and sends null to each live listener, which brings back
    // the sign-in screen.
    QTRY_COMPARE(owner.identity.signOutCalls, 1);
    QTRY_VERIFY_WITH_TIMEOUT(owner.app->findChild<AdminSignInScreen*>() != nullptr, 2000);
    QTRY_VERIFY(!owner.console()->navigator());
    // The draft in the console state survives sign-out.
    QCOMPARE(owner.console()->state().adTitle.text(), QStringLiteral("Draft ad"));
  }
};

// Builds a widgets application for the console windows.
QTEST_MAIN(TestConsoleFrame)
#include "tst_consoleframe.moc"
