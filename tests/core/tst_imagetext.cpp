// Image text to bytes: data URLs, bare base64 and what gives none.

#include <QtTest/QtTest>

#include "imagetext.h"

using namespace velmora;

class ImageTextTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Whitespace anywhere, wrong or missing padding, the URL-safe alphabet or a non-ASCII character
  // gives no value. Only the part after the last comma is decoded, and it is never trimmed; only
  // text that is all whitespace, or empty, is treated as nothing.
  void decodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("some");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("empty") << QString() << false << QByteArray();
    QTest::addRow("blank") << "  \t\n " << false << QByteArray();
    QTest::addRow("JPEG data URL") << "data:image/jpeg;base64,/9j/4AA=" << true << QByteArray("\xff\xd8\xff\xe0\x00", 5);
    QTest::addRow("bare base64") << "QUJD" << true << QByteArray("ABC");
    QTest::addRow("after the last of several commas") << "a,b,QUJD" << true << QByteArray("ABC");
    QTest::addRow("padding") << "QQ==" << true << QByteArray("A");
    QTest::addRow("one padding character") << "QUI=" << true << QByteArray("AB");
    // An empty payload after the comma is a value holding no bytes, not an absent value.
    QTest::addRow("nothing after the comma: no bytes") << "data:image/jpeg;base64," << true << QByteArray();
    QTest::addRow("blank inside") << "QU JD" << false << QByteArray();
    QTest::addRow("blank inside a data URL") << "data:image/png;base64,QU JD" << false << QByteArray();
    QTest::addRow("blank after the comma") << "data:image/jpeg;base64, QUJD" << false << QByteArray();
    // A leading blank is not stripped from real text; it makes the text invalid.
    QTest::addRow("leading blank, no comma: not trimmed") << " QUJD" << false << QByteArray();
    QTest::addRow("trailing newline") << "QUJD\n" << false << QByteArray();
    QTest::addRow("missing padding") << "QQ" << false << QByteArray();
    QTest::addRow("short padding") << "QQ=" << false << QByteArray();
    QTest::addRow("too much padding") << "Q===" << false << QByteArray();
    QTest::addRow("padding inside") << "QQ==QUJD" << false << QByteArray();
    QTest::addRow("URL-safe alphabet") << "-_8=" << false << QByteArray();
    QTest::addRow("plain word") << "abc" << false << QByteArray();
    QTest::addRow("non-ASCII") << "QUJDé===" << false << QByteArray();
  }
  void decodes() {
    QFETCH(QString, text);
    QFETCH(bool, some);
    QFETCH(QByteArray, bytes);
    // some says whether a value comes back, and the bytes are compared only when one does.
    const std::optional<QByteArray> decoded = decodeImageText(text);
    QCOMPARE(decoded.has_value(), some);
    if (some)
      QCOMPARE(*decoded, bytes);
  }

  void roundTripsAnEncodedImage() {
    // 4099 is not a multiple of 3, so the encoding ends in padding. i*7+3 wraps through every byte
    // value, zero and high bytes included, because 7 is odd.
    QByteArray image(4099, '\0');
    for (int i = 0; i < image.size(); ++i)
      image[i] = char(i * 7 + 3);
    const QString text = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.toBase64());
    QCOMPARE(decodeImageText(text), std::optional<QByteArray>(image));
  }
};

QTEST_GUILESS_MAIN(ImageTextTest)
#include "tst_imagetext.moc"
