// Where the keyboard focus goes on a section page, driven with real key and
// mouse events through the console's window: a page opens on its first field
// or control (also when its body shows its controls later), a button that
// turns disabled or hidden while busy keeps the focus and Return does not
// close the page meanwhile, Tab goes on from that button, and a closed page
// hands the focus to the tile that opened it.

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "adminsection.h"
#include "cloudservices.h"
#include "focusring.h"
#include "keyboardhabits.h"
#include "screenstestkit.h"
#include "sectionbodies.h"
#include "sectionnavigator.h"
#include "sectionpage.h"
#include "sectiontile.h"
#include "settings.h"
#include "studioadminapp.h"
#include "studioconsole.h"
#include "studiotheme.h"

using namespace velmora;

namespace {

const QString kOwner = QStringLiteral("owner@velmora.test");

// A section body whose form shows once its data "arrives" (showForm): a
// field, a busy button, a second field and a button that hides itself
// while its list reloads.
class LateForm final : public QWidget {
public:
  explicit LateForm(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    m_loading = new QLabel(QStringLiteral("Loading..."), this);
    column->addWidget(m_loading);
    m_form = new QWidget(this);
    auto* fields = new QVBoxLayout(m_form);
    // A long form: the page scrolls to reach its buttons.
    auto* intro = new QLabel(QStringLiteral("Global Telethon settings"), m_form);
    intro->setFixedHeight(900);
    fields->addWidget(intro);
    first = new QLineEdit(m_form);
    first->setObjectName(QStringLiteral("first"));
    busy = new QPushButton(QStringLiteral("Test server connection"), m_form);
    second = new QLineEdit(m_form);
    second->setObjectName(QStringLiteral("second"));
    more = new QPushButton(QStringLiteral("Load more results"), m_form);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(busy), static_cast<QWidget*>(second),
                       static_cast<QWidget*>(more)})
      fields->addWidget(w);
    column->addWidget(m_form);
    m_form->hide();
    // As the panels do: busy means disabled, reloading means hidden.
    connect(busy, &QPushButton::clicked, this, [this] {
      ++presses;
      busy->setEnabled(false);
    });
    connect(more, &QPushButton::clicked, this, [this] {
      ++presses;
      more->hide();
    });
  }

  void showForm() {
    m_loading->hide();
    m_form->show();
  }

  QLineEdit* first = nullptr;
  QPushButton* busy = nullptr;
  QLineEdit* second = nullptr;
  QPushButton* more = nullptr;
  int presses = 0;

private:
  QLabel* m_loading = nullptr;
  QWidget* m_form = nullptr;
};

const SectionBodyKind kAllKinds[] = {SectionBodyKind::mediaEditor, SectionBodyKind::mediaLibrary,
                                     SectionBodyKind::moderators,  SectionBodyKind::genres,
                                     SectionBodyKind::ads,         SectionBodyKind::notifications,
                                     SectionBodyKind::updates,     SectionBodyKind::users,
                                     SectionBodyKind::settings};

// A console of a signed-in owner account whose every section body is a LateForm.
struct FocusConsole {
  FocusConsole() : identity(testkit::user(QStringLiteral("owner-uid"), kOwner)) {
    for (SectionBodyKind kind : kAllKinds) {
      registerSectionBody(kind, [this, kind](const SectionBodyContext& c) -> QWidget* {
        // Media pages hold the editor and the library: the editor comes first.
        auto* form = new LateForm(c.context);
        if (kind != SectionBodyKind::mediaLibrary) this->form = form;
        return form;
      });
    }
    setCloudServices(&identity, nullptr);
    app = std::make_unique<StudioAdminApp>(true);
    app->resize(1280, 800);
    app->show();
  }
  ~FocusConsole() {
    app.reset();
    setCloudServices(nullptr, nullptr);
    for (SectionBodyKind kind : kAllKinds) registerSectionBody(kind, {});
  }

  StudioConsole* console() const { return app->console(); }
  SectionTile* tile(AdminSection section) const {
    SectionNavigator* navigator = console()->navigator();
    if (!navigator) return nullptr;
    for (SectionTile* t : navigator->tiles()) {
      if (t->section() == section) return t;
    }
    return nullptr;
  }
  // A real key through the window, to whatever has the focus.
  void press(Qt::Key key) const { QTest::keyClick(app->windowHandle(), key); }
  QWidget* focused() const { return QApplication::focusWidget(); }
  // The control the focus ring is on, or null.
  QWidget* ringed() const {
    FocusRing* ring = KeyboardHabits::install(*qApp).ring();
    return ring && ring->isVisible() ? ring->target() : nullptr;
  }

  testkit::StubIdentity identity;
  std::unique_ptr<StudioAdminApp> app;
  QPointer<LateForm> form;
};

}  // namespace

