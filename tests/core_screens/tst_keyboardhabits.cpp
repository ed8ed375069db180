// The console's keyboard habits: Return presses a focused button, the focus
// shows as a ring on every control, the sign-in screen opens in "Email", and
// Tab follows the order on screen, also past parts built later.

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "adminsigninscreen.h"
#include "colorscheme.h"
#include "focusorder.h"
#include "focusring.h"
#include "keyboardhabits.h"
#include "studioadminapp.h"
#include "studiotheme.h"

using namespace velmora;

class TestKeyboardHabits : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    applyStudioTheme(*qApp);
    // Later steps call install again to reach the installed habits and their ring().
    KeyboardHabits::install(*qApp);
  }

  void returnPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inDialog");
    QTest::addRow("button on a page") << QStringLiteral("push") << false;
    QTest::addRow("icon button on a page") << QStringLiteral("tool") << false;
    QTest::addRow("dialog button that is not the default") << QStringLiteral("push") << true;
  }
  void returnPressesTheFocusedButton() {
    QFETCH(QString, kind);
    QFETCH(bool, inDialog);

    // The dialog case checks that a dialog button which is not the default is pressed by Return
    // while focused, instead of the dialog handling the key.
    std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
    auto* column = new QVBoxLayout(window.get());
    auto* field = new QLineEdit(window.get());
    column->addWidget(field);
    QAbstractButton* button = nullptr;
    if (kind == u"push") {
      auto* push = new QPushButton(QStringLiteral("Save update"), window.get());
      // With autoDefault off, Qt's own default-button handling does not press the button, so any
      // press comes from KeyboardHabits.
      push->setAutoDefault(false);
      button = push;
    } else {
      button = new QToolButton(window.get());
      // A QToolButton takes no Tab focus by default; StrongFocus lets it be focused the way a
      // keyboard user reaches it.
      button->setFocusPolicy(Qt::StrongFocus);
    }
    column->addWidget(button);
    int presses = 0;
    connect(button, &QAbstractButton::clicked, this, [&presses] { ++presses; });
    window->show();
    // Focus set before the window is active might not land, so the test waits first.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    button->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(presses, 1);
    // Enter on the keypad counts the same as Return.
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(presses, 2);
    // A held key presses once.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &repeat);
    QCOMPARE(presses, 2);
    // Return in a field is the field's own (no button pressed).
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(presses, 2);
    // The window is still visible, so Return in the field did not accept or close the dialog.
    QVERIFY(window->isVisible());
  }

  // A ring in a light colour on the focused control's edge, on a dark page
  // as on a filled button.
  void focusShowsAsARing() {
    QWidget page;
    page.setAutoFillBackground(true);
    page.setPalette(studioPalette());
    auto* column = new QVBoxLayout(&page);
    auto* field = new QLineEdit(&page);
    auto* save = new QPushButton(QStringLiteral("Save global setting"), &page);
    auto* status = new QComboBox(&page);
    status->addItem(QStringLiteral("Ongoing"));
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(save), static_cast<QWidget*>(status)})
      column->addWidget(w);
    page.resize(420, 220);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));

    // The ring must be exactly the scheme's onSurface colour, on the dark page and on the filled
    // button alike.
    const QColor ring = QColor::fromRgba(kStudioColorScheme.onSurface);
    for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(save), static_cast<QWidget*>(status)}) {
      control->setFocus(Qt::TabFocusReason);
      QTRY_COMPARE(QApplication::focusWidget(), control);
      // ring() gives the ring currently drawn; its target must move with each focus change.
      FocusRing* shown = KeyboardHabits::install(*qApp).ring();
      QVERIFY(shown);
      QCOMPARE(shown->target(), control);
      QVERIFY(shown->isVisible());
      const QImage painted = page.grab().toImage();
      // Its left edge, half-way down, and the middle of its top edge.
      const QPoint left = control->mapTo(&page, QPoint(1, control->height() / 2));
      // y = 1 is just inside the control's top edge, where the ring is expected.
      const QPoint top = control->mapTo(&page, QPoint(control->width() / 2, 1));
      QCOMPARE(painted.pixelColor(left), ring);
      QCOMPARE(painted.pixelColor(top), ring);
    }
    // No control focused, no ring.
    status->clearFocus();
    // Either no ring exists or it is hidden; QTRY polls until the focus change has been processed.
    QTRY_VERIFY(!KeyboardHabits::install(*qApp).ring() || !KeyboardHabits::install(*qApp).ring()->isVisible());
  }

  void signInOpensInEmail() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QPushButton(QStringLiteral("Sign out"), &window);
    column->addWidget(other);
    auto* screen = new AdminSignInScreen(&window);
    column->addWidget(screen);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* email = screen->findChild<QLineEdit*>(QStringLiteral("admin-email"));
    auto* password = screen->findChild<QLineEdit*>(QStringLiteral("admin-password"));
    // The screen takes focus in Email even though the Sign out button comes before it in the
    // window.
    QTRY_COMPARE(QApplication::focusWidget(), email);
    QTest::keyClicks(email, QStringLiteral("admin@velmora.test"));
    QCOMPARE(email->text(), QStringLiteral("admin@velmora.test"));
    // Tab goes straight from email to password, with nothing focusable in between.
    QTest::keyClick(email, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), password);
  }

  // Layout order, not making order: a part built after the form's buttons
  // still comes before them; a grid goes row by row.
  void tabFollowsTheScreenOrder() {
    StudioAdminApp app(false);
    // The form sits inside StudioAdminApp, so the app's Tab handling applies to it.
    auto* form = new QWidget(&app);
    auto* column = new QVBoxLayout(form);
    auto* title = new QLineEdit(form);
    title->setObjectName(QStringLiteral("title"));
    auto* later = new QWidget(form);
    auto* laterColumn = new QVBoxLayout(later);
    auto* grid = new QGridLayout;
    auto* save = new QPushButton(QStringLiteral("Save"), form);
    save->setObjectName(QStringLiteral("save"));
    auto* b = new QLineEdit(form);
    b->setObjectName(QStringLiteral("b"));
    auto* a = new QLineEdit(form);
    a->setObjectName(QStringLiteral("a"));
    // b is created before a and added to the grid first, at column 1, so neither creation nor
    // insertion order gives a before b; only the grid's row-by-row order does.
    grid->addWidget(b, 0, 1);
    grid->addWidget(a, 0, 0);
    column->addWidget(title);
    column->addWidget(later);
    column->addLayout(grid);
    column->addWidget(save);
    app.layout()->addWidget(form);
    app.resize(900, 600);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    // Built after everything else, shown between the title and the grid.
    auto* episode = new QLineEdit(later);
    episode->setObjectName(QStringLiteral("episode"));
    laterColumn->addWidget(episode);
    episode->show();

    QStringList visited;
    title->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), title);
    // Four Tab presses starting from the title should visit every focusable part after it.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"episode", "a", "b", "save"}));
    // Backtab from save goes back to b, so the screen order holds in both directions.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), b);
  }

  // Hidden and disabled controls, containers and focus proxies.
  void screenOrderSkipsWhatTakesNoTab() {
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    auto* hidden = new QLineEdit(&root);
    auto* disabled = new QPushButton(QStringLiteral("Off"), &root);
    disabled->setEnabled(false);
    auto* scroll = new QScrollArea(&root);
    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    auto* deep = new QLineEdit(inside);
    insideColumn->addWidget(deep);
    scroll->setWidget(inside);
    auto* proxied = new QWidget(&root);
    proxied->setFocusPolicy(Qt::StrongFocus);
    auto* proxy = new QLineEdit(&root);
    proxied->setFocusProxy(proxy);
    for (QWidget* w : {static_cast<QWidget*>(hidden), static_cast<QWidget*>(disabled), static_cast<QWidget*>(scroll),
                       proxied})
      column->addWidget(w);
    column->addWidget(proxy);
    // The line edit is hidden only after being added to the layout, so it is skipped for being
    // hidden, not for being absent.
    hidden->hide();
    root.show();
    // The hidden field, the disabled button and the scroll area itself are skipped, while the
    // field inside the scroll area counts. The proxied widget stands for its proxy, which appears
    // once even though it is also in the layout.
    QCOMPARE(focusOrderOnScreen(&root), (QList<QWidget*>{deep, proxy}));
  }
};

QTEST_MAIN(TestKeyboardHabits)
#include "tst_keyboardhabits.moc"
