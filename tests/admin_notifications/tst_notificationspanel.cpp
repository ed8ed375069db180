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

cloud::QuerySnapshot twoNotifications() {
  cloud::QuerySnapshot snapshot;
  snapshot.docs.push_back(
      listedDocument(QStringLiteral("notifications"), QStringLiteral("n-2"), R"({"title":"New: Night Run season 2"})"));
  snapshot.docs.push_back(
      listedDocument(QStringLiteral("notifications"), QStringLiteral("n-1"), R"({"link":"https://velmora.app/m/7"})"));
  return snapshot;
}

struct Fixture {
  StudioConsoleState state{true};
  SectionBodyContext context;
  Fixture() {
    context.state = &state;
    context.section = AdminSection::notifications;
    context.refresh = [](const std::function<void()>& change) {
      if (change) change();
    };
  }
};

}  // namespace

void NotificationsPanelTest::initTestCase() { applyStudioTheme(*qApp); }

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

  QTest::keyClicks(panel->textFields()[3]->lineEdit(), QStringLiteral("m7"));
  QCOMPARE(f.state.notificationMediaId.text(), QStringLiteral("m7"));

  std::unique_ptr<QWidget> page(pageAround(built.release(), 1000));
  const QRect link = panel->textFields()[2]->geometry();
  const QRect movie = panel->textFields()[3]->geometry();
  QCOMPARE(link.top(), movie.top());  // one row
  QVERIFY(qAbs(link.width() - movie.width()) <= 1);
  QCOMPARE(panel->publishButton()->width(), panel->textFields()[0]->width());  // across the full width
}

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
  QVERIFY(!reopened.publishButton()->isEnabled());

  f.state.notificationPublishing = false;
  f.state.notifyChanged();
  QCOMPARE(panel->publishButton()->text(), QStringLiteral("Send notification"));
  QVERIFY(panel->publishButton()->isEnabled());
  QVERIFY(!panel->spinner()->isVisible());
}

void NotificationsPanelTest::failedPublishShowsItsTextAndFreesTheButton() {
  // No cloud database in this test: no id can be drawn, the publish fails.
  Fixture f;
  QWidget page;
  auto* bars = new MessageBarHost(&page);
  auto* panel = new NotificationsPanel(f.context, &page);
  f.state.notificationName.setText(QStringLiteral("Night Run"));
  panel->publishButton()->click();
  QTRY_COMPARE(bars->currentText(), QStringLiteral("Save failed. Your form has been kept; please try again."));
  QVERIFY(!f.state.notificationPublishing);
  QVERIFY(panel->publishButton()->isEnabled());
  QCOMPARE(f.state.notificationName.text(), QStringLiteral("Night Run"));
}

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
  list->showFailure();
  QVERIFY(list->showsEmptyText());
}

void NotificationsPanelTest::rendersAtBothWidths_data() {
  QTest::addColumn<int>("width");
  QTest::addRow("1280") << 1280;
  QTest::addRow("900") << 900;
}
void NotificationsPanelTest::rendersAtBothWidths() {
  QFETCH(int, width);
  Fixture f;
  f.state.notificationName.setText(QStringLiteral("Night Run season 2"));
  f.state.notificationImageUrl.setText(QStringLiteral("https://img.example/night-run.jpg"));
  auto* panel = new NotificationsPanel(f.context);
  panel->list()->showSnapshot(twoNotifications());
  std::unique_ptr<QWidget> page(pageAround(panel, width));
  QVERIFY(QFile::exists(saveShot(page.get(), QStringLiteral("notifications-%1").arg(width))));
}

QTEST_MAIN(NotificationsPanelTest)
