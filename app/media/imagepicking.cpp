#include "imagepicking.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>

#include <qcoro/qcorofuture.h>

#include "core/textfield.h"
#include "file_selector/file_selector.h"
#include "posterpipeline.h"

namespace velmora {

namespace {

// The picked file's bytes, read off the event loop; none when it cannot be
// read. `tooLarge` tells a file that could never decode within the image
// reader's allocation limit (a compressed image is never larger than its
// pixels), which is refused without reading it.
struct PickedFile {
  std::optional<QByteArray> bytes;
  bool tooLarge = false;
};

PickedFile readPickedFile(const QString& path) {
  PickedFile result;
  const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
  const QFileInfo info(path);
  if (limit > 0 && info.size() > limit) {
    result.tooLarge = true;
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return result;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return result;
  }
  if (limit > 0 && bytes.size() > limit) {
    // The file grew after it was measured.
    result.tooLarge = true;
    return result;
  }
  result.bytes = std::move(bytes);
  return result;
}

QFuture<PickedFile> readPickedFileAsync(const QString& path) {
  auto promise = std::make_shared<QPromise<PickedFile>>();
  QFuture<PickedFile> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, path] {
    promise->addResult(readPickedFile(path));
    promise->finish();
  });
  return future;
}

QList<file_selector::TypeGroup> imageTypeGroups() {
  QStringList extensions;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    extensions.append(QString::fromLatin1(format));
  }
  return {file_selector::TypeGroup{QStringLiteral("Images"), extensions}};
}

}  // namespace

QString imagePickerUnavailableText() { return QStringLiteral("Could not open the file picker."); }

QString pickedFileUnreadableText() { return QStringLiteral("Could not read the selected file."); }

QCoro::Task<void> pickAndOptimizeImage(file_selector::FileSelectorService* selector,
                                       std::shared_ptr<ConsoleView> console, TextField& field) {
  if (!console || !console->isShown()) {
    co_return;
  }
  const std::shared_ptr<MessageSink> host = console->messageHost();
  const auto show = [&host](const QString& text) {
    if (host && host->isShown()) {
      host->showMessage(text);
    }
  };
  if (!selector) {
    show(imagePickerUnavailableText());
    co_return;
  }

  std::optional<QString> path;
  try {
    path = co_await selector->openFile(QString(), imageTypeGroups());
  } catch (...) {
    if (console->isShown()) {
      show(imagePickerUnavailableText());
    }
    co_return;
  }
  if (!path) {
    co_return;
  }

  const PickedFile picked = co_await readPickedFileAsync(*path);
  if (!console->isShown()) {
    co_return;
  }
  if (picked.tooLarge) {
    show(posterNotSupportedText());
    co_return;
  }
  if (!picked.bytes) {
    show(pickedFileUnreadableText());
    co_return;
  }

  QString dataUrl;
  try {
    dataUrl = reencodePosterImage(*picked.bytes);
  } catch (const FormatError& error) {
    show(error.message());
    co_return;
  } catch (const std::bad_alloc&) {
    show(posterNotSupportedText());
    co_return;
  }
  field.setText(dataUrl);
  show(posterOptimizedText(pickedFileName(*path), dataUrl.size()));
}

}  // namespace velmora
