/*
 * Builds the images and byte streams for the poster tests. Three pixel patterns are drawn line by
 * line into RGB32 images, and an encoder writes them through QImageWriter into memory. Hand-built
 * file parts produce exact byte counts, a stored orientation, or a declared size far beyond the
 * pixel data: PNG chunks with length and CRC, an EXIF APP1 segment, and a patched JPEG frame
 * header. Failed encodes and impossible requests stop the run with qFatal rather than returning
 * short bytes. The data-URL readers work the other way, turning the pipeline's JPEG data URL back
 * into bytes or an image, and give empty results on another prefix or bad base64.
 */
#include "posterfixtures.h"

#include <QtCore/QBuffer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>
#include <QtGui/QImageWriter>

namespace posterfixtures {

namespace {

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320 and all-ones start and final XOR, the
// checksum PNG chunks carry.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) {
      crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG fields and the "MM" TIFF header need.
void appendBigEndian32(QByteArray& out, quint32 value) {
  out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// Chunk layout is length, type, data, then a CRC over type and data but not length, so every chunk
// is 12 bytes plus its data.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  QByteArray chunk;
  appendBigEndian32(chunk, quint32(data.size()));
  chunk.append(type).append(data);
  appendBigEndian32(chunk, crc32(type + data));
  return chunk;
}

}  // namespace

QImage gradientImage(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // max(1, …) keeps a one-pixel side from dividing by zero. With width 960, x = 0 gives red 0
      // and x = 959 gives 255.
      line[x] = qRgb(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1), 96);
    }
  }
  return image;
}

QImage noiseImage(const QSize& size, int amplitude, quint32 seed) {
  QImage image(size, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  // bounded(2a+1) gives 0..2a, so each channel lies in 128±a, clamped to 0..255. With a = 127 that
  // is 1..255, and the fixed default seed repeats the same image each run.
  const auto channel = [&] { return qBound(0, 128 + int(random.bounded(2 * amplitude + 1)) - amplitude, 255); };
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // r and g are drawn in separate statements because argument evaluation order is unspecified;
      // three calls inside qRgb could assign channels differently per compiler.
      const int r = channel();
      const int g = channel();
      line[x] = qRgb(r, g, channel());
    }
  }
  return image;
}

QImage halvesImage(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // With an odd width the middle column goes to the blue half.
      line[x] = x < size.width() / 2 ? qRgb(230, 20, 20) : qRgb(20, 20, 230);
    }
  }
  return image;
}

QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // The default quality of -1 leaves the writer's own default.
  writer.setQuality(quality);
  if (!writer.write(image)) {
    qFatal("fixture encode failed: %s", qPrintable(writer.errorString()));
  }
  return bytes;
}

QByteArray jpeg(const QImage& image, int quality) { return encode(image, "jpeg", quality); }

QByteArray paddedPng(const QImage& image, qsizetype totalBytes) {
  const QByteArray png = encode(image, "png");
  // The new chunk adds 12 bytes of framing besides its data. For example, a 300,000-byte PNG
  // padded to 307,200 gets 7,188 padding bytes: 299,988 + 7,200 + 12 = 307,200.
  const qsizetype padding = totalBytes - png.size() - 12;
  if (padding < 0) {
    qFatal("fixture PNG of %lld bytes cannot be padded to %lld", qlonglong(png.size()), qlonglong(totalBytes));
  }
  // IEND is the last 12 bytes; the padding chunk goes right before it.
  QByteArray out = png.left(png.size() - 12);
  // A lowercase first letter marks the chunk as ancillary, so decoders may skip it without
  // failing.
  out.append(pngChunk("vlPd", QByteArray(padding, 'p')));
  out.append(png.right(12));
  return out;
}

QByteArray withExifOrientation(const QByteArray& jpegBytes, quint16 orientation) {
  QByteArray exif("Exif\0\0", 6);
  exif.append("MM\0*", 4);
  appendBigEndian32(exif, 8);                        // IFD0 right after the TIFF header
  exif.append(char(0)).append(char(1));              // one entry
  exif.append(char(0x01)).append(char(0x12));        // Orientation
  exif.append(char(0)).append(char(3));              // SHORT
  appendBigEndian32(exif, 1);                        // count
  // A SHORT value sits in the first two bytes of the four-byte value field, followed by two zero
  // bytes.
  exif.append(char(orientation >> 8)).append(char(orientation & 0xFF)).append(char(0)).append(char(0));
  appendBigEndian32(exif, 0);                        // no next IFD
  QByteArray segment;
  segment.append(char(0xFF)).append(char(0xE1));
  // The APP1 length counts its own two length bytes and the payload, but not the FF E1 marker.
  const int length = int(exif.size()) + 2;
  segment.append(char(length >> 8)).append(char(length & 0xFF));
  segment.append(exif);
  // The segment goes right after the two-byte start-of-image marker, ahead of every other segment.
  return jpegBytes.left(2) + segment + jpegBytes.mid(2);
}

QByteArray pngBomb(const QSize& declared) {
  QByteArray ihdr;
  appendBigEndian32(ihdr, quint32(declared.width()));
  appendBigEndian32(ihdr, quint32(declared.height()));
  // Bit depth 8 and colour type 2 (RGB), with compression, filter and interlace all 0. Only the
  // declared width and height drive what a reader would have to allocate.
  ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
  // A zlib stream holding a few zero bytes: far too little data.
  const QByteArray idat = QByteArray::fromHex("789c636000000000010001");
  return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) +
         pngChunk("IEND", {});
}

QByteArray jpegBomb(const QSize& declared) {
  QByteArray bytes = jpeg(gradientImage(QSize(16, 16)), 80);
  // Starts past the start-of-image marker. The bound keeps bytes i+1 through i+8 inside the array.
  // It matches a baseline (C0) or progressive (C2) frame header and patches only the first one.
  for (qsizetype i = 2; i + 8 < bytes.size(); ++i) {
    if (quint8(bytes[i]) == 0xFF && (quint8(bytes[i + 1]) == 0xC0 || quint8(bytes[i + 1]) == 0xC2)) {
      // FF C0, length (2), precision (1), height (2), width (2)
      bytes[i + 5] = char(declared.height() >> 8);
      bytes[i + 6] = char(declared.height() & 0xFF);
      bytes[i + 7] = char(declared.width() >> 8);
      bytes[i + 8] = char(declared.width() & 0xFF);
      return bytes;
    }
  }
  // Reached only when no frame header was found; qFatal does not return.
  qFatal("fixture JPEG has no frame header");
}

QByteArray jpegOfDataUrl(const QString& dataUrl) {
  const QString prefix = QStringLiteral("data:image/jpeg;base64,");
  if (!dataUrl.startsWith(prefix)) {
    return {};
  }
  // Aborting on decoding errors turns any non-base64 character into an empty result instead of
  // skipping it.
  const auto decoded =
      QByteArray::fromBase64Encoding(dataUrl.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

// Empty bytes from a non-JPEG data URL give a null image.
QImage imageOfDataUrl(const QString& dataUrl) { return QImage::fromData(jpegOfDataUrl(dataUrl), "jpeg"); }

}  // namespace posterfixtures
