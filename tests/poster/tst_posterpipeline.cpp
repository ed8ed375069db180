// The poster re-encoding rule: which of the plain encode and the nine ladder
// tries comes back, at the byte and pixel bounds, upright, and what is refused.

#include <QtGui/QImageReader>
#include <QtTest/QtTest>

#include "app/media/posterpipeline.h"
#include "poster/posterfixtures.h"

using namespace velmora;
using namespace posterfixtures;

namespace {

struct Try {
  int side;  // 0: the plain encode
  int quality;
};

// An encoder that writes no JPEG: it notes each try as "<width>x<height>@<quality>"
// and hands back that note padded to 307,201 bytes, one above the bound, or to
// exactly 307,200 for the try named `fits`. Which try comes back then shows in
// the returned bytes, whatever a real encoder would make of the pixels.
struct SizedEncoder {
  // tries logs every call in order; fits names the one try that comes back exactly at the bound.
  QString fits;
  QStringList tries;

  QByteArray operator()(const QImage& image, int quality) {
    const QString name = QStringLiteral("%1x%2@%3").arg(image.width()).arg(image.height()).arg(quality);
    tries.append(name);
    QByteArray bytes = name.toLatin1();
    // Padded with spaces so trimmed() recovers the try's name from the returned bytes. 307,200 is
    // 300 × 1024.
    bytes.resize(name == fits ? 307'200 : 307'201, ' ');
    return bytes;
  }
};

// Mirrors the image each try encodes. Side 0 (the plain encode) and a rung not below the longer
// side both use the upright image unscaled; any other rung scales it with posterRungSize.
QImage candidateFor(const QImage& upright, int side) {
  if (side == 0 || side >= std::max(upright.width(), upright.height())) {
    return upright;
  }
  return upright.scaled(posterRungSize(upright.size(), side), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

class TestPosterPipeline : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The longer side becomes the rung and the shorter scales in proportion, rounded half away from
  // zero, never below one pixel.
  void rungSize_data() {
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("expected");

    QTest::addRow("1920x1080 to 960") << QSize(1920, 1080) << 960 << QSize(960, 540);
    QTest::addRow("1080x1920 to 960") << QSize(1080, 1920) << 960 << QSize(540, 960);
    // 333 × 960 / 1001 = 319.36, which rounds to 319.
    QTest::addRow("1001x333 to 960") << QSize(1001, 333) << 960 << QSize(960, 319);
    QTest::addRow("1001x333 to 800") << QSize(1001, 333) << 800 << QSize(800, 266);
    QTest::addRow("1001x333 to 640") << QSize(1001, 333) << 640 << QSize(640, 213);
    // 333 × 800 / 1600 = 166.5, which rounds away from zero to 167.
    QTest::addRow("half rounds away from zero") << QSize(1600, 333) << 800 << QSize(800, 167);
    QTest::addRow("longer side equal to the rung: kept") << QSize(960, 540) << 960 << QSize(960, 540);
    QTest::addRow("smaller than every rung: kept") << QSize(500, 300) << 640 << QSize(500, 300);
    // 5000 × … gives 1 × 960 / 5000 = 0.19 for the short side, which is kept at one pixel rather
    // than rounding to zero.
    QTest::addRow("sliver keeps one pixel") << QSize(1, 5000) << 960 << QSize(1, 960);
  }
  void rungSize() {
    QFETCH(QSize, upright);
    QFETCH(int, side);
    QFETCH(QSize, expected);
    QCOMPARE(posterRungSize(upright, side), expected);
  }

  // Each row names the try that must come back; every earlier try of the
  // ladder is checked not to fit, so a fixture that stops proving its point
  // fails here instead of passing for the wrong reason.
  void ladderChoice_data() {
    // Each row gives the input bytes, the upright image they decode to, the try (rung and quality)
    // expected to come back, and that result's pixel size.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QImage>("upright");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QSize>("resultSize");

    const QImage wide960 = gradientImage(QSize(960, 540));
    // Side 0 marks the plain encode at quality 82, used when the file is within the byte bound and
    // its longer side is within 960.
    QTest::addRow("exactly 307,200 bytes, longer side exactly 960: plain encode")
        << paddedPng(wide960, 307'200) << wide960 << 0 << 82 << QSize(960, 540);
    // One byte over the bound sends the file down the ladder. Its longer side equals the first
    // rung, so it is not resized, and the gradient fits at 72.
    QTest::addRow("307,201 bytes, longer side 960: ladder, not resized")
        << paddedPng(wide960, 307'201) << wide960 << 960 << 72 << QSize(960, 540);

    const QImage wide961 = gradientImage(QSize(961, 540));
    // The side bound alone triggers the ladder: 540 × 960 / 961 = 539.4, which gives 539.
    QTest::addRow("small file, longer side 961: ladder") << encode(wide961, "png") << wide961 << 960 << 72
                                                          << QSize(960, 539);
    const QImage wide2000 = gradientImage(QSize(2000, 1000));
    QTest::addRow("small file, longer side 2000: ladder") << encode(wide2000, "png") << wide2000 << 960 << 72
                                                           << QSize(960, 480);
    const QImage tall = gradientImage(QSize(1080, 1920));
    QTest::addRow("1080x1920 fits at 960 and 72 after one encode")
        << encode(tall, "png") << tall << 960 << 72 << QSize(540, 960);

    // Noise of amplitude 60 is over the bound at 72 but fits at 60, before the next rung is tried.
    const QImage grainy = noiseImage(QSize(960, 960), 60);
    QTest::addRow("quality lowered before the side") << encode(grainy, "png") << grainy << 960 << 60
                                                      << QSize(960, 960);
    // Amplitude 127 fails all three qualities at 960 and first fits at 800 with quality 72.
    const QImage harsh = noiseImage(QSize(960, 960), 127);
    QTest::addRow("too big at 960 on every quality: next rung")
        << encode(harsh, "png") << harsh << 800 << 72 << QSize(800, 800);

    // Over the byte bound, but 500 is below every rung, so no try resizes it.
    const QImage small = noiseImage(QSize(500, 300), 127);
    QTest::addRow("500x300 in a file above the bound is never resized")
        << paddedPng(small, 600'000) << small << 960 << 72 << QSize(500, 300);
  }
  void ladderChoice() {
    QFETCH(QByteArray, input);
    QFETCH(QImage, upright);
    QFETCH(int, side);
    QFETCH(int, quality);
    QFETCH(QSize, resultSize);

    const QString dataUrl = reencodePosterImage(input);
    QVERIFY(dataUrl.startsWith(QLatin1StringView("data:image/jpeg;base64,")));
    QVERIFY(!dataUrl.contains(QLatin1Char('\n')));
    // Padded base64 is a multiple of 4 long, so the whole string's length modulo 4 equals that of
    // the 23-character prefix.
    QCOMPARE(dataUrl.size() % 4, 23 % 4);  // padded base64 after the 23-character prefix
    const QByteArray result = jpegOfDataUrl(dataUrl);
    QVERIFY(!result.isEmpty());
    QCOMPARE(QImage::fromData(result, "jpeg").size(), resultSize);
    // Byte-for-byte equality with the expected try relies on the pipeline using the same JPEG
    // writer and smooth scaling as candidateFor.
    QCOMPARE(result, jpeg(candidateFor(upright, side), quality));

    if (side == 0) {
      return;
    }
    // The fixture must actually need the ladder, either by bytes or by side.
    QVERIFY2(input.size() > kPosterSizeBound || std::max(upright.width(), upright.height()) > kPosterSideBound,
             "fixture should need the ladder");
    QVERIFY(result.size() <= kPosterSizeBound);
    // Walks the ladder in its order, encoding each try before the expected one and requiring it to
    // exceed the bound, then stops on reaching the expected try.
    for (const int earlierSide : kPosterLadderSides) {
      for (const int earlierQuality : kPosterLadderQualities) {
        if (earlierSide == side && earlierQuality == quality) {
          return;
        }
        const qsizetype size = jpeg(candidateFor(upright, earlierSide), earlierQuality).size();
        QVERIFY2(size > kPosterSizeBound,
                 qPrintable(QStringLiteral("try %1/%2 fits (%3 bytes)").arg(earlierSide).arg(earlierQuality).arg(size)));
      }
    }
  }

  // Complete JPEGs with what may come around their scan: bytes after the end
  // of the image, an orientation block before it.
  void completeJpegsPassTheEndCheck() {
    const QByteArray poster = jpeg(gradientImage(QSize(600, 900)), 90);
    // Bytes after the end-of-image marker, an EXIF block before the frame, and the bare JPEG must
    // all be accepted.
    for (const QByteArray& input : {poster + QByteArray("trailing bytes of a camera"),
                                    withExifOrientation(poster, 6), poster}) {
      const QString text = reencodePosterImage(input);
      QVERIFY(text.startsWith(QLatin1String("data:image/jpeg;base64,")));
    }
  }

  void plainEncodeMayExceedTheBound() {
    // A file within both bounds is encoded once at 82, whatever that gives.
    const QImage harsh = noiseImage(QSize(960, 960), 127);
    // Noise at quality 25 fits the byte bound and is 960 on each side, so only the plain encode
    // applies.
    const QByteArray input = jpeg(harsh, 25);
    QVERIFY(input.size() <= kPosterSizeBound);
    const QByteArray result = jpegOfDataUrl(reencodePosterImage(input));
    QVERIFY(result.size() > kPosterSizeBound);
    // The plain encode comes back even though it is over the bound.
    QCOMPARE(result, jpeg(QImage::fromData(input, "jpeg"), 82));
  }

  // The ladder's rungs and qualities in their order, and what comes back when
  // no try fits: the last one, at 640 pixels and quality 48, above the bound.
  void ladderTries_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("fits");  // the try whose encoding is exactly 307,200 bytes; empty: none
    QTest::addColumn<QStringList>("tries");
    QTest::addColumn<QString>("returned");

    // 2000x1000 goes to 960x480, 800x400 and 640x320, each tried at 72, 60 and then 48: nine
    // tries.
    const QStringList wide = {
        QStringLiteral("960x480@72"), QStringLiteral("960x480@60"), QStringLiteral("960x480@48"),
        QStringLiteral("800x400@72"), QStringLiteral("800x400@60"), QStringLiteral("800x400@48"),
        QStringLiteral("640x320@72"), QStringLiteral("640x320@60"), QStringLiteral("640x320@48")};
    const QByteArray wideInput = encode(gradientImage(QSize(2000, 1000)), "png");
    // When nothing fits, all nine tries run and the last one comes back.
    QTest::addRow("nothing fits: the 640/48 try") << wideInput << QString() << wide << QStringLiteral("640x320@48");
    // A try exactly at the bound counts as fitting and ends the ladder at once.
    QTest::addRow("exactly the bound on the first try") << wideInput << QStringLiteral("960x480@72")
                                                        << wide.mid(0, 1) << QStringLiteral("960x480@72");
    // Three tries at 960, then two at 800: quality is lowered before the side.
    QTest::addRow("quality before side: fits at 800/60") << wideInput << QStringLiteral("800x400@60")
                                                         << wide.mid(0, 5) << QStringLiteral("800x400@60");
    QTest::addRow("fits only at 640/48") << wideInput << QStringLiteral("640x320@48") << wide
                                         << QStringLiteral("640x320@48");

    const QStringList narrow = {
        QStringLiteral("960x319@72"), QStringLiteral("960x319@60"), QStringLiteral("960x319@48"),
        QStringLiteral("800x266@72"), QStringLiteral("800x266@60"), QStringLiteral("800x266@48"),
        QStringLiteral("640x213@72"), QStringLiteral("640x213@60"), QStringLiteral("640x213@48")};
    QTest::addRow("1001x333, nothing fits") << encode(gradientImage(QSize(1001, 333)), "png") << QString() << narrow
                                            << QStringLiteral("640x213@48");

    // Within both bounds: one encode at 82, returned even above the bound.
    const QImage plain = gradientImage(QSize(960, 540));
    // One try at 82 comes back even though the fake encoder makes it one byte over.
    QTest::addRow("within both bounds: one encode at 82")
        << paddedPng(plain, 307'200) << QString() << QStringList{QStringLiteral("960x540@82")}
        << QStringLiteral("960x540@82");
    // The first rung keeps 960x540; the later rungs give 800x450 and 640x360.
    QTest::addRow("one byte above the bound: the ladder, not resized")
        << paddedPng(plain, 307'201) << QString()
        << QStringList{QStringLiteral("960x540@72"), QStringLiteral("960x540@60"), QStringLiteral("960x540@48"),
                       QStringLiteral("800x450@72"), QStringLiteral("800x450@60"), QStringLiteral("800x450@48"),
                       QStringLiteral("640x360@72"), QStringLiteral("640x360@60"), QStringLiteral("640x360@48")}
        << QStringLiteral("640x360@48");
  }
  void ladderTries() {
    QFETCH(QByteArray, input);
    QFETCH(QString, fits);
    QFETCH(QStringList, tries);
    QFETCH(QString, returned);

    // The lambda holds a reference, so every try is logged in this encoder.
    SizedEncoder encoder{fits, {}};
    const QString dataUrl =
        reencodePosterImage(input, [&encoder](const QImage& image, int quality) { return encoder(image, quality); });
    QCOMPARE(encoder.tries, tries);
    const QByteArray bytes = jpegOfDataUrl(dataUrl);
    // The byte count shows whether the returned encoding was the fitting try or an over-bound one.
    QCOMPARE(bytes.size(), returned == fits ? 307'200 : 307'201);
    QCOMPARE(QString::fromLatin1(bytes).trimmed(), returned);
  }

  // An image no rung resizes: every try is of its own 500x300 pixels, in the
  // order of the qualities, and the quality-48 encoding comes back.
  void ladderNeverResizesASmallImage() {
    // No try is named to fit, so every encoding is one byte over the bound.
    SizedEncoder encoder;
    const QString dataUrl =
        reencodePosterImage(paddedPng(noiseImage(QSize(500, 300), 127), 600'000),
                            [&encoder](const QImage& image, int quality) { return encoder(image, quality); });
    // The number of tries is left open. Each try must be the unscaled 500x300 image, with
    // qualities cycling 72, 60, 48.
    QVERIFY(encoder.tries.size() >= 3);
    for (qsizetype i = 0; i < encoder.tries.size(); ++i) {
      const QString expected =
          QStringLiteral("500x300@") + QString::number(QList<int>{72, 60, 48}.at(i % 3));
      QCOMPARE(encoder.tries.at(i), expected);
    }
    QCOMPARE(QString::fromLatin1(jpegOfDataUrl(dataUrl)).trimmed(),
             QStringLiteral("500x300@48"));
  }

  // top and bottom are the colours expected at the upper and lower sample points of the upright
  // result. The source image is red on the left and blue on the right.
  void storedOrientation_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("resultSize");
    QTest::addColumn<QRgb>("top");
    QTest::addColumn<QRgb>("bottom");

    const QRgb red = qRgb(230, 20, 20);
    const QRgb blue = qRgb(20, 20, 230);
    const QByteArray landscape = jpeg(halvesImage(QSize(600, 400)), 95);
    // Untagged and orientation 1: both sample points fall in the red left half.
    QTest::addRow("no orientation tag") << landscape << QSize(600, 400) << red << red;
    QTest::addRow("orientation 1") << withExifOrientation(landscape, 1) << QSize(600, 400) << red << red;
    // 6: turn 90 degrees clockwise to stand upright (left edge on top).
    QTest::addRow("orientation 6, plain encode") << withExifOrientation(landscape, 6) << QSize(400, 600) << red
                                                 << blue;
    // 8: turn 90 degrees counter-clockwise (left edge at the bottom).
    QTest::addRow("orientation 8, plain encode") << withExifOrientation(landscape, 8) << QSize(400, 600) << blue
                                                 << red;
    const QByteArray wide = jpeg(halvesImage(QSize(1920, 1080)), 95);
    // Turned upright the photo is 1080x1920, so the longer side 1920 sends it down the ladder to
    // 540x960. A rung taken from the stored size would give 960x540 instead.
    QTest::addRow("orientation 6 measured upright by the ladder")
        << withExifOrientation(wide, 6) << QSize(540, 960) << red << blue;
  }
  void storedOrientation() {
    QFETCH(QByteArray, input);
    QFETCH(QSize, resultSize);
    QFETCH(QRgb, top);
    QFETCH(QRgb, bottom);

    const QImage result = imageOfDataUrl(reencodePosterImage(input));
    QCOMPARE(result.size(), resultSize);
    // A tolerance of 40 on red and blue absorbs JPEG error while still telling red from blue.
    const auto near = [](QRgb actual, QRgb expected) {
      return std::abs(qRed(actual) - qRed(expected)) < 40 && std::abs(qBlue(actual) - qBlue(expected)) < 40;
    };
    // Samples at a quarter of the width, one-eighth and seven-eighths down.
    const QRgb actualTop = result.pixel(result.width() / 4, result.height() / 8);
    const QRgb actualBottom = result.pixel(result.width() / 4, result.height() * 7 / 8);
    QVERIFY2(near(actualTop, top), qPrintable(QString::number(actualTop, 16)));
    QVERIFY2(near(actualBottom, bottom), qPrintable(QString::number(actualBottom, 16)));
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("tooLarge");

    QTest::addRow("text file") << QByteArray("title,year\nVelmora,2026\n") << false;
    QTest::addRow("empty") << QByteArray() << false;
    QTest::addRow("PNG signature only") << QByteArray::fromHex("89504e470d0a1a0a") << false;
    QTest::addRow("JPEG cut after its header") << jpeg(gradientImage(QSize(64, 64)), 80).left(200) << false;
    // The codec fills the missing part with grey and reports success.
    const QByteArray poster = jpeg(gradientImage(QSize(600, 900)), 90);
    QTest::addRow("JPEG cut at three quarters") << poster.left(poster.size() * 3 / 4) << false;
    // Two bytes short drops the end-of-image marker; that alone must cause a refusal.
    QTest::addRow("JPEG cut two bytes short") << poster.left(poster.size() - 2) << false;
    const QByteArray large = jpeg(gradientImage(QSize(2400, 3600)), 90);
    QTest::addRow("large JPEG decoded reduced, cut at three quarters") << large.left(large.size() * 3 / 4) << false;
    // Headers declaring pixel counts above the reader's allocation limit must give
    // PosterTooLargeError; the other rows must give FormatError.
    QTest::addRow("PNG declaring 100000x100000") << pngBomb(QSize(100'000, 100'000)) << true;
    QTest::addRow("PNG declaring just over the limit") << pngBomb(QSize(5793, 5793)) << true;
    QTest::addRow("JPEG declaring 60000x60000") << jpegBomb(QSize(60'000, 60'000)) << true;
  }
  void refusals() {
    QFETCH(QByteArray, input);
    QFETCH(bool, tooLarge);
    // An allocation limit of 0 turns the limit off in QImageReader, and then the oversized rows
    // would not be refused.
    QVERIFY(QImageReader::allocationLimit() > 0);
    try {
      (void)reencodePosterImage(input);
      // Reached only if no exception was thrown. Exceptions of other types escape the slot and
      // fail the test.
      QFAIL("accepted");
    } catch (const PosterTooLargeError& error) {
      QVERIFY(tooLarge);
      QCOMPARE(error.message(), QStringLiteral("The selected poster is not a supported image."));
    } catch (const FormatError& error) {
      QVERIFY(!tooLarge);
      QCOMPARE(error.message(), QStringLiteral("The selected poster is not a supported image."));
    }
  }

  // Stored text is re-encoded only when it is a PNG or JPEG data URL that decodes to an image.
  // Anything else must come back unchanged.
  void storedPoster_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reencoded");

    const QImage image = gradientImage(QSize(320, 200));
    const QString pngBase64 = QString::fromLatin1(encode(image, "png").toBase64());
    const QString jpegBase64 = QString::fromLatin1(jpeg(image, 95).toBase64());
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("data image prefix without a comma") << QStringLiteral("data:image/png;base64") << false;
    QTest::addRow("broken base64") << QStringLiteral("data:image/png;base64,@@not base64@@") << false;
    QTest::addRow("web address") << QStringLiteral("https://cdn.example.com/poster.jpg") << false;
    QTest::addRow("bare base64 of a PNG") << pngBase64 << false;
    QTest::addRow("data URL of another media type") << QStringLiteral("data:text/plain;base64,") + pngBase64 << false;
    QTest::addRow("data URL holding no image")
        << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("hello").toBase64()) << false;
    QTest::addRow("PNG data URL") << QStringLiteral("data:image/png;base64,") + pngBase64 << true;
    QTest::addRow("JPEG data URL") << QStringLiteral("data:image/jpeg;base64,") + jpegBase64 << true;
  }
  void storedPoster() {
    QFETCH(QString, text);
    QFETCH(bool, reencoded);
    const QString result = reencodeStoredPoster(text);
    if (!reencoded) {
      QCOMPARE(result, text);
      return;
    }
    // Rows marked as re-encoded always hold valid base64 after their first comma.
    const QByteArray original = *QByteArray::fromBase64Encoding(text.mid(text.indexOf(QLatin1Char(',')) + 1).toLatin1());
    // 320x200 is within both bounds, so the stored poster gets the plain encode at 82.
    QCOMPARE(jpegOfDataUrl(result), jpeg(QImage::fromData(original), 82));
  }

  void storedPosterBombFailsTheSave() {
    const QString text =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBomb(QSize(80'000, 80'000)).toBase64());
    // Unlike text that is not an image, a stored bomb is not passed through: it throws and so
    // fails the save.
    QVERIFY_THROWS_EXCEPTION(PosterTooLargeError, reencodeStoredPoster(text));
  }

  void storedPosterAboveTheLimitIsRefusedUndecoded() {
    // With a 1 MiB limit, 1.5 MB of base64 (whatever it holds) cannot be an
    // image that decodes within it.
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes, so 1 means 1 MiB.
    QImageReader::setAllocationLimit(1);
    const QString text = QStringLiteral("data:image/png;base64,") + QString(1'500'000, QLatin1Char('A'));
    bool refused = false;
    try {
      (void)reencodeStoredPoster(text);
    } catch (const PosterTooLargeError&) {
      refused = true;
    }
    // The limit is restored before QVERIFY, because a failed QVERIFY returns at once and would
    // leave later tests running with the 1 MiB limit.
    QImageReader::setAllocationLimit(limit);
    QVERIFY(refused);
  }

  // A JPEG of 1920 pixels or more is decoded at a half, a quarter or an
  // eighth of its size, which must not change the rung, the orientation or
  // the byte bound, and must look like the whole-picture ladder's result.
  void largeJpegDecodedReduced_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("resultSize");
    QTest::addColumn<bool>("turned");

    const QByteArray photo = jpeg(halvesImage(QSize(4000, 3000)), 90);
    // Upright the photo is 3000x4000: 3000 × 960 / 4000 = 720, giving 720x960.
    QTest::addRow("4000x3000, orientation 6 (a quarter)") << withExifOrientation(photo, 6) << QSize(720, 960) << true;
    QTest::addRow("4000x3000, no orientation") << photo << QSize(960, 720) << false;
    // Odd sides: the reduced decode rounds up (2000x1001), the rung is still
    // taken from the whole picture (960 x 2001*960/3999 = 480.4).
    QTest::addRow("3999x2001 (a half)") << jpeg(halvesImage(QSize(3999, 2001)), 90) << QSize(960, 480) << false;
    // 1000 × 960 / 7681 = 124.98, which rounds to 125.
    QTest::addRow("7681x1000 (an eighth)") << jpeg(halvesImage(QSize(7681, 1000)), 90) << QSize(960, 125) << false;
  }
  void largeJpegDecodedReduced() {
    QFETCH(QByteArray, input);
    QFETCH(QSize, resultSize);
    QFETCH(bool, turned);

    const QByteArray result = jpegOfDataUrl(reencodePosterImage(input));
    QVERIFY(result.size() <= kPosterSizeBound);
    const QImage image = QImage::fromData(result, "jpeg");
    QCOMPARE(image.size(), resultSize);

    // The whole picture decoded, turned upright and taken down the ladder's
    // first rung at its first quality: the reference the reduced decode
    // must stay close to.
    QBuffer buffer(&input);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage whole = reader.read();
    QVERIFY(!whole.isNull());
    const QImage reference = QImage::fromData(
        jpeg(whole.scaled(resultSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 72), "jpeg");
    qint64 difference = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    }
    const double mean = double(difference) / (3.0 * image.width() * image.height());
    QVERIFY2(mean < 3.0, qPrintable(QStringLiteral("mean difference %1 per channel").arg(mean)));

    // Upright: red on the left of the stored picture; orientation 6 puts it on top.
    const QRgb first = turned ? image.pixel(image.width() / 2, image.height() / 8)
                              : image.pixel(image.width() / 8, image.height() / 2);
    QVERIFY2(qRed(first) > 180 && qBlue(first) < 80, qPrintable(QString::number(first, 16)));
  }

  void optimizedText_data() {
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("expected");
    // 136,559 × 3/4 = 102,419.25 bytes, and ÷ 1024 ≈ 100.02 gives 100 KB.
    QTest::addRow("136,559 characters") << qsizetype(136'559) << QStringLiteral("poster.png optimized to 100 KB");
    // 2048 × 3/4 = 1536 bytes, which is 1.5 KB and rounds up to 2.
    QTest::addRow("half a KB rounds up") << qsizetype(2048) << QStringLiteral("poster.png optimized to 2 KB");
    // 409,623 characters (the 23-character prefix plus base64 of 307,200 bytes) give 307,217.25 /
    // 1024 ≈ 300.02, so 300 KB.
    QTest::addRow("a JPEG at the bound") << qsizetype(409'623) << QStringLiteral("poster.png optimized to 300 KB");
  }
  void optimizedText() {
    QFETCH(qsizetype, length);
    QFETCH(QString, expected);
    QCOMPARE(posterOptimizedText(QStringLiteral("poster.png"), length), expected);
  }

  void pickedFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Both slash and backslash separate path parts; the last part is the name.
    QTest::addRow("Windows path") << QStringLiteral("C:\\Users\\staff\\Pictures\\poster.png")
                                  << QStringLiteral("poster.png");
    QTest::addRow("name alone") << QStringLiteral("poster.png") << QStringLiteral("poster.png");
    QTest::addRow("forward slashes") << QStringLiteral("C:/Users/staff/poster one.jpg")
                                     << QStringLiteral("poster one.jpg");
    QTest::addRow("mixed separators") << QStringLiteral("C:/Users\\staff/a\\b.gif") << QStringLiteral("b.gif");
  }
  void pickedFileName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(velmora::pickedFileName(path), expected);
  }
};

QTEST_GUILESS_MAIN(TestPosterPipeline)
#include "tst_posterpipeline.moc"
