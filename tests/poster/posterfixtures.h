#pragma once
// Image files crafted for the poster tests: exact byte sizes, stored
// orientation, headers that declare far more pixels than they hold.

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

namespace posterfixtures {

// A smooth two-colour gradient: compresses well at any size.
QImage gradientImage(const QSize& size);
// Full-colour noise of the given amplitude around mid-grey: compresses badly.
QImage noiseImage(const QSize& size, int amplitude, quint32 seed = 7);
// Left half red, right half blue.
QImage halvesImage(const QSize& size);

QByteArray encode(const QImage& image, const char* format, int quality = -1);
QByteArray jpeg(const QImage& image, int quality);
// A PNG of `image` padded with a private ancillary chunk to exactly
// `totalBytes` (which must exceed the plain PNG by at least 12 bytes).
QByteArray paddedPng(const QImage& image, qsizetype totalBytes);
// `jpegBytes` with an EXIF block whose orientation tag is `orientation`.
QByteArray withExifOrientation(const QByteArray& jpegBytes, quint16 orientation);
// A valid PNG header declaring `declared` pixels, with almost no data.
QByteArray pngBomb(const QSize& declared);
// A small JPEG whose frame header is patched to declare `declared` pixels.
QByteArray jpegBomb(const QSize& declared);

// The image a data URL written by the pipeline holds, and its JPEG bytes.
QByteArray jpegOfDataUrl(const QString& dataUrl);
QImage imageOfDataUrl(const QString& dataUrl);

}  // namespace posterfixtures
