// The theme: Myanmar script falls back to Padauk in every text style, the icon
// glyphs exist in the installed icon font, and the fixed colours hold.

#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "adminsection.h"
#include "colorscheme.h"
#include "materialicons.h"
#include "screenstestkit.h"
#include "studioadminapp.h"
#include "studiotheme.h"

using namespace velmora;

namespace {

const QString kMyanmar = QString::fromUtf8("\xe1\x80\x99\xe1\x80\xbc\xe1\x80\x94\xe1\x80\xba\xe1\x80\x99\xe1\x80\xac");

// The families that actually drew `text` in `font`.
QStringList drawingFamilies(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName().toLower();
  families.removeDuplicates();
  return families;
}

}  // namespace

class TestStudioTheme : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Padauk")), "fonts-sil-padauk is not installed");
    applyStudioTheme(*qApp);
  }

  void myanmarRendersWithPadauk_data() {
    QTest::addColumn<QFont>("font");
    QTest::newRow("body text") << studioFont(14);
    QTest::newRow("title, heaviest weight") << studioFont(26, QFont::Black);
    QTest::newRow("bold label") << studioFont(14, QFont::ExtraBold);
    QTest::newRow("application font") << QApplication::font();
    QLabel label;
    label.ensurePolished();
    QTest::newRow("label font") << label.font();
    // A button's font passes through the style sheet's font-weight rule.
    QPushButton button(QStringLiteral("Save"));
    button.ensurePolished();
    QTest::newRow("button under style sheet") << button.font();
    // A font made with one family only still reaches Padauk by substitution.
    QTest::newRow("single family") << QFont(studioFontFamilies().first(), 16);
  }

  void myanmarRendersWithPadauk() {
    QFETCH(QFont, font);
    QCOMPARE(drawingFamilies(font, kMyanmar), QStringList{QStringLiteral("padauk")});
    // Latin text keeps the primary family.
    QCOMPARE(drawingFamilies(font, QStringLiteral("Media")), QStringList{studioFontFamilies().first().toLower()});
  }

  void everyIconGlyphExists_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : materialIconNames()) QTest::newRow(qPrintable(name)) << name;
  }

  void everyIconGlyphExists() {
    QFETCH(QString, name);
    QVERIFY(loadMaterialIconFont());
    const QRawFont raw = QRawFont::fromFont(materialIconFont(24));
    QCOMPARE(raw.familyName(), QStringLiteral("Material Icons"));
    QVERIFY2(raw.supportsCharacter(QChar(materialIconCodePoint(name))), qPrintable(name));
  }

  // The icons are drawn from the TrueType file, never from the WOFF2 file of
  // the same family that the system also lists (FreeType would inflate it
  // with brotli on every start): the file whose glyphs are in use is the one
  // FreeType keeps mapped.
  void iconsComeFromTheTrueTypeFile() {
    QVERIFY(loadMaterialIconFont());
    QLabel icon(materialIconText(QStringLiteral("settings")));
    icon.setFont(materialIconFont(24));
    icon.grab();
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("MaterialIcons-Regular.ttf"));
    QVERIFY(!mapped.contains("MaterialIcons-Regular.woff"));
  }

  // Screens that open and close again (section pages, rows) share one drawn
  // icon per look instead of leaving a new pixmap in the cache each time.
  void iconsAreDrawnOncePerLook() {
    const QColor accent(78, 230, 168);
    const QIcon first = materialIcon(QStringLiteral("arrow_back"), accent, 24);
    QCOMPARE(materialIcon(QStringLiteral("arrow_back"), accent, 24).cacheKey(), first.cacheKey());
    QVERIFY(materialIcon(QStringLiteral("arrow_back"), QColor(170, 180, 200), 24).cacheKey() != first.cacheKey());
    QVERIFY(materialIcon(QStringLiteral("arrow_back"), accent, 18).cacheKey() != first.cacheKey());
    QVERIFY(materialIcon(QStringLiteral("arrow_back"), accent, 24, true).cacheKey() != first.cacheKey());
    QVERIFY(materialIcon(QStringLiteral("no_such_glyph"), accent, 24).isNull());
    // Drawn as asked: the accent shows in the middle of the arrow.
    const QImage drawn = first.pixmap(24, 24).toImage();
    bool accentSeen = false;
    for (int x = 0; x < 24 && !accentSeen; ++x) accentSeen = drawn.pixelColor(x, 12).green() > 200;
    QVERIFY(accentSeen);
  }

  void sectionIconsAreInTheTable() {
    for (AdminSection section : allAdminSections()) {
      QVERIFY2(materialIconCodePoint(adminSectionInfo(section).iconName) != 0, qPrintable(toString(section)));
    }
  }

  void fixedColours() {
    QCOMPARE(QColor::fromRgba(kStudioColorScheme.primary), QColor(78, 230, 168));
    QCOMPARE(QColor::fromRgba(kStudioColorScheme.surface), QColor(17, 24, 39));
    const QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Window), QColor(8, 11, 18));
    QCOMPARE(palette.color(QPalette::Highlight), QColor(78, 230, 168));
  }

  // The root keeps the host's caption alone and paints the screen background.
  void rootApplication() {
    QWidget host;
    host.setWindowTitle(QStringLiteral("Velmora Admin Panel"));
    auto* app = new StudioAdminApp(false, &host);
    QCOMPARE(app->windowTitle(), QStringLiteral("Velmora Studio"));
    QCOMPARE(host.windowTitle(), QStringLiteral("Velmora Admin Panel"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    host.resize(400, 300);
    app->resize(400, 300);
    const QImage image = app->grab().toImage();
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), QColor(8, 11, 18));
  }
};

QTEST_MAIN(TestStudioTheme)
#include "tst_studiotheme.moc"
