// "Choose image": picking through the file-selector service, reading the
// file off the event loop, and what reaches the field and the message bar.

#include <functional>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

#include "app/core/textfield.h"
#include "app/media/imagepicking.h"
#include "app/media/posterpipeline.h"
#include "platform/file_selector/file_selector.h"
#include "poster/fakeconsoleview.h"
#include "poster/posterfixtures.h"

using namespace velmora;

namespace {

// openFile counts calls, records the offered type groups, and runs whileOpen as if something
// happened while the dialog was up. It then either throws or returns answer, where an empty answer
// stands for a cancelled dialog.
class FakeFileSelector final : public file_selector::FileSelectorService {
public:
  std::optional<QString> answer;
  bool fails = false;
  std::function<void()> whileOpen;  // runs while the dialog is "open"
  int opened = 0;
  QList<file_selector::TypeGroup> lastTypes;

  QCoro::Task<std::optional<QString>> openFile(const QString&, const QList<file_selector::TypeGroup>& types) override {
    ++opened;
    lastTypes = types;
    if (whileOpen) {
      whileOpen();
    }
    // A throw inside the coroutine is stored in the task and raised where it is awaited, in
    // pickAndOptimizeImage.
    if (fails) {
      throw std::runtime_error("dialog failed");
    }
    co_return answer;
  }
};

// The field's starting text. Rows that must leave the field alone compare against it, so it only
// needs to be recognisable, not a decodable image.
const QString kPrevious = QStringLiteral("data:image/jpeg;base64,previous");

}  // namespace

class TestImagePicking : public QObject {
  Q_OBJECT

private:
  QTemporaryDir m_dir;

  // Stops the run on a failed or short write, so a check never runs against a truncated file.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      qFatal("cannot write fixture %s", qPrintable(path));
    }
    return path;
  }

