// The console's UI family is chosen by name, whatever the system's font
// resolves to. This program runs on a font set-up of its own (fonts.conf
// beside it, FONTCONFIG_FILE): the system's sans face is "DejaVu Math TeX
// Gyre", as Wine makes it with only DejaVu offered, and the system has no
// "DejaVu Sans", as Windows has none: the console must load the bundled sans
// face from its asset folder and paint a field's text in it.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "assetfolder.h"
#include "studiotheme.h"
#include "uifontfamily.h"

using namespace velmora;

namespace {

const QString kMathFace = QStringLiteral("DejaVu Math TeX Gyre");
const QString kSans = QStringLiteral("DejaVu Sans");

// Pixels of `image` inside `area` much brighter than the field's fill: the
// drawn text (the theme's text is light on a dark fill).
int brightPixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) > 140) ++count;
    }
  }
  return count;
}

}  // namespace

class UiFontFamilyTest final : public QObject {
  Q_OBJECT

  QTemporaryDir m_assets;

private Q_SLOTS:
  void initTestCase() {
    // The set-up this program runs on.
    QCOMPARE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(), kMathFace);
    QVERIFY2(!QFontDatabase::hasFamily(kSans), "the font set-up offers DejaVu Sans");
    // The asset bundle's fonts/ folder, as the Windows folder carries it.
    QVERIFY(QDir(m_assets.path()).mkpath(QStringLiteral("fonts")));
    for (const char* key : kBundledSansFontAssets) {
      const QString name = QString::fromLatin1(key).section(QLatin1Char('/'), -1);
      QVERIFY(QFile::copy(QStringLiteral(VELMORA_DEJAVU_DIR "/") + name, m_assets.filePath(QLatin1String(key))));
    }
    setAssetFolder(m_assets.path());
  }

  // What Windows offers where it has its UI face: that face; where it lacks it: the bundle's.
  void platformFaceWhereTheSystemHasIt() {
    QCOMPARE(chooseUiFontFamily(QStringLiteral("DejaVu Serif"), {}), QStringLiteral("DejaVu Serif"));
    QCOMPARE(chooseUiFontFamily(QStringLiteral("Segoe UI"), {}), QString());
  }

  void themeTakesTheBundledFaceOverAMathSystemFont() {
    applyStudioTheme(*qApp);
    QCOMPARE(studioFontFamilies().first(), kSans);
    QVERIFY(QFontDatabase::hasFamily(kSans));
    QCOMPARE(QFontInfo(QApplication::font()).family(), kSans);
    QCOMPARE(QFontInfo(studioFont(14, QFont::Bold)).family(), kSans);
  }

  // A single-line field as the console lays it out shows its text (the
  // Quality field's preset value): it is drawn inside the field, not clipped.
  void singleLineFieldPaintsItsText() {
    QWidget page;
    page.setFixedWidth(320);
    auto* column = new QVBoxLayout(&page);
    auto* field = new QLineEdit(QStringLiteral("1080p"), &page);
    column->addWidget(field);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    field->clearFocus();  // no text cursor among the counted pixels
    QCOMPARE(QFontInfo(field->font()).family(), kSans);
    const QImage image = field->grab().toImage();
    if (const QByteArray out = qgetenv("VELMORA_TEST_OUTPUT_DIR"); !out.isEmpty())
      image.save(QString::fromLocal8Bit(out) + QStringLiteral("/uifont-quality-field.png"));
    // Inside the border and its rounded corners.
    const QRect inside = image.rect().adjusted(8, 4, -8, -4);
    QVERIFY2(brightPixels(image, inside) > 40, qPrintable(QString::number(brightPixels(image, inside))));
    // The text's full height fits: rows of text pixels span most of the glyphs' height.
    int top = -1, bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      if (brightPixels(image, QRect(inside.left(), y, inside.width(), 1)) > 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    QVERIFY2(bottom - top + 1 >= QFontMetrics(field->font()).capHeight() - 1,
             qPrintable(QStringLiteral("text rows %1 to %2").arg(top).arg(bottom)));
  }
};

QTEST_MAIN(UiFontFamilyTest)
#include "tst_uifontfamily.moc"
