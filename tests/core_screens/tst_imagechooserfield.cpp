// ImageChooserField: empty, undecodable and picture states, "Clear image",
// "Choose image".

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "imagechooserfield.h"
#include "screenstestkit.h"
#include "studiotheme.h"
#include "textfield.h"

using namespace velmora;
using Preview = ImageChooserField::Preview;

// The metatype lets Preview be a data column read with QFETCH.
Q_DECLARE_METATYPE(ImageChooserField::Preview)

namespace {

// Builds a real 200 by 150 JPEG filled with one colour at quality 82 and wraps it as a data URL.
// The solid fill lets a test check the colour at the preview's centre.
QString jpegDataUrl(const QColor& color) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 82);
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

class TestImageChooserField : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { applyStudioTheme(*qApp); }

  void states_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Preview>("preview");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("clearShown");
    QTest::newRow("empty") << QString() << Preview::empty << "No image selected" << false;
    // Text of only spaces counts as no image, the same as null text.
    QTest::newRow("blank") << QStringLiteral("   ") << Preview::empty << "No image selected" << false;
    // Any non-blank text counts as a chosen image even if it cannot be decoded, so the status
    // reads "Image ready" and Clear is shown.
    QTest::newRow("abc: not decodable") << QStringLiteral("abc") << Preview::undecodable << "Image ready" << true;
    // The base64 is valid but its bytes are not an image, so the result is undecodable, not empty.
    QTest::newRow("base64 of no image") << QStringLiteral("data:image/jpeg;base64,aGVsbG8=") << Preview::undecodable
                                        << "Image ready" << true;
    QTest::newRow("JPEG data URL") << jpegDataUrl(QColor(200, 40, 40)) << Preview::image << "Image ready" << true;
  }

  void states() {
    QFETCH(QString, text);
    QFETCH(Preview, preview);
    QFETCH(QString, status);
    QFETCH(bool, clearShown);
    TextField controller(text);
    // The empty action still leaves the Choose button visible.
    ImageChooserField field(&controller, QStringLiteral("Poster image"), {});
    // Sizing to the hint before show gives the isVisible checks a laid-out, shown widget.
    field.resize(420, field.sizeHint().height());
    field.show();
    QCOMPARE(field.preview(), preview);
    QCOMPARE(field.statusText(), status);
    QCOMPARE(field.clearButton()->isVisible(), clearShown);
    QVERIFY(testkit::visibleTexts(&field).contains(QStringLiteral("Poster image")));
    QVERIFY(field.chooseButton()->isVisible());
    QCOMPARE(controller.text(), text);  // showing never changes the text
  }

  void pictureFillsPreview() {
    TextField controller(jpegDataUrl(QColor(200, 40, 40)));
    ImageChooserField field(&controller, QStringLiteral("Poster image"), {});
    QVERIFY(testkit::renderToPng(&field, QSize(420, field.sizeHint().height()), QStringLiteral("image-field-picture.png")));
    auto* box = field.findChild<QLabel*>(QStringLiteral("imageChooserPreview"));
    // The preview box is a fixed 96 by 72, which is 4:3 like the 200 by 150 source.
    QCOMPARE(box->size(), QSize(96, 72));
    const QImage shown = box->pixmap().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The limits allow for JPEG error around (200, 40, 40). On failure the message shows the
    // colour found.
    QVERIFY2(centre.red() > 150 && centre.green() < 90, qPrintable(centre.name()));
  }

  void clearEmptiesTheController() {
    TextField controller(QStringLiteral("abc"));
    ImageChooserField field(&controller, QStringLiteral("Ad image"), {});
    field.show();
    // Clear writes an empty string into the controller, and the field's status, button and preview
    // follow from that.
    field.clearButton()->click();
    QCOMPARE(controller.text(), QString());
    QCOMPARE(field.statusText(), QStringLiteral("No image selected"));
    QVERIFY(!field.clearButton()->isVisible());
    QCOMPARE(field.preview(), Preview::empty);
  }

  // The field follows its controller, whoever changes it.
  void followsController() {
    TextField controller;
    ImageChooserField field(&controller, QStringLiteral("Ad image"), {});
    field.show();
    // The text is changed on the controller directly, not through the field's buttons, and the
    // field still updates.
    controller.setText(jpegDataUrl(Qt::blue));
    QCOMPARE(field.preview(), Preview::image);
    QVERIFY(field.clearButton()->isVisible());
    controller.setText(QStringLiteral("not an image"));
    QCOMPARE(field.preview(), Preview::undecodable);
    QVERIFY(testkit::renderToPng(&field, QSize(420, field.sizeHint().height()), QStringLiteral("image-field-undecodable.png")));
  }

  void chooseRunsAction() {
    TextField controller;
    int chosen = 0;
    ImageChooserField field(&controller, QStringLiteral("Ad image"), [&] { ++chosen; });
    field.show();
    field.chooseButton()->click();
    QCOMPARE(chosen, 1);
    // As wide as the field's inside (the 1-pixel border and the 12 margin).
    QCoreApplication::processEvents();
    // Events are processed before and after the resize so the layout has settled when the button
    // width is read.
    field.resize(500, field.sizeHint().height());
    QCoreApplication::processEvents();
    // contentsRect excludes the 1-pixel border, and the 12-pixel margin is taken off each side. At
    // 500 wide that gives 498 minus 24, so the button is 474.
    QCOMPARE(field.chooseButton()->width(), field.contentsRect().width() - 2 * 12);
  }
};

QTEST_MAIN(TestImageChooserField)
#include "tst_imagechooserfield.moc"
