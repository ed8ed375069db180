// Message bars: one text at a time, 4 s each (on a clock the test moves),
// queued per page, looked up from the page that asks.

#include <memory>

#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "core/fakesaveclock.h"
#include "elidinglabel.h"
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
    auto* column = new QVBoxLayout(&page);
    column->addStretch(1);
    auto* host = new MessageBarHost(&page, clock);
    column->addWidget(host);
    page.show();
    host->showMessage(QStringLiteral("Media saved"));
    host->showMessage(QStringLiteral("Notification published"));
    QCOMPARE(host->currentText(), QStringLiteral("Media saved"));
    QCOMPARE(host->queuedTexts(), QStringList{QStringLiteral("Notification published")});
    QVERIFY(host->bar()->isVisible());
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
    QVERIFY(host->bar()->isVisible());
    clock->advance(1 * kMillisecond);
    QVERIFY(host->currentText().isEmpty());
    QVERIFY(!host->bar()->isVisible());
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
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* host = new MessageBarHost(&page);
    column->addWidget(host);
    page.show();
    host->showMessage(QStringLiteral("Ad saved <b>now</b>"));
    // Painted as plain text: no label that could read it as rich text.
    QVERIFY(host->findChildren<QLabel*>().isEmpty());
    auto* label = host->findChild<ElidingLabel*>();
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Ad saved <b>now</b>"));
    QCOMPARE(host->currentText(), QStringLiteral("Ad saved <b>now</b>"));
    // At the bottom of the page, inside it.
    const QRect bar(host->bar()->mapTo(&page, QPoint(0, 0)), host->bar()->size());
    QVERIFY(bar.bottom() < page.height());
    QVERIFY(bar.bottom() > page.height() - 80);
  }

  // The strip keeps its place whether a bar shows or not: on a page scrolled
  // to its end, the controls under the pointer stay where they are while a
  // bar comes and goes, and none of them lies under the bar. A text too long
  // for two lines ends in an ellipsis and shows whole as the bar's tooltip.
  void barCoversNothingAndMovesNothing_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::addColumn<int>("repeats");
    QTest::addRow("long page scrolled to its end") << 12 << true << 1;
    QTest::addRow("page that just fits") << 5 << true << 1;
    QTest::addRow("long page read at its top") << 12 << false << 1;
    QTest::addRow("long text at the end of a long page") << 12 << true << 12;
  }
  void barCoversNothingAndMovesNothing() {
    QFETCH(int, rows);
    QFETCH(bool, scrolledToEnd);
    QFETCH(int, repeats);

    auto clock = std::make_shared<testing::FakeSaveClock>();
    QWidget page;
    page.resize(600, 420);
    auto* pageColumn = new QVBoxLayout(&page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    pageColumn->addWidget(scroll, 1);
    auto* host = new MessageBarHost(&page, clock);
    pageColumn->addWidget(host);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(0);
    QList<QWidget*> controls;
    for (int i = 0; i < rows; ++i) {
      auto* row = new QLineEdit(QStringLiteral("Link %1").arg(i + 1), content);
      row->setFixedHeight(56);
      list->addWidget(row);
      controls << row;
    }
    auto* last = new QPushButton(QStringLiteral("Save update"), content);
    last->setFixedHeight(40);
    list->addWidget(last);
    controls << last;
    scroll->setWidget(content);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(scrolledToEnd ? bar->maximum() : 0);
    const auto onPage = [&](QWidget* w) { return QRect(w->mapTo(&page, QPoint(0, 0)), w->size()); };
    const auto places = [&] {
      QList<QRect> rects;
      for (QWidget* w : controls) rects << onPage(w);
      return rects;
    };
    const QList<QRect> before = places();
    const int scrolled = bar->value();

    QStringList words;
    for (int i = 0; i < repeats; ++i) words << QStringLiteral("Update settings saved for every platform link");
    const QString text = words.join(QLatin1Char(' '));
    host->showMessage(text);
    QVERIFY(host->bar()->isVisible());
    QCOMPARE(places(), before);
    QCOMPARE(bar->value(), scrolled);
    const QRect shown = onPage(host->bar());
    const QRect viewport = onPage(scroll->viewport());
    QVERIFY2(shown.top() > viewport.bottom(), "the bar lies below the scrolling part");
    for (QWidget* w : controls) {
      const QRect visible = onPage(w).intersected(viewport);
      QVERIFY(!visible.intersects(shown));
    }
    QVERIFY(testkit::renderToPng(&page, page.size(), QStringLiteral("message-bar-%1-%2.png").arg(rows).arg(repeats)));
    if (repeats > 1) QCOMPARE(host->bar()->toolTip(), text);
    else QVERIFY(host->bar()->toolTip().isEmpty());

    // The bar gone, everything is still where it was.
    clock->advance(4 * testing::FakeSaveClock::kSecond);
    QVERIFY(!host->bar()->isVisible());
    QCOMPARE(places(), before);
    QCOMPARE(bar->value(), scrolled);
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
