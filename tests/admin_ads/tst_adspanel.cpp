// The ads panel offscreen: modes, bound fields, list rows, and pictures of it.

#include "tst_adspanel.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "admin/screens/adspanel.h"
#include "admin/screens/labeledtextfield.h"
#include "admin/screens/listeddocumentlist.h"
#include "admin_ads/adfixtures.h"
#include "admin_ads/panelshots.h"
#include "elidinglabel.h"
#include "imagechooserfield.h"
#include "messagebarhost.h"
#include "studioconsolestate.h"
#include "textfield.h"
#include "studiotheme.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

cloud::DocumentSnapshot listed(const QString& id, const QByteArray& json) {
  return listedDocument(QStringLiteral("ads"), id, json);
}

// Rows come in this order: ad-2 with every field, then ad-1 with only an image link, which shows
// the default title "Ad" and an empty subtitle.
cloud::QuerySnapshot twoAds() {
  cloud::QuerySnapshot snapshot;
  snapshot.docs.push_back(listed(QStringLiteral("ad-2"), R"({"title":"Weekend premiere","subtitle":"Two new series every Friday",)"
                                                         R"("imageUrl":"https://img.example/w.jpg","actionUrl":"https://velmora.app/w"})"));
  snapshot.docs.push_back(listed(QStringLiteral("ad-1"), R"({"imageUrl":"https://img.example/a.jpg"})"));
  return snapshot;
}

// The state is built in admin mode. The context's refresh first applies the change it is given,
// then counts the call, so tests can check how many refreshes an action asked for.
struct Fixture {
  StudioConsoleState state{true};
  int refreshes = 0;
  SectionBodyContext context;
  Fixture() {
    context.state = &state;
    context.section = AdminSection::ads;
    context.refresh = [this](const std::function<void()>& change) {
      if (change) change();
      ++refreshes;
    };
  }
};

// Finds a row's tool button by its tooltip and returns nullptr when none matches; the caller must
// check before clicking.
QToolButton* rowAction(ListedDocumentList* list, int row, const QString& tooltip) {
  for (QToolButton* button : list->rows().at(row)->findChildren<QToolButton*>()) {
    if (button->toolTip() == tooltip) return button;
  }
  return nullptr;
}

QStringList labels(const QList<LabeledTextField*>& fields) {
  QStringList texts;
  for (LabeledTextField* field : fields) texts.append(field->label());
  return texts;
}

}  // namespace

void AdsPanelTest::initTestCase() { applyStudioTheme(*qApp); }

// The panel is built through the section-kind builder, as a page would build it, and starts in
// new-ad mode: "Create ad" and no Cancel button. Fields are bound both ways with the console
// state.
void AdsPanelTest::newAdFormBindsItsFields() {
  Fixture f;
  const SectionBodyBuilder builder = sectionBodyBuilder(SectionBodyKind::ads);
  QVERIFY(builder);
  std::unique_ptr<QWidget> built(builder(f.context));
  auto* panel = qobject_cast<AdsPanel*>(built.get());
  QVERIFY(panel);
  QCOMPARE(panel->heading()->text(), QStringLiteral("Admin ads CRUD"));
  QCOMPARE(panel->saveButton()->text(), QStringLiteral("Create ad"));
  QVERIFY(panel->saveButton()->isEnabled());
  QVERIFY(panel->cancelButton()->isHidden());
  QCOMPARE(labels(panel->textFields()),
           (QStringList{"Ad title", "Ad subtitle", "Ad photo link", "Action URL"}));
  QCOMPARE(panel->imageField()->findChild<QLabel*>(QStringLiteral("imageChooserLabel"))->text(),
           QStringLiteral("Ad image"));

  QTest::keyClicks(panel->textFields()[0]->lineEdit(), QStringLiteral("Sale"));
  QCOMPARE(f.state.adTitle.text(), QStringLiteral("Sale"));
  f.state.adActionUrl.setText(QStringLiteral("https://velmora.app/p"));
  QCOMPARE(panel->textFields()[3]->lineEdit()->text(), QStringLiteral("https://velmora.app/p"));
  // The filled field's label floats and the still-empty subtitle's label does not.
  QVERIFY(panel->textFields()[3]->labelFloats());
  QVERIFY(!panel->textFields()[1]->labelFloats());
  f.state.adImageBase64.setText(QStringLiteral("abc"));
  // Any non-empty image text, here "abc", puts the image field in the "Image ready" state.
  QCOMPARE(panel->imageField()->statusText(), QStringLiteral("Image ready"));
}

void AdsPanelTest::editFromTheListThenCancel() {
  Fixture f;
  AdsPanel panel(f.context);
  panel.list()->showSnapshot(twoAds());
  QToolButton* edit = rowAction(panel.list(), 0, QStringLiteral("Edit"));
  QVERIFY(edit);
  edit->click();
  // Edit on row 0 opens ad-2, the first listed ad, and asks for exactly one refresh.
  QCOMPARE(f.state.editedAdId, std::optional<QString>(QStringLiteral("ad-2")));
  QCOMPARE(f.refreshes, 1);
  QCOMPARE(panel.heading()->text(), QStringLiteral("Edit admin ad"));
  QCOMPARE(panel.saveButton()->text(), QStringLiteral("Update ad"));
  QVERIFY(!panel.cancelButton()->isHidden());
  QCOMPARE(panel.cancelButton()->text(), QStringLiteral("Cancel"));
  QCOMPARE(panel.textFields()[0]->lineEdit()->text(), QStringLiteral("Weekend premiere"));
  QCOMPARE(panel.textFields()[2]->lineEdit()->text(), QStringLiteral("https://img.example/w.jpg"));

  // A page opened later shows the same mode and texts (they live in the state).
  AdsPanel reopened(f.context);
  QCOMPARE(reopened.saveButton()->text(), QStringLiteral("Update ad"));
  QCOMPARE(reopened.textFields()[1]->lineEdit()->text(), QStringLiteral("Two new series every Friday"));

  // Cancel clears the edited id and the texts in the shared state. The second panel, bound to the
  // same state, empties with it.
  panel.cancelButton()->click();
  QCOMPARE(f.refreshes, 2);
  QVERIFY(!f.state.editedAdId);
  QCOMPARE(panel.heading()->text(), QStringLiteral("Admin ads CRUD"));
  QVERIFY(panel.cancelButton()->isHidden());
  QCOMPARE(reopened.textFields()[0]->lineEdit()->text(), QString());
}

// Fields filled from code (Edit on a listed ad, or a page opened on a filled
// form) carry their labels on the top border, clear of the text.
void AdsPanelTest::filledFieldsShowTheirLabelsOnTheBorder_data() {
  QTest::addColumn<bool>("openedFilled");
  QTest::addRow("Edit on the shown page") << false;
  QTest::addRow("page opened on a filled form") << true;
}

// A filled field given its size before it is first shown (as a layout does
// for a panel built on a filled form) and a field whose line edit is filled
// directly: the label follows where the line edit ends up and its text.
void AdsPanelTest::filledFieldFollowsItsLineEdit() {
  // The fields keep no focus here: the focus lifts a label by itself.
  QWidget window;
  // The button is placed below both fields and takes the focus, so neither field's label is lifted
  // by focus.
  auto* focused = new QPushButton(QStringLiteral("Update ad"), &window);
  focused->move(0, 160);
  TextField title(QStringLiteral("Weekend premiere"));
  auto* sized = new LabeledTextField(&title, QStringLiteral("Ad title"), &window);
  // This field gets its size before the window is first shown. The other one has its line edit
  // filled only after the window is shown.
  sized->setGeometry(0, 0, 420, 64);
  TextField empty;
  auto* direct = new LabeledTextField(&empty, QStringLiteral("Action URL"), &window);
  direct->setGeometry(0, 80, 420, 64);
  window.resize(440, 220);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  focused->setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), focused);
  direct->lineEdit()->setText(QStringLiteral("https://velmora.app/w"));
  for (LabeledTextField* field : {sized, direct}) {
    const auto* label = field->findChild<QLabel*>(QStringLiteral("labeledTextFieldLabel"));
    const QRect edit = field->lineEdit()->geometry();
    // The floating label's vertical centre must lie within 2 pixels of the line edit's top border,
    // in a 12-pixel font.
    QVERIFY2(qAbs(label->geometry().center().y() - edit.top()) <= 2,
             qPrintable(QStringLiteral("%1: label centre at %2, border at %3")
                            .arg(field->label())
                            .arg(label->geometry().center().y())
                            .arg(edit.top())));
    QCOMPARE(label->font().pixelSize(), 12);
  }
}

void AdsPanelTest::filledFieldsShowTheirLabelsOnTheBorder() {
  QFETCH(bool, openedFilled);
  Fixture f;
  // In the reopened row, a first panel's Edit fills the state before the measured panel is built.
  // In the other row, Edit runs on the page already shown.
  if (openedFilled) {
    AdsPanel first(f.context);
    first.list()->showSnapshot(twoAds());
    rowAction(first.list(), 0, QStringLiteral("Edit"))->click();
  }
  auto* panel = new AdsPanel(f.context);
  // pageAround takes over the panel, so deleting the page through unique_ptr also deletes the
  // panel.
  std::unique_ptr<QWidget> page(pageAround(panel, 900));
  QVERIFY(QTest::qWaitForWindowExposed(page.get()));
  if (!openedFilled) {
    panel->list()->showSnapshot(twoAds());
    rowAction(panel->list(), 0, QStringLiteral("Edit"))->click();
  }
  QCoreApplication::processEvents();
  saveShot(page.get(), openedFilled ? QStringLiteral("ads-reopened-filled") : QStringLiteral("ads-edit-filled"));

  for (LabeledTextField* field : panel->textFields()) {
    QVERIFY(!field->lineEdit()->text().isEmpty());
    QVERIFY(field->labelFloats());
    const auto* label = field->findChild<QLabel*>(QStringLiteral("labeledTextFieldLabel"));
    const QRect edit = field->lineEdit()->geometry();
    const QRect placed = label->geometry();
    QVERIFY(label->isVisible());
    QVERIFY2(qAbs(placed.center().y() - edit.top()) <= 2,
             qPrintable(QStringLiteral("%1: label centre at %2, border at %3")
                            .arg(field->label())
                            .arg(placed.center().y())
                            .arg(edit.top())));
    // The label must sit fully inside the field, not clipped above its top edge.
    QVERIFY(placed.top() >= 0);
    // Clear of the text, which starts below the 12-pixel padding.
    QVERIFY(placed.bottom() < edit.top() + 12);
  }
}

void AdsPanelTest::listShowsRowsOrTheEmptyText() {
  Fixture f;
  AdsPanel panel(f.context);
  ListedDocumentList* list = panel.list();
  // Before any snapshot arrives, the list shows its empty text instead of rows.
  QVERIFY(list->showsEmptyText());  // no snapshot yet
  QCOMPARE(list->findChild<QLabel*>(QStringLiteral("listedDocumentEmpty"))->text(), QStringLiteral("No admin ads yet."));
  list->showSnapshot(twoAds());
  QVERIFY(!list->showsEmptyText());
  QCOMPARE(list->rowCount(), 2);
  QStringList titles;
  QStringList subtitles;
  for (QWidget* row : list->rows()) {
    titles.append(row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentTitle"))->text());
    subtitles.append(row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentSubtitle"))->text());
  }
  QCOMPARE(titles, (QStringList{"Weekend premiere", "Ad"}));
  QCOMPARE(subtitles, (QStringList{"Two new series every Friday", ""}));
  QVERIFY(rowAction(list, 1, QStringLiteral("Delete")));
  // A failed query removes the rows and shows the empty text. An empty snapshot after rows does
  // the same.
  list->showFailure();
  QVERIFY(list->showsEmptyText());
  QCOMPARE(list->rowCount(), 0);
  list->showSnapshot(twoAds());
  list->showSnapshot({});
  QVERIFY(list->showsEmptyText());
}

void AdsPanelTest::failedSaveShowsItsTextOnThePage() {
  // No cloud database in this test: the save of a new ad fails before any write.
  Fixture f;
  // The message bar host is a child of the same page, so the panel's failure message lands there.
  // QTRY waits because the save finishes asynchronously.
  QWidget page;
  auto* bars = new MessageBarHost(&page);
  auto* panel = new AdsPanel(f.context, &page);
  f.state.adTitle.setText(QStringLiteral("Holiday offer"));
  panel->saveButton()->click();
  QTRY_COMPARE(bars->currentText(), QStringLiteral("Save failed. Your form has been kept; please try again."));
  // Two refreshes happen, the typed title is kept, and the panel stays in create mode.
  QCOMPARE(f.refreshes, 2);
  QCOMPARE(f.state.adTitle.text(), QStringLiteral("Holiday offer"));
  QCOMPARE(panel->saveButton()->text(), QStringLiteral("Create ad"));
}

void AdsPanelTest::rendersAtBothWidths_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("editing");
  QTest::addRow("1280 new") << 1280 << false;
  QTest::addRow("900 editing") << 900 << true;
}
void AdsPanelTest::rendersAtBothWidths() {
  QFETCH(int, width);
  QFETCH(bool, editing);
  Fixture f;
  auto* panel = new AdsPanel(f.context);
  panel->list()->showSnapshot(twoAds());
  if (editing) {
    rowAction(panel->list(), 0, QStringLiteral("Edit"))->click();
    // Text that is not an image is set, so the picture shows the image field's state for such
    // input at 900 pixels.
    f.state.adImageBase64.setText(QStringLiteral("not an image"));
  } else {
    f.state.adTitle.setText(QStringLiteral("Holiday offer"));
  }
  std::unique_ptr<QWidget> page(pageAround(panel, width));
  // The page adds 20-pixel margins on each side, so the panel can be at most the width minus 40.
  QVERIFY(panel->width() <= width - 40);
  QVERIFY(panel->saveButton()->width() > panel->width() / 2);  // takes the row's free width
  const QString path = saveShot(page.get(), QStringLiteral("ads-%1-%2").arg(width).arg(editing ? "edit" : "new"));
  QVERIFY(QFile::exists(path));
}

QTEST_MAIN(AdsPanelTest)
