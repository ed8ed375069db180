#pragma once
// Poster and ad images: any picked image becomes a bounded JPEG held as
// data-URL text ("data:image/jpeg;base64," + base64 of the JPEG).

#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>

#include "core/errors.h"

class QImage;

namespace velmora {

// Limits of the re-encoding ladder (bytes of the JPEG or of the input file,
// sides in pixels).
inline constexpr qsizetype kPosterSizeBound = 307'200;  // 300 KiB
inline constexpr int kPosterSideBound = 960;
inline constexpr int kPosterLadderSides[] = {960, 800, 640};
inline constexpr int kPosterLadderQualities[] = {72, 60, 48};
inline constexpr int kPosterPlainQuality = 82;

// The one refusal text of the pipeline.
QString posterNotSupportedText();  // "The selected poster is not a supported image."

// An image whose decoded pixels would exceed the image reader's allocation
// limit (a decompression bomb or a huge file). Same text as any undecodable
// image, but a stored poster of this kind fails the save instead of being
// kept as it was (it would never decode anywhere).
class PosterTooLargeError : public FormatError {
public:
  PosterTooLargeError() : FormatError(posterNotSupportedText()) {}
};

// Image file bytes in, data-URL text out. The format is recognised by
// content; the stored orientation is applied before measuring.
// Throws FormatError ("The selected poster is not a supported image.") for
// bytes that are no decodable image, PosterTooLargeError (a FormatError with
// the same text) for an image above the reader's allocation limit.
QString reencodePosterImage(const QByteArray& bytes);

// The JPEG encode of one try: the candidate image and a quality in, the JPEG
// file's bytes out. Throws FormatError when the image cannot be encoded.
using PosterJpegEncoder = std::function<QByteArray(const QImage& image, int quality)>;

// The codec's own JPEG encoder, which keeps its defaults but the quality.
QByteArray encodePosterJpeg(const QImage& image, int quality);

// reencodePosterImage() with every try encoded by `encode` instead of the
// codec's encoder: the choice among the tries depends only on the sizes the
// encoder hands back.
QString reencodePosterImage(const QByteArray& bytes, const PosterJpegEncoder& encode);

// Image text in, image text out. A "data:image/..." URL is decoded and
// re-encoded; anything else, and any data URL that does not decode (bad
// base64, no image), is returned unchanged. The one failure it passes on is
// PosterTooLargeError, so that such a poster is never written.
QString reencodeStoredPoster(const QString& text);

// The size of a ladder rung's candidate: the upright size itself when `side`
// is not below its longer side, else scaled so that the longer side becomes
// `side` (each side rounded to the nearest integer, at least 1).
QSize posterRungSize(const QSize& upright, int side);

// The message-bar text after a pick: "<name> optimized to <n> KB", n being the
// data-URL length × 3 ÷ 4 ÷ 1024 rounded to the nearest integer.
QString posterOptimizedText(const QString& fileName, qsizetype dataUrlLength);

// The file name of a picked path: the part after its last separator.
QString pickedFileName(const QString& path);

}  // namespace velmora
