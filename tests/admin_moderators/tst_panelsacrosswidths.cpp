/*
 * Builds an administrator's section page the way the console does, with a StaffSessionScope around
 * a SectionBodyHost inside a SectionPage. It then resizes the page across the wide arrangement to
 * check that its panels survive. The scripted server answers every studio request with an empty
 * statistics reply by default, and each test feeds its own FakeDocumentDatabase by hand.
 * OpenPage::snapTo waits until the host's current switch shows the arrangement that the new width
 * calls for. After that the tests check the same panel object, a single build, an unchanged
 * listener count and the text typed before.
 */
#include "tst_panelsacrosswidths.h"

#include <memory>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include "admin/screens/moderatorcreateddialog.h"
#include "admin/screens/moderatorspanel.h"
#include "admin/screens/moderatoruploadspanel.h"
#include "admin/screens/userappupdatepanel.h"
#include "admin/screens/userappupdateswitchrow.h"
#include "cloudservices.h"
#include "consolesectionswitch.h"
#include "core_screens/screenstestkit.h"
#include "fakedocumentdatabase.h"
#include "sectionbodyhost.h"
#include "sectionpage.h"
#include "sectionpagerecord.h"
#include "staffsessionscope.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// One open section page of an administrator, 1280 wide at first.
struct OpenPage {
  // state is declared before record, so it is already built when the record is made with its
  // address; the scope receives the host as its child before the page is created around the scope.
  explicit OpenPage(AdminSection section) : record(std::make_shared<SectionPageRecord>(&state)) {
    scope = new StaffSessionScope(AdminStaffRole::administrator, testkit::user(QStringLiteral("admin-1")));
    host = new SectionBodyHost(&state, section, SectionPageRecord::bind(record), scope);
    scope->setChild(host);
    page = std::make_unique<SectionPage>(section, scope);
    page->resize(1280, 900);
    page->show();
  }
  template <typename Panel>
  Panel* panel() const {
    // Searches under the host's current switch and returns null until that switch exists, which is
    // why tests wrap the first lookup in QTRY_VERIFY.
    return host->currentSwitch() ? host->currentSwitch()->findChild<Panel*>() : nullptr;
  }
  // Resizes the page and waits until the body has followed the width.
  bool snapTo(int width) {
    page->resize(width, 900);
    // Wide when the width less 20 on each side reaches 920: 1280 - 40 = 1240 is wide, while 900 -
    // 40 = 860 is not.
    const bool wide = width - 2 * 20 >= 920;
    // qWaitFor returns false on timeout, so a body that never follows the width fails the caller's
    // QVERIFY.
    return QTest::qWaitFor([&] { return host->currentSwitch() && host->currentSwitch()->wide() == wide; });
  }

  StudioConsoleState state{true};
  std::shared_ptr<SectionPageRecord> record;
  StaffSessionScope* scope = nullptr;
  SectionBodyHost* host = nullptr;
  std::unique_ptr<SectionPage> page;
};

// Stored user-app update settings, switched off, with one web download link; delivered as the
// document the panel loads.
cloud::DocumentSnapshot storedUpdate() {
  return documentOf(QStringLiteral("app_settings"), QStringLiteral("user_app_update"),
                    R"({"enabled":false,"required":false,"version":"2.4.0","buildNumber":240,)"
                    R"("platforms":{"web":{"downloadUrl":"https://web.velmora.test/stored"}}})");
}

}  // namespace

void PanelsAcrossWidthsTest::initTestCase() {
  applyStudioTheme(*qApp);
  velmora::testing::useStudioAt(m_server.baseUrl());
}

