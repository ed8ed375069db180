// Poster re-encoding speed: reencodePosterImage in process, against
// ImageMagick's convert doing the same ladder (same decisions, same sides,
// same qualities, linear filter) on the same files, in the same run.
//
// Files are made at run time: a 12-megapixel photo-like JPEG (4000 x 3000),
// a small PNG (one plain encode) and a grainy 960 x 960 JPEG that needs
// several tries of the ladder. Times are wall-clock medians over several runs; the
// ImageMagick figure includes its process start, which is part of what a
// caller of the tool pays (its start-up alone is printed too).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include "app/media/posterpipeline.h"

using namespace velmora;

namespace {

// Smooth light falloff, a few soft shapes, fine texture and sensor-like
// grain: compresses like a photograph, not like a synthetic gradient.
QImage photoLikeImage(const QSize& size, int grain, quint32 seed) {
  QImage image(size, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  const double cx = size.width() * 0.4;
  const double cy = size.height() * 0.45;
  const double radius = std::hypot(size.width(), size.height()) / 2;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const double light = 1.0 - 0.6 * std::hypot(x - cx, y - cy) / radius;
      const double texture = 18 * std::sin(x * 0.021 + std::sin(y * 0.013) * 3) * std::cos(y * 0.017);
      const auto channel = [&](double base) {
        return qBound(0, int(base * light + texture + int(random.bounded(2 * grain + 1)) - grain), 255);
      };
      line[x] = qRgb(channel(210), channel(170), channel(130));
    }
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    QColor colour = QColor::fromHsv(int(random.bounded(360)), 120, 160, 90);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    const int w = size.width() / 6 + int(random.bounded(size.width() / 4));
    painter.drawEllipse(int(random.bounded(size.width())) - w / 2, int(random.bounded(size.height())) - w / 2, w, w * 2 / 3);
  }
  painter.end();
  return image;
}