class TestSectionFocus : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    applyStudioTheme(*qApp);
    Settings s = settings();
    s.ownerAccountEmail = kOwner;
    overrideSettings(s);
  }

  // Every section: Return on its tile's "More" opens the page; the focus
  // rests off the back arrow until the body shows its controls, then sits in
  // the first field. Back hands the focus to the same "More", so that the
  // next Return opens the page again rather than signing out.
  void pageOpensOnItsFirstControl_data() {
    QTest::addColumn<int>("section");
    for (AdminSection section : allAdminSections()) {
      QTest::addRow("%s", qPrintable(adminSectionInfo(section).title)) << static_cast<int>(section);
    }
  }
  void pageOpensOnItsFirstControl() {
    QFETCH(int, section);
    const auto which = static_cast<AdminSection>(section);
    FocusConsole console;
    QVERIFY(QTest::qWaitForWindowActive(console.app.get()));
    QTRY_VERIFY(console.tile(which));
    QPushButton* more = console.tile(which)->moreButton();
    more->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(console.focused(), more);

    console.press(Qt::Key_Return);
    SectionPage* page = console.console()->currentPage();
    QVERIFY(page);
    QVERIFY(page->section() == which);
    QTRY_VERIFY(console.form);
    // The body's data has not come yet: no control has the focus, the back
    // arrow least of all, and Return does nothing.
    QVERIFY(console.focused() != page->backButton());
    QVERIFY(!console.ringed());
    console.press(Qt::Key_Return);
    QCOMPARE(console.console()->currentPage(), page);

    console.form->showForm();
    QTRY_COMPARE(console.focused(), console.form->first);
    QCOMPARE(console.ringed(), console.form->first);
    QTest::keyClicks(console.focused(), QStringLiteral("typed"));
    QCOMPARE(console.form->first->text(), QStringLiteral("typed"));

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QVERIFY(!console.console()->currentPage());
    QTRY_COMPARE(console.focused(), static_cast<QWidget*>(console.tile(which)->moreButton()));
    console.press(Qt::Key_Return);
    QVERIFY(console.console()->currentPage());
    QVERIFY(console.console()->currentPage()->section() == which);
  }

  // A button that turns disabled ("Test server connection" while it checks)
  // or hidden ("Load more results" while the list reloads) keeps the focus:
  // Return meanwhile neither closes the page nor presses anything, and the
  // button has the focus again once it is back. Tab meanwhile goes on from
  // the button, and then the focus stays where Tab put it.
  void busyButtonKeepsTheFocus_data() {
    QTest::addColumn<bool>("hides");
    QTest::addColumn<bool>("tabMeanwhile");
    QTest::addRow("disabled while busy") << false << false;
    QTest::addRow("hidden while its list reloads") << true << false;
    QTest::addRow("disabled, Tab while busy") << false << true;
    QTest::addRow("hidden, Tab while reloading") << true << true;
  }
  void busyButtonKeepsTheFocus() {
    QFETCH(bool, hides);
    QFETCH(bool, tabMeanwhile);
    FocusConsole console;
    QVERIFY(QTest::qWaitForWindowActive(console.app.get()));
    QTRY_VERIFY(console.tile(AdminSection::settings));
    QTest::mouseClick(console.tile(AdminSection::settings)->moreButton(), Qt::LeftButton);
    SectionPage* page = console.console()->currentPage();
    QVERIFY(page);
    QTRY_VERIFY(console.form);
    LateForm* form = console.form;
    form->showForm();
    QTRY_COMPARE(console.focused(), form->first);
    QTest::keyClicks(form->first, QStringLiteral("http://ingest.velmora.test"));

    QPushButton* button = hides ? form->more : form->busy;
    // To the button with Tab, as staff go (past the busy one for "more").
    console.press(Qt::Key_Tab);
    if (hides) {
      console.press(Qt::Key_Tab);
      console.press(Qt::Key_Tab);
    }
    QCOMPARE(console.focused(), static_cast<QWidget*>(button));
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
    const int scrolled = scroll->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    console.press(Qt::Key_Return);
    QCOMPARE(form->presses, 1);
    // Nothing moves under the pointer.
    QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
    QVERIFY(hides ? button->isHidden() : !button->isEnabled());
    QVERIFY(console.focused() != page->backButton());
    QVERIFY(!console.ringed());
    console.press(Qt::Key_Return);
    console.press(Qt::Key_Space);
    QCOMPARE(console.console()->currentPage(), page);
    QCOMPARE(form->first->text(), QStringLiteral("http://ingest.velmora.test"));
    QCOMPARE(form->presses, 1);

    if (tabMeanwhile) {
      console.press(Qt::Key_Tab);
      // "Load more results" is the page's last control: Tab wraps round to
      // the page's first, as from the button itself.
      QWidget* after = hides ? page->backButton() : static_cast<QWidget*>(form->second);
      QCOMPARE(console.focused(), after);
      if (hides) button->show();
      else button->setEnabled(true);
      QCoreApplication::processEvents();
      QCOMPARE(console.focused(), after);
      return;
    }
    if (hides) button->show();
    else button->setEnabled(true);
    QTRY_COMPARE(console.focused(), static_cast<QWidget*>(button));
    QCOMPARE(console.ringed(), static_cast<QWidget*>(button));
    console.press(Qt::Key_Return);
    QCOMPARE(form->presses, 2);
    QVERIFY(testkit::renderToPng(console.app.get(), QSize(1280, 800),
                                 QStringLiteral("section-focus-%1.png").arg(hides ? "hidden" : "busy")));
  }

  // A dialog's busy button ("Saving...") keeps the focus too: Qt would hand
  // it to "Cancel", and Return would cancel.
  void busyDialogButtonKeepsTheFocus() {
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QDialog dialog(&window);
    auto* column = new QVBoxLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(save), static_cast<QWidget*>(cancel)})
      column->addWidget(w);
    connect(save, &QPushButton::clicked, &dialog, [save] { save->setEnabled(false); });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    save->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), save);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(!save->isEnabled());
    QVERIFY(QApplication::focusWidget() != cancel);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    save->setEnabled(true);
    QTRY_COMPARE(QApplication::focusWidget(), save);
  }
};

QTEST_MAIN(TestSectionFocus)
#include "tst_sectionfocus.moc"