void PanelsAcrossWidthsTest::init() {
  m_server.reset();
  // Any request without its own reply gets an empty statistics answer, so panels that fetch totals
  // when built do not fail.
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"total":0,"moderators":{}})"));
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("a@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

void PanelsAcrossWidthsTest::cleanupTestCase() { setCloudServices(nullptr, nullptr); }

// Typed, unsaved links and a switched-on notice survive 1280 -> 900 -> 1280;
// the stored document does not come back over them.
void PanelsAcrossWidthsTest::updateFormKeepsTypedTextAndSwitches() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  OpenPage open(AdminSection::updates);
  // The panel is built after the page is shown, so its first lookup is polled.
  QTRY_VERIFY(open.panel<UserAppUpdatePanel>());
  // The QPointer becomes null if the panel is destroyed, which the check after the resizes
  // reports.
  QPointer<UserAppUpdatePanel> panel = open.panel<UserAppUpdatePanel>();
  // Waiting for a height makes sure the switch is laid out before it is clicked.
  QTRY_VERIFY(panel->enabledSwitch()->height() > 0);  // laid out
  database.deliverDocument(storedUpdate());
  QLineEdit* web = panel->lineEdit(QStringLiteral("Web app URL"));
  QCOMPARE(web->text(), QStringLiteral("https://web.velmora.test/stored"));
  web->setFocus();
  // Selecting all first makes the typed link replace the stored one.
  web->selectAll();
  QTest::keyClicks(web, QStringLiteral("https://web.velmora.test/typed"));
  QTest::mouseClick(panel->enabledSwitch(), Qt::LeftButton);
  QVERIFY(panel->enabledSwitch()->isChecked());
  // Taken before resizing; the same count afterwards means no new live query was opened.
  const int listeners = database.liveListeners();

  QVERIFY(open.snapTo(900));
  QVERIFY(open.snapTo(1280));
  // A stream opened anew would take its first snapshot as the stored settings.
  database.deliverDocument(storedUpdate());

  QVERIFY2(panel, "the update panel was destroyed by the width change");
  QCOMPARE(open.panel<UserAppUpdatePanel>(), panel.data());
  // The body has been built once in total, so the width changes did not rebuild it.
  QCOMPARE(open.host->buildCount(), 1);
  QCOMPARE(database.liveListeners(), listeners);
  QCOMPARE(panel->lineEdit(QStringLiteral("Web app URL"))->text(), QStringLiteral("https://web.velmora.test/typed"));
  // The typed link is also held in the console state, not only in the line edit.
  QCOMPARE(open.state.updateWebLink.text(), QStringLiteral("https://web.velmora.test/typed"));
  QVERIFY(panel->enabledSwitch()->isChecked());
  setCloudServices(nullptr, nullptr);
}

// The dialog with the one-time setup link, open while the window is snapped
// below the wide width, stays open with its link; so does a typed e-mail.
void PanelsAcrossWidthsTest::createdModeratorDialogStaysOpen() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  const QString link = QStringLiteral("http://127.0.0.1:9160/emulator/action?mode=resetPassword&oobCode=ONCE");
  // The create request gets a fixed uid, e-mail and setup link, so the dialog's contents are
  // known.
  m_server.setReplyFor("/api/studio/moderators",
                       ScriptedReply::json(200, QStringLiteral(R"({"uid":"u-9","email":"once@velmora.test","setupLink":"%1"})")
                                                    .arg(link)
                                                    .toUtf8()));
  OpenPage open(AdminSection::moderators);
  QTRY_VERIFY(open.panel<ModeratorsPanel>());
  QPointer<ModeratorsPanel> panel = open.panel<ModeratorsPanel>();
  QTest::keyClicks(panel->emailField(), QStringLiteral("once@velmora.test"));
  QTest::mouseClick(panel->createButton(), Qt::LeftButton);
  QTRY_VERIFY(panel->createdDialog() && panel->createdDialog()->isVisible());
  QPointer<ModeratorCreatedDialog> dialog = panel->createdDialog();

  QVERIFY(open.snapTo(900));
  QVERIFY2(dialog && dialog->isVisible(), "the created-moderator dialog closed on the width change");
  QVERIFY(open.snapTo(1280));
  QVERIFY(dialog && dialog->isVisible());
  QVERIFY(panel);
  QCOMPARE(dialog->findChild<QTextEdit*>(QStringLiteral("moderatorSetupLink"))->toPlainText(), link);
  // The button keeps its busy text for as long as the dialog is open.
  QCOMPARE(panel->createButton()->text(), QStringLiteral("Creating..."));

  // A typed address stays too once the dialog is done.
  QTest::mouseClick(testkit::buttonWithText(dialog, QStringLiteral("Done")), Qt::LeftButton);
  // After Done the button is enabled again, ready for the next address.
  QTRY_VERIFY(panel->createButton()->isEnabled());
  QTest::keyClicks(panel->emailField(), QStringLiteral("next@velmora.test"));
  QVERIFY(open.snapTo(900));
  QVERIFY(panel);
  QCOMPARE(panel->emailField()->text(), QStringLiteral("next@velmora.test"));
  setCloudServices(nullptr, nullptr);
}

QTEST_MAIN(PanelsAcrossWidthsTest)