QByteArray encodeImage(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return bytes;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Timing {
  double medianMs = 0;
  double minMs = 0;
};

Timing timeRuns(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    body();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  return {median(times), *std::min_element(times.begin(), times.end())};
}

// One try of the ladder by ImageMagick: decode, orient, resize (linear
// filter, exact size) unless the side keeps the image, encode.
qint64 convertTry(const QString& convert, const QString& input, const QString& output, const QSize& size,
                  const QSize& upright, int quality) {
  QStringList args{input, QStringLiteral("-auto-orient")};
  if (size != upright) {
    args << QStringLiteral("-filter") << QStringLiteral("Triangle") << QStringLiteral("-resize")
         << QStringLiteral("%1x%2!").arg(size.width()).arg(size.height());
  }
  args << QStringLiteral("-quality") << QString::number(quality) << output;
  QProcess process;
  process.start(convert, args);
  if (!process.waitForFinished(120000) || process.exitCode() != 0) {
    std::fprintf(stderr, "convert failed: %s\n", process.readAllStandardError().constData());
    std::exit(2);
  }
  return QFileInfo(output).size();
}

struct LadderOutcome {
  QSize size;
  int quality = 0;
  qint64 bytes = 0;
  int tries = 0;
};

// The same decisions as reencodePosterImage, each try made by convert.
LadderOutcome imageMagickLadder(const QString& convert, const QString& input, qint64 inputBytes, const QSize& upright,
                                const QString& output) {
  LadderOutcome outcome;
  const int longer = std::max(upright.width(), upright.height());
  if (inputBytes <= kPosterSizeBound && longer <= kPosterSideBound) {
    outcome = {upright, kPosterPlainQuality, convertTry(convert, input, output, upright, upright, kPosterPlainQuality), 1};
    return outcome;
  }
  for (const int side : kPosterLadderSides) {
    const QSize size = posterRungSize(upright, side);
    for (const int quality : kPosterLadderQualities) {
      outcome = {size, quality, convertTry(convert, input, output, size, upright, quality), outcome.tries + 1};
      if (outcome.bytes <= kPosterSizeBound) {
        return outcome;
      }
    }
  }
  return outcome;
}

QSize uprightSizeOf(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  return image.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString convert = QFile::exists(QStringLiteral("/usr/bin/convert-im6.q16")) ? QStringLiteral("/usr/bin/convert-im6.q16")
                                                                              : QStringLiteral("convert");
  int runs = 7;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == u"--convert") {
      convert = args[++i];
    } else if (args[i] == u"--runs") {
      runs = std::max(1, args[++i].toInt());
    }
  }

  QTemporaryDir dir;
  struct Input {
    const char* name;
    QString path;
    QByteArray bytes;
  };
  std::vector<Input> inputs;
  {
    const QByteArray photo = encodeImage(photoLikeImage(QSize(4000, 3000), 10, 11), "jpeg", 92);
    const QByteArray small = encodeImage(photoLikeImage(QSize(480, 320), 1, 12), "png", -1);
    // Heavy grain at the side bound, in a file above the size bound: several tries of the ladder.
    const QByteArray grainy = encodeImage(photoLikeImage(QSize(960, 960), 127, 13), "jpeg", 92);
    for (const auto& [name, file, bytes] : {std::tuple{"12 MP photo (4000x3000 JPEG)", "photo.jpg", photo},
                                            std::tuple{"small PNG (480x320)", "small.png", small},
                                            std::tuple{"grainy photo (960x960 JPEG)", "grainy.jpg", grainy}}) {
      const QString path = dir.filePath(QString::fromLatin1(file));
      QFile out(path);
      out.open(QIODevice::WriteOnly);
      out.write(bytes);
      inputs.push_back({name, path, bytes});
    }
  }

  const Timing startup = timeRuns(runs, [&] {
    QProcess process;
    process.start(convert, {QStringLiteral("-size"), QStringLiteral("1x1"), QStringLiteral("xc:white"),
                            QStringLiteral("null:")});
    process.waitForFinished();
  });

  std::printf("ImageMagick: %s (process start alone: median %.1f ms)\n", qPrintable(convert), startup.medianMs);
  std::printf("runs per figure: %d; QImageReader allocation limit %d MiB\n\n", runs, QImageReader::allocationLimit());
  std::printf("%-30s %10s %12s %12s %12s %12s %10s  %s\n", "input", "bytes", "ours med ms", "ours min ms",
              "IM med ms", "IM min ms", "IM/ours", "outputs (ours | ImageMagick)");
  for (const Input& input : inputs) {
    QString dataUrl = reencodePosterImage(input.bytes);  // warm-up
    const QSize upright = uprightSizeOf(input.path);
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    LadderOutcome theirs;
    // Interleaved, so that both sides see the same load on a shared machine.
    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    for (int i = 0; i < runs; ++i) {
      ourTimes.push_back(timeRuns(1, [&] { dataUrl = reencodePosterImage(input.bytes); }).medianMs);
      theirTimes.push_back(timeRuns(1, [&] {
        theirs = imageMagickLadder(convert, input.path, input.bytes.size(), upright, output);
      }).medianMs);
    }
    const Timing ours{median(ourTimes), *std::min_element(ourTimes.begin(), ourTimes.end())};
    const Timing magick{median(theirTimes), *std::min_element(theirTimes.begin(), theirTimes.end())};
    const QByteArray ourJpeg = *QByteArray::fromBase64Encoding(dataUrl.mid(dataUrl.indexOf(QLatin1Char(',')) + 1).toLatin1());
    const QSize ourSize = QImage::fromData(ourJpeg, "jpeg").size();
    std::printf("%-30s %10lld %12.1f %12.1f %12.1f %12.1f %9.1fx  %dx%d %lld B | %dx%d q%d %lld B, %d tries\n",
                input.name, qlonglong(input.bytes.size()), ours.medianMs, ours.minMs, magick.medianMs, magick.minMs,
                magick.medianMs / ours.medianMs, ourSize.width(), ourSize.height(), qlonglong(ourJpeg.size()),
                theirs.size.width(), theirs.size.height(), theirs.quality, qlonglong(theirs.bytes), theirs.tries);
  }

  // Where our time goes on the photo.
  const Input& photo = inputs.front();
  QImage decoded;
  const Timing decode = timeRuns(runs, [&] { decoded = QImage::fromData(photo.bytes); });
  QImage scaled;
  const Timing scale = timeRuns(runs, [&] {
    scaled = decoded.scaled(posterRungSize(decoded.size(), 960), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  });
  const Timing encode = timeRuns(runs, [&] { (void)encodeImage(scaled, "jpeg", 72); });
  std::printf("\nphoto breakdown (median ms): decode %.1f, resize to 960 %.1f, one JPEG encode at 960 %.1f\n",
              decode.medianMs, scale.medianMs, encode.medianMs);
  return 0;
}
