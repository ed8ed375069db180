// The navigator: what each role sees, the grid and the column, "More".

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "screenstestkit.h"
#include "sectionnavigator.h"
#include "sectiontile.h"
#include "staffsessionscope.h"
#include "studiotheme.h"

using namespace velmora;

// Registers AdminStaffRole with Qt's meta-type system so that QTest::addColumn and QFETCH can
// carry it as a column of the data-driven tests.
Q_DECLARE_METATYPE(AdminStaffRole)

namespace {

// Lists the titles in the navigator's own tile order, so a comparison checks the order of the
// sections as well as which ones appear.
QStringList tileTitles(const SectionNavigator& navigator) {
  QStringList titles;
  for (SectionTile* tile : navigator.tiles()) titles << adminSectionInfo(tile->section()).title;
  return titles;
}

// A scope as the session gate makes it, holding a navigator.
struct ScopedNavigator {
  // The scope is built in the member initializer with a test user, and the navigator only in the
  // body once the scope exists. The selection callback captures `this`, so a ScopedNavigator must
  // stay where it was made and never be copied or moved. Every section a "More" button reports is
  // appended to `selected`.
  ScopedNavigator(AdminStaffRole role, bool wide)
      : scope(role, testkit::user(QStringLiteral("uid-1"))) {
    navigator = new SectionNavigator(
        wide, [this](AdminSection s) { selected.append(s); }, &scope);
    scope.setChild(navigator);
  }
  StaffSessionScope scope;
  // Not deleted by this struct: it is handed to the scope through setChild.
  SectionNavigator* navigator = nullptr;
  // Sections in the order their "More" buttons fired, so tests can check the order of clicks as
  // well as the count.
  QList<AdminSection> selected;
};

}  // namespace

