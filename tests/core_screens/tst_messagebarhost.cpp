// Message bars: one text at a time, 4 s each (on a clock the test moves),
// queued per page, looked up from the page that asks.

#include <memory>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "core/fakesaveclock.h"
#include "messagebarhost.h"
#include "screenstestkit.h"
#include "studiotheme.h"

using namespace velmora;

class TestMessageBarHost : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { applyStudioTheme(*qApp); }

  // Two actions finishing at once: the second bar waits for the first. The
  // bars' clock moves only when the test moves it.
  void barsQueueOneAfterAnother() {
    auto clock = std::make_shared<testing::FakeSaveClock>();
    constexpr qint64 kMillisecond = testing::FakeSaveClock::kSecond / 1000;
    QWidget page;
    page.resize(800, 600);
    auto* host = new MessageBarHost(&page, clock);
    page.show();
    host->showMessage(QStringLiteral("Media saved"));
    host->showMessage(QStringLiteral("Notification published"));
    QCOMPARE(host->currentText(), QStringLiteral("Media saved"));
    QCOMPARE(host->queuedTexts(), QStringList{QStringLiteral("Notification published")});
    QVERIFY(host->isVisible());
    QVERIFY(testkit::renderToPng(&page, page.size(), QStringLiteral("message-bar.png")));

    // Still the first bar 1 ms before its 4 s are up...
    clock->advance(3999 * kMillisecond);
    QCOMPARE(host->currentText(), QStringLiteral("Media saved"));
    // ...then the second one, for its own 4 s.
    clock->advance(1 * kMillisecond);
    QCOMPARE(host->currentText(), QStringLiteral("Notification published"));
    QVERIFY(host->queuedTexts().isEmpty());
    clock->advance(3999 * kMillisecond);
    QCOMPARE(host->currentText(), QStringLiteral("Notification published"));
    QVERIFY(host->isVisible());
    clock->advance(1 * kMillisecond);
    QVERIFY(host->currentText().isEmpty());
    QVERIFY(!host->isVisible());
    // A later text starts its own 4 s.
    host->showMessage(QStringLiteral("Ad saved"));
    QCOMPARE(host->currentText(), QStringLiteral("Ad saved"));
    clock->advance(3999 * kMillisecond);
    QCOMPARE(host->currentText(), QStringLiteral("Ad saved"));
    clock->advance(1 * kMillisecond);
    QVERIFY(host->currentText().isEmpty());
  }

  void barShowsOnlyItsText() {
    QWidget page;
    page.resize(600, 400);
    auto* host = new MessageBarHost(&page);
    page.show();
    host->showMessage(QStringLiteral("Ad saved <b>now</b>"));
    const QStringList texts = testkit::visibleTexts(host);
    QCOMPARE(texts, QStringList{QStringLiteral("Ad saved <b>now</b>")});
    auto* label = host->findChild<QLabel*>();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // At the bottom of the page, inside it.
    QVERIFY(host->geometry().bottom() < page.height());
    QVERIFY(host->geometry().bottom() > page.height() - 80);
  }

  void lookUpFromThePage() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pageA = new QWidget(&window);
    auto* pageB = new QWidget(&window);
    layout->addWidget(pageA);
    layout->addWidget(pageB);
    auto* hostA = new MessageBarHost(pageA);
    auto* hostB = new MessageBarHost(pageB);
    auto* deepInA = new QLabel(new QWidget(new QWidget(pageA)));
    QCOMPARE(MessageBarHost::of(deepInA), hostA);
    QCOMPARE(MessageBarHost::of(pageB), hostB);
    QCOMPARE(MessageBarHost::of(&window), nullptr);
    QCOMPARE(MessageBarHost::of(nullptr), nullptr);
    // Each page has its own queue.
    hostA->showMessage(QStringLiteral("one"));
    hostB->showMessage(QStringLiteral("two"));
    QCOMPARE(hostA->currentText(), QStringLiteral("one"));
    QCOMPARE(hostB->currentText(), QStringLiteral("two"));
  }
};

QTEST_MAIN(TestMessageBarHost)
#include "tst_messagebarhost.moc"