private Q_SLOTS:
  // writeFile depends on the temporary directory having been created.
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  void pickedImageFillsTheField() {
    const QByteArray png = posterfixtures::encode(posterfixtures::gradientImage(QSize(1920, 1080)), "png");
    FakeFileSelector selector;
    selector.answer = writeFile(QStringLiteral("wide poster.png"), png);
    auto view = std::make_shared<FakeConsoleView>();
    TextField field(kPrevious);

    QCoro::waitFor(pickAndOptimizeImage(&selector, view, field));

    // The field must hold exactly what reencodePosterImage makes of the same bytes.
    QCOMPARE(field.text(), reencodePosterImage(png));
    // The KB figure comes from the data-URL length: ×3/4 for base64, then ÷1024, rounded. For
    // example, 136,559 characters give 102,419.25 / 1024 ≈ 100.02, so 100 KB.
    const qint64 kb = qRound64(double(field.text().size()) * 3 / 4 / 1024);
    QCOMPARE(view->messages(), QStringList{QStringLiteral("wide poster.png optimized to %1 KB").arg(kb)});
    // The dialog offers what the codec decodes.
    QCOMPARE(selector.lastTypes.size(), 1);
    QVERIFY(selector.lastTypes.first().extensions.contains(QStringLiteral("png")));
    QVERIFY(selector.lastTypes.first().extensions.contains(QStringLiteral("jpg")));
  }

  void outcomesThatLeaveTheField_data() {
    // "missing" names a path that is never written, and "none" leaves answer empty, which acts as
    // a cancel.
    QTest::addColumn<QString>("fileKind");  // "text", "missing", "huge", "bomb", "none"
    QTest::addColumn<bool>("dialogFails");
    QTest::addColumn<bool>("closeWhileOpen");
    QTest::addColumn<QStringList>("messages");

    const QStringList notSupported{QStringLiteral("The selected poster is not a supported image.")};
    QTest::addRow("cancelled") << "none" << false << false << QStringList();
    QTest::addRow("text file") << "text" << false << false << notSupported;
    QTest::addRow("decompression bomb") << "bomb" << false << false << notSupported;
    QTest::addRow("file above the decoder's memory limit") << "huge" << false << false << notSupported;
    QTest::addRow("file gone before it was read") << "missing" << false << false
                                                  << QStringList{QStringLiteral("Could not read the selected file.")};
    QTest::addRow("dialog failed") << "none" << true << false
                                   << QStringList{QStringLiteral("Could not open the file picker.")};
    // The view is hidden while the dialog is open, so even a text file produces no message.
    QTest::addRow("console closed while picking") << "text" << false << true << QStringList();
  }
  void outcomesThatLeaveTheField() {
    QFETCH(QString, fileKind);
    QFETCH(bool, dialogFails);
    QFETCH(bool, closeWhileOpen);
    QFETCH(QStringList, messages);

    FakeFileSelector selector;
    selector.fails = dialogFails;
    if (fileKind == u"text") {
      selector.answer = writeFile(QStringLiteral("notes.txt"), "not an image\n");
    } else if (fileKind == u"bomb") {
      selector.answer = writeFile(QStringLiteral("bomb.png"), posterfixtures::pngBomb(QSize(90'000, 90'000)));
    } else if (fileKind == u"missing") {
      // A path inside the directory that no file was written to.
      selector.answer = m_dir.filePath(QStringLiteral("deleted.png"));
    } else if (fileKind == u"huge") {
      // Sparse: takes no disk space, and is never read.
      const QString path = m_dir.filePath(QStringLiteral("huge.bmp"));
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // One byte beyond allocationLimit() megabytes of zeros, so the refusal has to come from the
      // file's size alone.
      QVERIFY(file.resize(qint64(QImageReader::allocationLimit()) * 1024 * 1024 + 1));
      selector.answer = path;
    }
    auto view = std::make_shared<FakeConsoleView>();
    if (closeWhileOpen) {
      // Captured by reference; it runs inside openFile, after the visibility check that precedes
      // the dialog.
      selector.whileOpen = [&view] { view->shown = false; };
    }
    TextField field(kPrevious);

    QCoro::waitFor(pickAndOptimizeImage(&selector, view, field));

    // Every row opens the dialog exactly once, including the one where it throws.
    QCOMPARE(selector.opened, 1);
    QCOMPARE(field.text(), kPrevious);
    QCOMPARE(view->messages(), messages);
  }

  // A 1 ms timer counts ticks while waitFor spins its loop. Zero ticks would mean decoding and
  // encoding held the event loop for the whole pick.
  void eventLoopRunsWhileALargePhotoIsOptimized() {
    const QByteArray photo = posterfixtures::jpeg(posterfixtures::noiseImage(QSize(4000, 3000), 30), 90);
    FakeFileSelector selector;
    selector.answer = writeFile(QStringLiteral("large photo.jpg"), photo);
    auto view = std::make_shared<FakeConsoleView>();
    TextField field;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(1);

    QCoro::waitFor(pickAndOptimizeImage(&selector, view, field));

    QVERIFY2(ticks > 0, "the event loop was blocked while the photo was decoded and encoded");
    // 4000x3000 goes down to the first rung, 960 on the longer side: 3000 × 960 / 4000 = 720.
    QCOMPARE(posterfixtures::imageOfDataUrl(field.text()).size(), QSize(960, 720));
  }

  void noPickerWithoutTheSelectorService() {
    auto view = std::make_shared<FakeConsoleView>();
    TextField field(kPrevious);
    // A null selector opens no dialog and reports the same text as a failed dialog.
    QCoro::waitFor(pickAndOptimizeImage(nullptr, view, field));
    QCOMPARE(field.text(), kPrevious);
    QCOMPARE(view->messages(), QStringList{QStringLiteral("Could not open the file picker.")});
  }

  void hiddenConsoleDoesNotOpenTheDialog() {
    FakeFileSelector selector;
    auto view = std::make_shared<FakeConsoleView>();
    view->shown = false;
    TextField field(kPrevious);
    QCoro::waitFor(pickAndOptimizeImage(&selector, view, field));
    // When the view is hidden before picking starts, the dialog is never opened.
    QCOMPARE(selector.opened, 0);
    QCOMPARE(field.text(), kPrevious);
  }

  // The host is hidden while the dialog is open. The poster still goes into the field, but no
  // message is shown because the host reports it is not shown.
  void hostGoneShowsNothingButFillsTheField() {
    FakeFileSelector selector;
    selector.answer = writeFile(QStringLiteral("small.png"),
                                posterfixtures::encode(posterfixtures::gradientImage(QSize(64, 48)), "png"));
    auto view = std::make_shared<FakeConsoleView>();
    selector.whileOpen = [&view] { view->host->shown = false; };
    TextField field;
    QCoro::waitFor(pickAndOptimizeImage(&selector, view, field));
    QVERIFY(field.text().startsWith(QLatin1StringView("data:image/jpeg;base64,")));
    QVERIFY(view->messages().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestImagePicking)
#include "tst_imagepicking.moc"