class TestSectionNavigator : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Applied once before any test, so tile sizes, fonts and the rendered PNGs match the themed
  // console.
  void initTestCase() { applyStudioTheme(*qApp); }

  // The moderator sees two sections and the administrator sees nine, each list in the order it
  // must appear.
  void tilesByRole_data() {
    QTest::addColumn<AdminStaffRole>("role");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("moderator") << AdminStaffRole::moderator << QStringList{"Media", "Ongoing Series"};
    QTest::newRow("administrator") << AdminStaffRole::administrator
                                   << QStringList{"Media", "Ongoing Series", "Moderators", "Genre Order", "Ads",
                                                  "Notifications", "App Update", "Users", "Settings"};
  }

  // Checks the navigator's tile list first. It then shows the scope and counts the visible
  // "sectionTileTitle" widgets, so a tile that exists but stays hidden does not pass as shown. The
  // cast assumes that every widget with that name is a QLabel.
  void tilesByRole() {
    QFETCH(AdminStaffRole, role);
    QFETCH(QStringList, titles);
    ScopedNavigator n(role, false);
    QCOMPARE(tileTitles(*n.navigator), titles);
    n.scope.resize(600, 1200);
    n.scope.show();
    QCoreApplication::processEvents();
    QStringList shown;
    for (QWidget* w : n.scope.findChildren<QWidget*>(QStringLiteral("sectionTileTitle"))) {
      if (w->isVisible()) shown << static_cast<QLabel*>(w)->text();
    }
    QCOMPARE(shown.size(), titles.size());
  }

  // A role change told by the scope re-lists the tiles.
  void roleChangeRelistsTiles() {
    ScopedNavigator n(AdminStaffRole::administrator, true);
    QCOMPARE(n.navigator->tiles().size(), 9);
    // The same navigator object must re-list its tiles when the scope is told of the new role;
    // nothing is rebuilt here.
    n.scope.update(AdminStaffRole::moderator, testkit::user(QStringLiteral("uid-1")));
    QCOMPARE(tileTitles(*n.navigator), (QStringList{"Media", "Ongoing Series"}));
  }

  void moreSelectsItsSection() {
    ScopedNavigator n(AdminStaffRole::administrator, false);
    n.scope.resize(600, 1400);
    n.scope.show();
    // In the administrator's order, index 4 is Ads and index 0 is Media, so the clicks must record
    // ads and then media, in that order.
    n.navigator->tiles().at(4)->moreButton()->click();
    n.navigator->tiles().at(0)->moreButton()->click();
    QVERIFY(n.selected == (QList<AdminSection>{AdminSection::ads, AdminSection::media}));
    // The rest of the tile does not react.
    QTest::mouseClick(n.navigator->tiles().at(1), Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(n.selected.size(), 2);
  }

  void gridGeometry() {
    ScopedNavigator n(AdminStaffRole::administrator, true);
    const int width = 1232;  // a 1280 window less the frame's margins
    n.scope.resize(width, n.navigator->heightForWidth(width));
    n.scope.show();
    QCoreApplication::processEvents();
    const QList<SectionTile*> tiles = n.navigator->tiles();
    // Worked numbers: two columns with a 16 px gap give (1232 - 16) / 2 = 608 px per tile. The
    // height is 608 / 2.8 ≈ 217.14, which rounds to 217.
    const int tileWidth = (width - 16) / 2;
    QCOMPARE(tiles[0]->width(), tileWidth);
    QCOMPARE(tiles[0]->height(), qRound(((width - 16) / 2.0) / 2.8));
    // geometry().right() is x + width - 1, so the extra 1 makes this the gap in pixels between
    // neighbours.
    QCOMPARE(tiles[1]->x() - tiles[0]->geometry().right() - 1, 16);
    QCOMPARE(tiles[2]->y() - tiles[0]->geometry().bottom() - 1, 16);
    // Nine tiles: five rows, the grid takes exactly their height.
    QCOMPARE(n.navigator->heightForWidth(width), 5 * tiles[0]->height() + 4 * 16);
    // With 5 rows of 217 px and 4 gaps of 16 px, the height is 1085 + 64 = 1149. The ninth tile
    // sits alone in row five and must end exactly there.
    QCOMPARE(tiles[8]->geometry().bottom() + 1, n.navigator->heightForWidth(width));
    QVERIFY(testkit::renderToPng(&n.scope, n.scope.size(), QStringLiteral("navigator-grid.png")));
  }

  void columnGeometry() {
    // In the narrow column each tile takes the full 480 px and the gap is 12 px, so heightForWidth
    // equals two tile heights plus 12.
    ScopedNavigator n(AdminStaffRole::moderator, false);
    const int width = 480;
    n.scope.resize(width, n.navigator->heightForWidth(width));
    n.scope.show();
    QCoreApplication::processEvents();
    const QList<SectionTile*> tiles = n.navigator->tiles();
    QCOMPARE(tiles[0]->width(), width);
    QCOMPARE(tiles[1]->y() - tiles[0]->geometry().bottom() - 1, 12);
    QCOMPARE(tiles[1]->geometry().bottom() + 1, n.navigator->heightForWidth(width));
    // The subtitle is not cut at this width.
    QVERIFY(testkit::renderToPng(&n.scope, n.scope.size(), QStringLiteral("navigator-column-moderator.png")));
  }

  // No events are processed after setWide, so the tile positions must change as soon as it
  // returns: the second tile moves beside the first and then back below it.
  void switchingWideRearranges() {
    ScopedNavigator n(AdminStaffRole::administrator, false);
    n.scope.resize(1000, 1600);
    n.scope.show();
    QCoreApplication::processEvents();
    QCOMPARE(n.navigator->tiles()[1]->x(), 0);
    n.navigator->setWide(true);
    QCOMPARE(n.navigator->tiles()[1]->y(), n.navigator->tiles()[0]->y());
    n.navigator->setWide(false);
    QVERIFY(n.navigator->tiles()[1]->y() > n.navigator->tiles()[0]->y());
  }
};

// Uses a full QApplication, which the widgets and the rendering need.
QTEST_MAIN(TestSectionNavigator)
#include "tst_sectionnavigator.moc"
