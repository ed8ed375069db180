// Message bars: one text at a time, 4 s each, queued per page, looked up from
// the page that asks.

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "messagebarhost.h"
#include "screenstestkit.h"
#include "studiotheme.h"

using namespace velmora;

class TestMessageBarHost : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { applyStudioTheme(*qApp); }

  // Two actions finishing at once: the second bar waits for the first.
  void barsQueueOneAfterAnother() {
    QWidget page;
    page.resize(800, 600);
    auto* host = new MessageBarHost(&page);
    page.show();
    host->showMessage(QStringLiteral("Media saved"));
    host->showMessage(QStringLiteral("Notification published"));
    QCOMPARE(host->currentText(), QStringLiteral("Media saved"));
    QCOMPARE(host->queuedTexts(), QStringList{QStringLiteral("Notification published")});
    QVERIFY(host->isVisible());
    QVERIFY(testkit::renderToPng(&page, page.size(), QStringLiteral("message-bar.png")));

    // Still the first bar shortly before its 4 s are up...
    QTest::qWait(4000 - 600);
    QCOMPARE(host->currentText(), QStringLiteral("Media saved"));
    // ...then the second one, for its own 4 s.
    QTRY_COMPARE_WITH_TIMEOUT(host->currentText(), QStringLiteral("Notification published"), 1500);
    QVERIFY(host->queuedTexts().isEmpty());
    QTest::qWait(4000 - 600);
    QCOMPARE(host->currentText(), QStringLiteral("Notification published"));
    QTRY_VERIFY_WITH_TIMEOUT(host->currentText().isEmpty(), 1500);
    QVERIFY(!host->isVisible());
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
