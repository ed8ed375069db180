#include "posterpipeline.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

namespace velmora {

namespace {

const QLatin1StringView kJpegDataUrlPrefix{"data:image/jpeg;base64,"};

QString toJpegDataUrl(const QByteArray& jpeg) {
  const QByteArray base64 = jpeg.toBase64();
  QString text;
  text.reserve(kJpegDataUrlPrefix.size() + base64.size());
  text.append(kJpegDataUrlPrefix);
  text.append(QLatin1StringView(base64));
  return text;
}

// Working memory of a decoded image: the pipeline scales and encodes in
// 32-bit pixels, whatever depth the file stores.
bool exceedsAllocationLimit(const QSize& size) {
  const int limitMiB = QImageReader::allocationLimit();
  if (limitMiB <= 0 || !size.isValid()) {
    return false;
  }
  const double bytes = double(size.width()) * double(size.height()) * 4.0;
  return bytes > double(limitMiB) * 1024.0 * 1024.0;
}

// Nearest integer, halves away from zero, never below one pixel.
int scaledSide(int side, int target, int longer) {
  const double exact = double(target) * double(side) / double(longer);
  return std::max(1, int(std::round(exact)));
}

// A decoded image with the stored orientation applied, and the upright size
// of the whole picture. A large JPEG may come decoded at a half, a quarter or
// an eighth of that size (see below); the ladder still measures the picture
// by its full size.
struct UprightImage {
  QImage image;
  QSize fullSize;
};

// The largest reduction the JPEG decoder offers (1/2, 1/4, 1/8: it skips
// work in the inverse DCT instead of decoding every pixel) that keeps the
// longer side at 960 pixels or more, so the first rung is still made by a
// smooth resize from at least as many pixels. 1 when none fits.
int jpegReduction(const QSize& stored) {
  const int longer = std::max(stored.width(), stored.height());
  for (const int denominator : {8, 4, 2}) {
    if ((longer + denominator - 1) / denominator >= kPosterLadderSides[0]) return denominator;
  }
  return 1;
}

// Whether JPEG bytes end before their image does: no end-of-image marker
// after the first scan. The codec fills what is missing with grey and calls
// that a success; a poster cut short in transfer or on disk is refused. Bytes
// after the end (as some cameras write) are fine.
bool jpegEndsEarly(const QByteArray& bytes) {
  const auto at = [&bytes](qsizetype i) { return uchar(bytes.at(i)); };
  qsizetype i = 2;  // after the start-of-image marker
  while (i + 1 < bytes.size()) {
    if (at(i) != 0xFF) return false;  // not a layout judged here: the codec decides
    const uchar marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xDA) break;  // start of scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      i += 2;
      continue;
    }
    if (i + 3 >= bytes.size()) return true;
    i += 2 + ((qsizetype(at(i + 2)) << 8) | at(i + 3));
  }
  if (i + 1 >= bytes.size()) return true;  // no scan at all
  // Entropy-coded data never holds 0xFF 0xD9 (a 0xFF there is followed by 0x00
  // or a restart marker), so the first one after the scan starts is the end.
  return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), i + 2) < 0;
}

// Decodes by content with the stored orientation applied.
UprightImage decodeUpright(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  // The header's size is read without decoding: refuse a bomb before the
  // codec allocates anything. The reader's own limit still guards formats
  // whose size is known only while decoding.
  const QSize stored = reader.size();
  if (exceedsAllocationLimit(stored)) {
    throw PosterTooLargeError();
  }
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize fullSize = turned ? stored.transposed() : stored;
  if (stored.isValid() && reader.format() == "jpeg") {
    const int reduction = jpegReduction(stored);
    if (reduction > 1) {
      // The decoder's own output size (sides rounded up), so Qt adds no
      // resize of its own.
      reader.setScaledSize(QSize((stored.width() + reduction - 1) / reduction,
                                 (stored.height() + reduction - 1) / reduction));
    }
  }
  const bool isJpeg = reader.format() == "jpeg";
  QImage image;
  if (!reader.read(&image) || image.isNull() || (isJpeg && jpegEndsEarly(bytes))) {
    throw FormatError(posterNotSupportedText());
  }
  if (exceedsAllocationLimit(image.size())) {
    throw PosterTooLargeError();
  }
  return {image, fullSize.isValid() ? fullSize : image.size()};
}

}  // namespace

QSize posterRungSize(const QSize& upright, int side) {
  const int longer = std::max(upright.width(), upright.height());
  if (side >= longer) {
    return upright;
  }
  return {scaledSide(upright.width(), side, longer), scaledSide(upright.height(), side, longer)};
}

QByteArray encodePosterJpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image)) {
    throw FormatError(posterNotSupportedText());
  }
  return bytes;
}

QString posterNotSupportedText() {
  return QStringLiteral("The selected poster is not a supported image.");
}

QString reencodePosterImage(const QByteArray& bytes) { return reencodePosterImage(bytes, encodePosterJpeg); }

QString reencodePosterImage(const QByteArray& bytes, const PosterJpegEncoder& encode) {
  const UprightImage decoded = decodeUpright(bytes);
  const QImage& upright = decoded.image;
  const QSize fullSize = decoded.fullSize;
  const int longer = std::max(fullSize.width(), fullSize.height());

  if (bytes.size() <= kPosterSizeBound && longer <= kPosterSideBound) {
    return toJpegDataUrl(encode(upright, kPosterPlainQuality));
  }

  QByteArray last;
  bool uprightTried = false;
  for (const int side : kPosterLadderSides) {
    // Measured by the whole picture: a reduced decode comes only from
    // pictures of 1920 pixels or more, which no rung keeps as they are.
    const bool keepsUpright = side >= longer;
    if (keepsUpright && uprightTried) {
      // The same pixels were already tried at every quality and did not fit;
      // a JPEG encoder is deterministic, so `last` is what this rung would give.
      continue;
    }
    const QImage candidate =
        keepsUpright ? upright
                     : upright.scaled(posterRungSize(fullSize, side), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    for (const int quality : kPosterLadderQualities) {
      last = encode(candidate, quality);
      if (last.size() <= kPosterSizeBound) {
        return toJpegDataUrl(last);
      }
    }
    uprightTried = uprightTried || keepsUpright;
  }
  return toJpegDataUrl(last);
}

QString reencodeStoredPoster(const QString& text) {
  if (!text.startsWith(QLatin1StringView("data:image/"))) {
    return text;
  }
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma < 0) {
    return text;
  }
  // Bytes above the allocation limit could never decode within it (a
  // compressed image is never larger than its pixels): refuse them undecoded.
  const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
  if (limit > 0 && (text.size() - comma - 1) / 4 * 3 > limit) {
    throw PosterTooLargeError();
  }
  const auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    return text;
  }
  try {
    return reencodePosterImage(*decoded);
  } catch (const PosterTooLargeError&) {
    throw;
  } catch (...) {
    return text;
  }
}

QString posterOptimizedText(const QString& fileName, qsizetype dataUrlLength) {
  const double kib = double(dataUrlLength) * 3.0 / 4.0 / 1024.0;
  return fileName + QStringLiteral(" optimized to ") + QString::number(qint64(std::round(kib))) + QStringLiteral(" KB");
}

QString pickedFileName(const QString& path) {
  const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return separator < 0 ? path : path.mid(separator + 1);
}

}  // namespace velmora
