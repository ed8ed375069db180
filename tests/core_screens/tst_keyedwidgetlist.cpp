// A live list kept by key: a new delivery keeps the rows of the keys that
// stay (the same widgets, placed in the new order), makes rows only for new
// keys, removes the rows of keys that left, leaves the widgets before and
// after the rows alone, and neither moves the keyboard focus nor scrolls.
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "keyedwidgetlist.h"

using namespace velmora;

namespace {

// A scrolling page: a heading, the rows, a button after them.
struct Page {
  QScrollArea area;
  QWidget* content = new QWidget;
  QVBoxLayout* column = new QVBoxLayout(content);
  KeyedWidgetList list{column, 1};
  QStringList made;                  // keys, in the order their rows were made
  QHash<QString, int> updates;       // key -> deliveries handed to its kept row

  Page() {
    column->addWidget(new QLabel(QStringLiteral("Heading"), content));
    auto* after = new QPushButton(QStringLiteral("After"), content);
    after->setObjectName(QStringLiteral("after"));
    column->addWidget(after);
    area.setWidgetResizable(true);
    area.setWidget(content);
    area.resize(400, 300);
    area.show();
  }

  void show(const QStringList& keys) {
    list.reconcile(
        keys,
        [&](qsizetype i) -> QWidget* {
          auto* row = new QPushButton(keys[i], content);
          row->setObjectName(QStringLiteral("row"));
          row->setProperty("documentId", keys[i]);
          row->setFixedHeight(50);
          row->setFocusPolicy(Qt::StrongFocus);
          made << keys[i];
          return row;
        },
        [&](QWidget*, qsizetype i) { ++updates[keys[i]]; });
  }

  // The row keys in the layout's order, and whether the heading and the
  // button kept their places around them.
  QStringList shownKeys() const {
    QStringList keys;
    for (int i = 1; i < column->count() - 1; ++i) keys << column->itemAt(i)->widget()->property("documentId").toString();
    return keys;
  }
  bool framed() const {
    return qobject_cast<QLabel*>(column->itemAt(0)->widget()) &&
           column->itemAt(column->count() - 1)->widget()->objectName() == QStringLiteral("after");
  }
  QWidget* row(const QString& key) const { return list.row(key); }
};

QStringList keysOf(const QString& spaced) { return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

}  // namespace

class KeyedWidgetListTest final : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void deliveries_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("made");  // rows made by the second delivery
    QTest::addRow("the same keys") << "a b c d" << "a b c d" << "";
    QTest::addRow("one inserted in the middle") << "a b c d" << "a b x c d" << "x";
    QTest::addRow("one inserted first and one last") << "a b c" << "x a b c y" << "x y";
    QTest::addRow("one removed") << "a b c d" << "a c d" << "";
    QTest::addRow("the last moves first") << "a b c d e" << "e a b c d" << "";
    QTest::addRow("the first moves last") << "a b c d e" << "b c d e a" << "";
    QTest::addRow("two swap places") << "a b c d" << "a c b d" << "";
    QTest::addRow("reversed") << "a b c d" << "d c b a" << "";
    QTest::addRow("moved, removed and new at once") << "a b c d e" << "e x b d" << "x";
    QTest::addRow("all replaced") << "a b" << "c d" << "c d";
    QTest::addRow("emptied") << "a b c" << "" << "";
    QTest::addRow("from empty") << "" << "a b" << "a b";
  }
  void deliveries() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, made);
    Page page;
    page.show(keysOf(before));
    QHash<QString, QPointer<QWidget>> first;
    for (const QString& key : keysOf(before)) first.insert(key, page.row(key));
    page.made.clear();

    page.show(keysOf(after));
    QCOMPARE(page.shownKeys(), keysOf(after));
    QVERIFY(page.framed());
    QCOMPARE(page.made, keysOf(made));
    QCOMPARE(page.list.size(), keysOf(after).size());
    for (qsizetype i = 0; i < page.list.size(); ++i) QCOMPARE(page.list.rows()[size_t(i)], page.row(keysOf(after)[i]));
    for (const QString& key : keysOf(before)) {
      if (keysOf(after).contains(key)) {
        QCOMPARE(page.row(key), first.value(key).data());  // the same widget
        QCOMPARE(page.updates.value(key), 1);
        QVERIFY(page.row(key)->isVisible());
      } else {
        QVERIFY(first.value(key));
        QVERIFY(first.value(key)->isHidden());
      }
    }
    for (const QString& key : keysOf(made)) QVERIFY(page.row(key)->isVisible());
    // The rows of keys that left end once the event loop runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& key : keysOf(before)) QCOMPARE(first.value(key).isNull(), !keysOf(after).contains(key));
  }

  void clearRemovesEveryRowAndStartsAfresh() {
    Page page;
    page.show(keysOf("a b c"));
    QPointer<QWidget> a = page.row(QStringLiteral("a"));
    page.list.clear();
    QVERIFY(page.list.isEmpty());
    QVERIFY(page.shownKeys().isEmpty());
    QVERIFY(page.framed());
    page.made.clear();
    page.show(keysOf("a"));
    QCOMPARE(page.made, keysOf("a"));
    QVERIFY(page.row(QStringLiteral("a")) != a.data());
  }

  void aRowDestroyedFromOutsideIsMadeAgain() {
    Page page;
    page.show(keysOf("a b"));
    delete page.row(QStringLiteral("a"));
    page.made.clear();
    page.show(keysOf("a b"));
    QCOMPARE(page.made, keysOf("a"));
    QCOMPARE(page.shownKeys(), keysOf("a b"));
  }

  // A focused row that stays keeps the focus while rows come and go and
  // move around it; the scroll position stays.
  void focusAndScrollStayWhileRowsMove() {
    Page page;
    QStringList keys;
    for (int i = 0; i < 20; ++i) keys << QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
    page.show(keys);
    QVERIFY(QTest::qWaitForWindowActive(&page.area));
    QTRY_VERIFY(page.area.verticalScrollBar()->maximum() > 500);
    QScrollBar* bar = page.area.verticalScrollBar();
    bar->setValue(400);
    QWidget* focused = page.row(QStringLiteral("k10"));
    page.area.ensureWidgetVisible(focused);
    const int value = bar->value();
    focused->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), focused);

    QStringList next = keys;
    next.move(19, 0);                       // the last moves first
    next.removeAll(QStringLiteral("k15"));  // one below goes
    next.insert(17, QStringLiteral("new"));
    page.show(next);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(bar->value(), value);
  }

  // The focused row goes: the focus is taken off without going on to the
  // next widget, which would scroll the page there.
  void aFocusedRowThatGoesHandsTheFocusToNobody() {
    Page page;
    page.show(keysOf("a b c"));
    QVERIFY(QTest::qWaitForWindowActive(&page.area));
    page.row(QStringLiteral("b"))->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), page.row(QStringLiteral("b")));
    page.show(keysOf("a c"));
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now == nullptr || !page.content->isAncestorOf(now));
  }
};

QTEST_MAIN(KeyedWidgetListTest)
#include "tst_keyedwidgetlist.moc"
