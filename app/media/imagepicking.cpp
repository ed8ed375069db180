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

// What the worker made of the picked file: the data URL, or the text to show
// instead. A file larger than the image reader's allocation limit is refused
// unread: a compressed image is never larger than its pixels, so it could
// never decode within the limit.
struct PickedImage {
  QString dataUrl;
  QString failure;
};

PickedImage optimizePickedFile(const QString& path) {
  const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
  if (limit > 0 && QFileInfo(path).size() > limit) {
    return {{}, posterNotSupportedText()};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {{}, pickedFileUnreadableText()};
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return {{}, pickedFileUnreadableText()};
  }
  if (limit > 0 && bytes.size() > limit) {
    return {{}, posterNotSupportedText()};  // the file grew after it was measured
  }
  try {
    return {reencodePosterImage(bytes), {}};
  } catch (const FormatError& error) {
    return {{}, error.message()};
  } catch (const std::bad_alloc&) {
    return {{}, posterNotSupportedText()};
  }
}

// Reading, decoding and up to nine encodes run on a worker thread, so that a
// large photo does not stall the event loop; the field changes on the loop.
QFuture<PickedImage> optimizePickedFileAsync(const QString& path) {
  auto promise = std::make_shared<QPromise<PickedImage>>();
  QFuture<PickedImage> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, path] {
    promise->addResult(optimizePickedFile(path));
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
    const QString startFolder;
    const auto typeGroups = imageTypeGroups();
    auto choosing = selector->openFile(startFolder, typeGroups);
    path = co_await std::move(choosing);
  } catch (...) {
    if (console->isShown()) {
      show(imagePickerUnavailableText());
    }
    co_return;
  }
  if (!path) {
    co_return;
  }

  auto reading = optimizePickedFileAsync(*path);
  const PickedImage picked = co_await std::move(reading);
  if (!console->isShown()) {
    co_return;
  }
  if (!picked.failure.isEmpty()) {
    show(picked.failure);
    co_return;
  }
  const QString& dataUrl = picked.dataUrl;
  field.setText(dataUrl);
  show(posterOptimizedText(pickedFileName(*path), dataUrl.size()));
}

}  // namespace velmora
