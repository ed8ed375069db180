// The notifications panel offscreen: fields, the publish button's two
// states, list rows, and pictures of it.

#include "tst_notificationspanel.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "admin/screens/labeledtextfield.h"
#include "admin/screens/listeddocumentlist.h"
#include "admin/screens/notificationspanel.h"
#include "admin_ads/adfixtures.h"
#include "admin_ads/panelshots.h"
#include "elidinglabel.h"
#include "messagebarhost.h"
#include "progressspinner.h"
#include "studioconsolestate.h"
#include "studiotheme.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds a snapshot of two notification documents, n-2 first: n-2 has a title and n-1 only a link,
// so the second row must fall back to the default title.
cloud::QuerySnapshot twoNotifications() {
  cloud::QuerySnapshot snapshot;
  snapshot.docs.push_back(
      listedDocument(QStringLiteral("notifications"), QStringLiteral("n-2"), R"({"title":"New: Night Run season 2"})"));
  snapshot.docs.push_back(
      listedDocument(QStringLiteral("notifications"), QStringLiteral("n-1"), R"({"link":"https://velmora.app/m/7"})"));
  return snapshot;
}

// Gives each test its own console state and a section context that points at it, with the section
// set to notifications.
struct Fixture {
  StudioConsoleState state{true};
  SectionBodyContext context;
  Fixture() {
    context.state = &state;
    context.section = AdminSection::notifications;
    // refresh runs the change at once instead of scheduling it, so a panel's state edits take
    // effect synchronously inside the test; a null change is skipped.
    context.refresh = [](const std::function<void()>& change) {
      if (change) change();
    };
  }
};

}  // namespace

// Applies the studio theme to the application once before any test, so widgets and saved pictures
// are drawn with it.
void NotificationsPanelTest::initTestCase() { applyStudioTheme(*qApp); }

// Builds the panel through the section builder, then checks the heading, the four field labels in
// order, and the idle button with its text, icon and enabled state.
void NotificationsPanelTest::formAndButtonWhileIdle() {
  Fixture f;
  const SectionBodyBuilder builder = sectionBodyBuilder(SectionBodyKind::notifications);
  QVERIFY(builder);
  std::unique_ptr<QWidget> built(builder(f.context));
  auto* panel = qobject_cast<NotificationsPanel*>(built.get());
  QVERIFY(panel);
  QCOMPARE(panel->heading()->text(), QStringLiteral("Send notification"));
  QStringList labels;
  for (LabeledTextField* field : panel->textFields()) labels.append(field->label());
  QCOMPARE(labels, (QStringList{"Movie / announcement name", "Poster / photo URL", "Open link", "Movie ID"}));
  QCOMPARE(panel->publishButton()->text(), QStringLiteral("Send notification"));
  QVERIFY(panel->publishButton()->isEnabled());
  QVERIFY(!panel->publishButton()->icon().isNull());

  // Typing into the fourth field (Movie ID) must land in the shared console state, so the field
  // edits the state's text rather than a copy of its own.
  QTest::keyClicks(panel->textFields()[3]->lineEdit(), QStringLiteral("m7"));
  QCOMPARE(f.state.notificationMediaId.text(), QStringLiteral("m7"));

  // built releases the panel before it is placed in a page 1000 wide, because the geometry checked
  // below only exists once the panel is laid out in that page.
  std::unique_ptr<QWidget> page(pageAround(built.release(), 1000));
  const QRect link = panel->textFields()[2]->geometry();
  const QRect movie = panel->textFields()[3]->geometry();
  // Open link and Movie ID share one row at equal width, allowing 1 px for rounding, while the
  // button spans the same width as the first field.
  QCOMPARE(link.top(), movie.top());  // one row
  QVERIFY(qAbs(link.width() - movie.width()) <= 1);
  QCOMPARE(panel->publishButton()->width(), panel->textFields()[0]->width());  // across the full width
}

// Setting notificationPublishing and calling notifyChanged must switch the button to its busy
// state: ellipsis text, disabled, no icon and the spinner shown; a picture of that state is saved.
void NotificationsPanelTest::publishingDisablesAndRelabelsTheButton() {
  Fixture f;
  auto* panel = new NotificationsPanel(f.context);
  std::unique_ptr<QWidget> page(pageAround(panel, 900));
  f.state.notificationPublishing = true;
  f.state.notifyChanged();
  QCOMPARE(panel->publishButton()->text(), QStringLiteral("Publishing\u2026"));
  QVERIFY(!panel->publishButton()->isEnabled());
  QVERIFY(panel->publishButton()->icon().isNull());
  QVERIFY(panel->spinner()->isVisible());
  saveShot(page.get(), QStringLiteral("notifications-900-publishing"));

  // A page opened while the publish runs shows it too.
  NotificationsPanel reopened(f.context);
  // A second panel built while the flag is set starts disabled, so the panel reads the flag when
  // it is constructed and not only when it changes.
  QVERIFY(!reopened.publishButton()->isEnabled());

  // Clearing the flag restores the idle text, enables the button again and hides the spinner.
  f.state.notificationPublishing = false;
  f.state.notifyChanged();
  QCOMPARE(panel->publishButton()->text(), QStringLiteral("Send notification"));
  QVERIFY(panel->publishButton()->isEnabled());
  QVERIFY(!panel->spinner()->isVisible());
}

void NotificationsPanelTest::failedPublishShowsItsTextAndFreesTheButton() {
  // No cloud database in this test: no id can be drawn, the publish fails.
  Fixture f;
  // The message bar host shares the page with the panel, and the failure text is expected to
  // appear there.
  QWidget page;
  auto* bars = new MessageBarHost(&page);
  auto* panel = new NotificationsPanel(f.context, &page);
  f.state.notificationName.setText(QStringLiteral("Night Run"));
  panel->publishButton()->click();
  // QTRY_COMPARE polls because the publish finishes asynchronously; afterwards the flag is
  // cleared, the button is enabled again and the typed name is kept for a retry.
  QTRY_COMPARE(bars->currentText(), QStringLiteral("Save failed. Your form has been kept; please try again."));
  QVERIFY(!f.state.notificationPublishing);
  QVERIFY(panel->publishButton()->isEnabled());
  QCOMPARE(f.state.notificationName.text(), QStringLiteral("Night Run"));
}

// Before any snapshot the list shows its empty text; after the snapshot each row has a title, no
// subtitle and one Delete action, and the untitled n-1 shows Velmora.
void NotificationsPanelTest::listRowsFallBackToVelmora() {
  Fixture f;
  NotificationsPanel panel(f.context);
  ListedDocumentList* list = panel.list();
  QVERIFY(list->showsEmptyText());
  QCOMPARE(list->findChild<QLabel*>(QStringLiteral("listedDocumentEmpty"))->text(),
           QStringLiteral("No notifications sent yet."));
  list->showSnapshot(twoNotifications());
  QStringList titles;
  for (QWidget* row : list->rows()) {
    titles.append(row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentTitle"))->text());
    QVERIFY(!row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentSubtitle")));
    const auto actions = row->findChildren<QToolButton*>();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.front()->toolTip(), QStringLiteral("Delete"));
  }
  QCOMPARE(titles, (QStringList{"New: Night Run season 2", "Velmora"}));
  // showFailure drops the rows and returns the list to its empty text.
  list->showFailure();
  QVERIFY(list->showsEmptyText());
}

// A new snapshot keeps the row of every document that stays (the same
// widget, retitled when its title changed, its focused button still
// focused), puts a new document's row at its place and removes the row of a
// deleted one; a row's action acts on the latest snapshot's document.
void NotificationsPanelTest::listRowsFollowSnapshotsInPlace() {
  QStringList deleted;
  ListedDocumentList::RowSpec spec;
  spec.glyph = QStringLiteral("notifications");
  // The title reads the document's title field and falls back to Velmora when it is absent,
  // matching the fallback the panel's rows show.
  spec.title = [](const cloud::DocumentSnapshot& document) {
    return QString::fromStdString(document.data.value("title", std::string("Velmora")));
  };
  // The single delete action records the document id and its data dumped as JSON, so the test can
  // tell which snapshot's copy the button acted on.
  spec.actions = {{QStringLiteral("delete"), QStringLiteral("Delete"), [&](const cloud::DocumentSnapshot& document) {
                     deleted << document.id + QLatin1Char(' ') + QString::fromStdString(document.data.dump());
                   }}};
  ListedDocumentList list(cloud::Query(QStringLiteral("notifications")), QStringLiteral("No notifications sent yet."),
                          spec);
  // The list is shown and awaited as the active window, because the focus checks below need a
  // window that really holds focus.
  list.resize(600, 400);
  list.show();
  QVERIFY(QTest::qWaitForWindowActive(&list));
  // snapshotOf builds a snapshot from id and JSON pairs, keeping the order given.
  const auto snapshotOf = [](std::initializer_list<std::pair<const char*, const char*>> documents) {
    cloud::QuerySnapshot snapshot;
    for (const auto& [id, json] : documents) {
      snapshot.docs.push_back(listedDocument(QStringLiteral("notifications"), QString::fromLatin1(id), json));
    }
    return snapshot;
  };
  const auto titles = [&] {
    QStringList shown;
    for (QWidget* row : list.rows()) shown << row->findChild<ElidingLabel*>(QStringLiteral("listedDocumentTitle"))->text();
    return shown;
  };
  list.showSnapshot(snapshotOf({{"n-3", R"({"title":"Three"})"}, {"n-2", R"({"title":"Two"})"}, {"n-1", R"({"title":"One"})"}}));
  QCOMPARE(titles(), (QStringList{"Three", "Two", "One"}));
  // Guarded pointers to the first rows show whether a row widget is reused and whether a dropped
  // one is deleted.
  QList<QPointer<QWidget>> first;
  for (QWidget* row : list.rows()) first << row;
  // first[2] is the row of n-1, which the next snapshot leaves out.
  const QPointer<QWidget> gone = first[2];
  // Focus goes to n-2's button so the test can check that it survives the update.
  QToolButton* focused = first[1]->findChild<QToolButton*>();
  focused->setFocus(Qt::MouseFocusReason);
  QCOMPARE(QApplication::focusWidget(), focused);

  // n-4 is new at the top, n-3 is retitled, n-2 is unchanged and n-1 is gone, so rows[1] must be
  // the old n-3 widget (first[0]) and rows[2] the old n-2 widget (first[1]).
  list.showSnapshot(snapshotOf({{"n-4", R"({"title":"Four"})"}, {"n-3", R"({"title":"Three, again"})"}, {"n-2", R"({"title":"Two"})"}}));
  QCOMPARE(titles(), (QStringList{"Four", "Three, again", "Two"}));
  QCOMPARE(list.rows()[1], first[0].data());
  QCOMPARE(list.rows()[2], first[1].data());
  QCOMPARE(list.rows()[2]->property("documentId").toString(), QStringLiteral("n-2"));
  QCOMPARE(QApplication::focusWidget(), focused);
  // The dropped row is deleted later, so its pointer becomes null only after the posted
  // DeferredDelete events have run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(gone.isNull());

  // Clicking the reused n-3 row's action must pass the latest data, "Three, again", not the data
  // the row was first built with.
  list.rows()[1]->findChild<QToolButton*>()->click();
  QCOMPARE(deleted, QStringList{R"(n-3 {"title":"Three, again"})"});
}

// One row per page width, so the panel is pictured at both 1280 and 900.
void NotificationsPanelTest::rendersAtBothWidths_data() {
  QTest::addColumn<int>("width");
  QTest::addRow("1280") << 1280;
  QTest::addRow("900") << 900;
}
void NotificationsPanelTest::rendersAtBothWidths() {
  QFETCH(int, width);
  Fixture f;
  // A filled name and image URL, plus two list rows, give the picture real content; the test
  // passes when the picture file exists.
  f.state.notificationName.setText(QStringLiteral("Night Run season 2"));
  f.state.notificationImageUrl.setText(QStringLiteral("https://img.example/night-run.jpg"));
  auto* panel = new NotificationsPanel(f.context);
  panel->list()->showSnapshot(twoNotifications());
  std::unique_ptr<QWidget> page(pageAround(panel, width));
  QVERIFY(QFile::exists(saveShot(page.get(), QStringLiteral("notifications-%1").arg(width))));
}

QTEST_MAIN(NotificationsPanelTest)
