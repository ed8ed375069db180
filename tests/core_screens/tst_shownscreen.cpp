// Replacing a shown list while one of its buttons has the keyboard focus: the
// scroll area around it must not jump, and the focus lands on the same
// button of the new list when there is one.
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "shownscreen.h"

using namespace velmora;

namespace {

// A list of rows, each with a "documentId" and two buttons of one name, as
// the console's lists build them.
QWidget* listOf(const QStringList& ids) {
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  for (const QString& id : ids) {
    auto* row = new QWidget(list);
    row->setProperty("documentId", id);
    row->setFixedHeight(60);
    auto* line = new QHBoxLayout(row);
    for (const char* text : {"Edit", "Delete"}) {
      auto* button = new QPushButton(QString::fromLatin1(text), row);
      button->setObjectName(QStringLiteral("rowAction"));
      button->setFocusPolicy(Qt::StrongFocus);
      line->addWidget(button);
    }
    rows->addWidget(row);
  }
  // Something focusable after the list, as the upload totals follow the
  // moderators: where the focus would go next.
  auto* after = new QPushButton(QStringLiteral("After"), list);
  after->setObjectName(QStringLiteral("after"));
  rows->addWidget(after);
  return list;
}

QStringList idsFrom(int first, int count) {
  QStringList ids;
  for (int i = first; i < first + count; ++i) ids << QStringLiteral("doc-%1").arg(i, 2, 10, QLatin1Char('0'));
  return ids;
}

QPushButton* actionOf(QWidget* list, const QString& id, int ordinal) {
  for (QWidget* row : list->findChildren<QWidget*>()) {
    if (row->property("documentId").toString() != id) continue;
    return row->findChildren<QPushButton*>(QStringLiteral("rowAction")).value(ordinal);
  }
  return nullptr;
}

}  // namespace

class ShownScreenTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void focusedButtonOfAReplacedList_data() {
    QTest::addColumn<QStringList>("newIds");
    QTest::addColumn<QString>("focusedId");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<bool>("focusCarried");
    // The row clicked is far down, so that the list is scrolled.
    QTest::newRow("the row is still listed") << idsFrom(0, 30) << "doc-20" << 1 << true;
    QTest::newRow("first button of its row") << idsFrom(0, 30) << "doc-20" << 0 << true;
    QTest::newRow("rows above it are gone") << idsFrom(5, 25) << "doc-20" << 1 << true;
    QTest::newRow("the row is gone") << (idsFrom(0, 20) + idsFrom(21, 9)) << "doc-20" << 1 << false;
  }

  void focusedButtonOfAReplacedList() {
    QFETCH(QStringList, newIds);
    QFETCH(QString, focusedId);
    QFETCH(int, ordinal);
    QFETCH(bool, focusCarried);

    QScrollArea area;
    area.resize(400, 300);
    auto* holder = new QWidget;
    new QVBoxLayout(holder);
    area.setWidget(holder);
    area.setWidgetResizable(true);
    QWidget* current = nullptr;
    replaceShownScreen(holder, current, listOf(idsFrom(0, 30)));
    area.show();
    QVERIFY(QTest::qWaitForWindowActive(&area));

    QPushButton* clicked = actionOf(current, focusedId, ordinal);
    QVERIFY(clicked);
    area.ensureWidgetVisible(clicked);
    clicked->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), clicked);
    const int scrolled = area.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    replaceShownScreen(holder, current, listOf(newIds));

    QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    if (focusCarried) {
      QCOMPARE(QApplication::focusWidget(), actionOf(current, focusedId, ordinal));
    } else {
      QVERIFY(!QApplication::focusWidget() || !current->isAncestorOf(QApplication::focusWidget()));
      QVERIFY(QApplication::focusWidget() == nullptr ||
              QApplication::focusWidget()->objectName() != QStringLiteral("after"));
    }
  }

  void focusOutsideTheOldListStaysWhereItIs() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QPushButton(QStringLiteral("Outside"), &window);
    layout->addWidget(outside);
    auto* holder = new QWidget(&window);
    new QVBoxLayout(holder);
    layout->addWidget(holder);
    QWidget* current = nullptr;
    replaceShownScreen(holder, current, listOf(idsFrom(0, 3)));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    outside->setFocus(Qt::OtherFocusReason);

    replaceShownScreen(holder, current, listOf(idsFrom(0, 3)));
    QCOMPARE(QApplication::focusWidget(), outside);
  }
};

QTEST_MAIN(ShownScreenTest)
#include "tst_shownscreen.moc"
