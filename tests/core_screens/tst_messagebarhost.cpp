// Message bars: one text at a time, 4 s each (on a clock the test moves),
// queued per page, looked up from the page that asks.

#include <memory>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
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

  // While a bar shows, the page keeps room below its last control, so a
  // page at its end shows that control above the bar.
  void pageKeepsRoomForTheBar_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::addColumn<bool>("lastAboveBar");
    QTest::addRow("long page scrolled to its end") << 12 << true << true;
    QTest::addRow("page that just fits") << 6 << true << true;
    QTest::addRow("long page read at its top") << 12 << false << false;
  }
  void pageKeepsRoomForTheBar() {
    QFETCH(int, rows);
    QFETCH(bool, scrolledToEnd);
    QFETCH(bool, lastAboveBar);

    QWidget page;
    page.resize(600, 420);
    auto* pageColumn = new QVBoxLayout(&page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    pageColumn->addWidget(scroll);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
      auto* row = new QLabel(QStringLiteral("Row %1").arg(i + 1), content);
      row->setFixedHeight(56);
      list->addWidget(row);
    }
    auto* last = new QPushButton(QStringLiteral("Save update"), content);
    last->setFixedHeight(40);
    list->addWidget(last);
    scroll->setWidget(content);
    auto* host = new MessageBarHost(&page);
    host->keepRoomIn(scroll);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(scrolledToEnd ? bar->maximum() : 0);
    const int before = bar->value();
    const auto lastOnPage = [&] { return QRect(last->mapTo(&page, QPoint(0, 0)), last->size()); };

    host->showMessage(QStringLiteral("Update settings saved"));
    QVERIFY(host->isVisible());
    if (lastAboveBar) {
      QVERIFY2(lastOnPage().bottom() < host->geometry().top(),
               qPrintable(QStringLiteral("last control ends at %1, bar starts at %2")
                              .arg(lastOnPage().bottom())
                              .arg(host->geometry().top())));
    } else {
      QCOMPARE(bar->value(), before);  // a reader at the top is not moved
    }
    // Room enough below the last control to scroll it above the bar.
    bar->setValue(bar->maximum());
    QVERIFY(lastOnPage().bottom() < host->geometry().top());

    // The bar gone, the room goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(!host->isVisible(), 6000);
    QCOMPARE(list->contentsMargins().bottom(), 24);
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
