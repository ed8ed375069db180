// Poster re-encoding speed: reencodePosterImage in process, against
// ImageMagick's convert doing the same ladder (same decisions, same sides,
// same qualities, linear filter) on the same files, in the same run: once
// decoding the whole picture, once told to decode a JPEG reduced
// (-define jpeg:size= twice the first rung, 1920x1440 for the photo), and
// against the floor for a JPEG, libjpeg-turbo's reduced decode piped into an
// encode of the decoded size (djpeg -scale 1/N | cjpeg), no resize.
//
// Files are made at run time: a 12-megapixel photo-like JPEG (4000 x 3000),
// a small PNG (one plain encode) and a grainy 960 x 960 JPEG that needs
// several tries of the ladder. Times are wall-clock medians over several runs; the
// ImageMagick figure includes its process start, which is part of what a
// caller of the tool pays (its start-up alone is printed too).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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
// A non-empty `decodeHint` is passed as -define jpeg:size=, which lets the
// JPEG decoder reduce the picture to no less than that size.
qint64 convertTry(const QString& convert, const QString& input, const QString& output, const QSize& size,
                  const QSize& upright, int quality, const QSize& decodeHint) {
  QStringList args;
  if (!decodeHint.isEmpty())
    args << QStringLiteral("-define") << QStringLiteral("jpeg:size=%1x%2").arg(decodeHint.width()).arg(decodeHint.height());
  args << input << QStringLiteral("-auto-orient");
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

// One try of the floor: djpeg decoding at 1/`reduction` piped into cjpeg.
qint64 libjpegTry(const QString& input, const QString& output, int reduction, int quality) {
  QProcess decoder;
  QProcess encoder;
  decoder.setStandardOutputProcess(&encoder);
  encoder.setStandardOutputFile(output);
  decoder.start(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/%1").arg(reduction),
                                          QStringLiteral("-ppm"), input});
  encoder.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QString::number(quality)});
  const bool decoded = decoder.waitForFinished(120000) && decoder.exitCode() == 0;
  if (!decoded || !encoder.waitForFinished(120000) || encoder.exitCode() != 0) {
    std::fprintf(stderr, "djpeg | cjpeg failed: %s%s\n", decoder.readAllStandardError().constData(),
                 encoder.readAllStandardError().constData());
    std::exit(2);
  }
  return QFileInfo(output).size();
}

// The reduction a JPEG decoder can make that still covers the first rung.
int reductionFor(const QSize& upright) {
  const int longer = std::max(upright.width(), upright.height());
  for (const int denominator : {8, 4, 2})
    if ((longer + denominator - 1) / denominator >= kPosterLadderSides[0]) return denominator;
  return 1;
}

// The same decisions as reencodePosterImage, each try made by `tryOne`
// (size, quality) -> bytes written.
LadderOutcome ladder(qint64 inputBytes, const QSize& upright, const std::function<qint64(const QSize&, int)>& tryOne) {
  LadderOutcome outcome;
  const int longer = std::max(upright.width(), upright.height());
  if (inputBytes <= kPosterSizeBound && longer <= kPosterSideBound) {
    outcome = {upright, kPosterPlainQuality, tryOne(upright, kPosterPlainQuality), 1};
    return outcome;
  }
  for (const int side : kPosterLadderSides) {
    const QSize size = posterRungSize(upright, side);
    for (const int quality : kPosterLadderQualities) {
      outcome = {size, quality, tryOne(size, quality), outcome.tries + 1};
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
  std::printf("Times are medians of %d interleaved runs, in ms; ratios are the other side's median over ours.\n"
              "IM: ImageMagick decoding the whole picture; IM hint: with -define jpeg:size= (a JPEG we decode reduced);\n"
              "floor: djpeg -scale 1/N | cjpeg at the decoded size, the same tries (JPEG only).\n\n",
              runs);
  std::printf("%-30s %10s %9s %9s %9s %9s %8s %8s %8s  %s\n", "input", "bytes", "ours", "IM", "IM hint", "floor",
              "IM/ours", "hint/our", "flr/ours", "outputs (ours | IM | IM hint | floor)");
  for (const Input& input : inputs) {
    QString dataUrl = reencodePosterImage(input.bytes);  // warm-up
    const QSize upright = uprightSizeOf(input.path);
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    const bool jpeg = input.path.endsWith(QLatin1String(".jpg"));
    const int reduction = reductionFor(upright);
    // Only a picture our decoder reduces gets the hint (below twice the first
    // rung it would not reduce either, and it changes ImageMagick's encode).
    const bool hinting = jpeg && reduction > 1;
    const QSize hint = posterRungSize(upright, kPosterLadderSides[0]) * 2;
    LadderOutcome magick, hinted, floor;
    // Interleaved, so that all sides see the same load on a shared machine.
    std::vector<double> ourTimes, magickTimes, hintTimes, floorTimes;
    for (int i = 0; i < runs; ++i) {
      ourTimes.push_back(timeRuns(1, [&] { dataUrl = reencodePosterImage(input.bytes); }).medianMs);
      magickTimes.push_back(timeRuns(1, [&] {
        magick = ladder(input.bytes.size(), upright, [&](const QSize& size, int quality) {
          return convertTry(convert, input.path, output, size, upright, quality, QSize());
        });
      }).medianMs);
      if (!jpeg) continue;
      if (hinting) {
        hintTimes.push_back(timeRuns(1, [&] {
          hinted = ladder(input.bytes.size(), upright, [&](const QSize& size, int quality) {
            return convertTry(convert, input.path, output, size, upright, quality, hint);
          });
        }).medianMs);
      }
      floorTimes.push_back(timeRuns(1, [&] {
        floor = ladder(input.bytes.size(), upright, [&](const QSize&, int quality) {
          return libjpegTry(input.path, output, reduction, quality);
        });
      }).medianMs);
    }
    floor.size = QSize((upright.width() + reduction - 1) / reduction, (upright.height() + reduction - 1) / reduction);
    const double ours = median(ourTimes);
    const double theirs = median(magickTimes);
    const double hintMs = hinting ? median(hintTimes) : 0;
    const double floorMs = jpeg ? median(floorTimes) : 0;
    const QByteArray ourJpeg = *QByteArray::fromBase64Encoding(dataUrl.mid(dataUrl.indexOf(QLatin1Char(',')) + 1).toLatin1());
    const QSize ourSize = QImage::fromData(ourJpeg, "jpeg").size();
    const auto outcomeText = [](const LadderOutcome& o) {
      return QStringLiteral("%1x%2 q%3 %4 B/%5").arg(o.size.width()).arg(o.size.height()).arg(o.quality).arg(o.bytes).arg(o.tries);
    };
    std::printf("%-30s %10lld %9.1f %9.1f %9.1f %9.1f %7.1fx %7.2fx %7.2fx  %dx%d %lld B | %s | %s | %s\n", input.name,
                qlonglong(input.bytes.size()), ours, theirs, hintMs, floorMs, theirs / ours, hintMs / ours,
                floorMs / ours, ourSize.width(), ourSize.height(), qlonglong(ourJpeg.size()),
                qPrintable(outcomeText(magick)), hinting ? qPrintable(outcomeText(hinted)) : "-",
                jpeg ? qPrintable(QStringLiteral("1/%1, ").arg(reduction) + outcomeText(floor)) : "-");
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
