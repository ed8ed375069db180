/*
 * Runs the update panel and saveUserAppUpdate against the local stack: a real admin session on the
 * Firestore emulator, behind either the configured studio back-end or a scripted server.
 * initTestCase signs in, keeps the stored document for cleanupTestCase to restore, and makes a
 * stamp that makes this run's notes unique. init points back at the configured back-end and seeds
 * kLegacy before every test, so each test starts from the same older document. Save outcomes are
 * read from a RecordingConsole that collects the message texts.
 */
#include "tst_userappupdatestack.h"

#include <QtCore/QRandomGenerator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "admin/screens/userappupdatepanel.h"
#include "admin/userappupdate.h"
#include "cloudservices.h"
#include "consoleview.h"
#include "messagesink.h"
#include "scriptedhttpserver.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kPath = QStringLiteral("app_settings/user_app_update");

// Always reports itself as shown and is its own message sink. messageHost returns an aliasing
// shared_ptr with an empty owner, so the sink is never deleted through it; its lifetime rests on
// the shared_ptr the test holds. Each message is appended in order.
class RecordingConsole final : public ConsoleView, public MessageSink {
public:
  bool isShown() const override { return true; }
  std::shared_ptr<MessageSink> messageHost() override { return std::shared_ptr<MessageSink>(std::shared_ptr<void>(), this); }
  void showMessage(const QString& text) override { messages << text; }
  QStringList messages;
};

// An older form of the document: flat links, the phone under "android".
const char* kLegacy =
    R"({"enabled":true,"required":true,"version":"1.8.0","buildNumber":180,)"
    R"("downloadUrl":"https://old.velmora.test/velmora.apk","notes":"Legacy notes",)"
    R"("platforms":{"android":{"downloadUrl":"https://old.velmora.test/android.apk"}},)"
    R"("androidDownloadUrl":"https://old.velmora.test/flat-android.apk",)"
    R"("windowsDownloadUrl":"https://old.velmora.test/setup.exe","webDownloadUrl":"https://old.velmora.test/web",)"
    R"("linuxDownloadUrl":"https://old.velmora.test/linux","macosDownloadUrl":"https://old.velmora.test/mac.dmg",)"
    R"("iosDownloadUrl":"https://old.velmora.test/ios"})";

// Sets version, build, the phone and Windows links and the notes; the other links keep what the
// fresh console state holds.
void fillForm(StudioConsoleState& console, const QString& notes) {
  console.updateVersion.setText(QStringLiteral("2.6.0"));
  console.updateBuildNumber.setText(QStringLiteral("260"));
  console.updatePhoneLink.setText(QStringLiteral("https://downloads.velmora.test/phone.apk"));
  console.updateWindowsLink.setText(QStringLiteral("https://downloads.velmora.test/setup.exe"));
  console.updateReleaseNotes.setText(notes);
}

}  // namespace

void UserAppUpdateStackTest::initTestCase() {
  applyStudioTheme(*qApp);
  // Joins the current time in milliseconds with a random number below 100000, so notes written by
  // separate runs differ and an old document cannot pass for this run's write.
  m_stamp = QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(QRandomGenerator::global()->bounded(100000));
  // Kept so that tests pointing the studio URL at a scripted server can be undone.
  m_studioBaseUrl = settings().studioApiBaseUrl;
  try {
    m_admin = signInOnStack(QString::fromLatin1(cloud::kDefaultAppName), QStringLiteral("admin@velmora.test"),
                            QStringLiteral("admin"));
  } catch (const std::exception& e) {
    // QFAIL inside the catch stops initTestCase, so no test runs without a session.
    QFAIL(e.what());
  }
  setCloudServices(m_admin.identity, m_admin.database);
  // Only an existing document is remembered; if there was none, cleanup leaves the last seeded
  // document in place.
  const auto stored = awaitResult(m_admin.database->getDocument(kPath));
  if (stored.exists) m_original = stored.data;
}

void UserAppUpdateStackTest::cleanupTestCase() {
  // Put the seeded settings back as they were.
  if (m_original) awaitTask(m_admin.database->setDocument(kPath, *m_original));
  velmora::testing::useStudioAt(m_studioBaseUrl);
  setCloudServices(nullptr, nullptr);
}

void UserAppUpdateStackTest::init() {
  // Tests that switch to a scripted server leave the URL changed, so each test starts back on the
  // configured back-end.
  velmora::testing::useStudioAt(m_studioBaseUrl);
  // Reseeds kLegacy so no test depends on what the previous one wrote.
  awaitResult(m_admin.database->setDocument(kPath, Value::parse(kLegacy)));
}

void UserAppUpdateStackTest::formFilledFromLegacyFields() {
  StudioConsoleState console(true);
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  SectionBodyContext context;
  context.state = &console;
  context.context = &page;
  context.section = AdminSection::updates;
  auto* panel = new UserAppUpdatePanel(context, &page, m_admin.database);
  column->addWidget(panel);
  page.resize(1000, 1400);
  page.show();
  // Waits up to 15 s for the emulator to deliver the document and the form to mark itself loaded.
  QTRY_VERIFY_WITH_TIMEOUT(panel->formState().loaded, 15000);
  QVERIFY(panel->formState().enabled);
  QVERIFY(panel->formState().required);
  QCOMPARE(console.updateVersion.text(), QStringLiteral("1.8.0"));
  QCOMPARE(console.updateBuildNumber.text(), QStringLiteral("180"));
  // The "android" entry serves the phone; without entries of their own the
  // other platforms take the flat fields; TV and tablet have none.
  QCOMPARE(console.updatePhoneLink.text(), QStringLiteral("https://old.velmora.test/android.apk"));
  QCOMPARE(console.updateTvLink.text(), QString());
  QCOMPARE(console.updateTabletLink.text(), QString());
  QCOMPARE(console.updateWindowsLink.text(), QStringLiteral("https://old.velmora.test/setup.exe"));
  QCOMPARE(console.updateWebLink.text(), QStringLiteral("https://old.velmora.test/web"));
  QCOMPARE(console.updateLinuxLink.text(), QStringLiteral("https://old.velmora.test/linux"));
  QCOMPARE(console.updateMacosLink.text(), QStringLiteral("https://old.velmora.test/mac.dmg"));
  QCOMPARE(console.updateIosLink.text(), QStringLiteral("https://old.velmora.test/ios"));
  QCOMPARE(console.updateLegacyLink.text(), QStringLiteral("https://old.velmora.test/velmora.apk"));
  QCOMPARE(console.updateReleaseNotes.text(), QStringLiteral("Legacy notes"));
  // The panel's field shows the same text as the console state it is bound to.
  QCOMPARE(panel->lineEdit(QStringLiteral("macOS direct URL"))->text(), QStringLiteral("https://old.velmora.test/mac.dmg"));
}

void UserAppUpdateStackTest::saveMirroredByTheBackEnd() {
  StudioConsoleState console(true);
  const QString notes = QStringLiteral("Mirrored %1").arg(m_stamp);
  fillForm(console, notes);
  auto view = std::make_shared<RecordingConsole>();
  // The two flags are stored as enabled and required.
  awaitResult(saveUserAppUpdate(console, true, false, view));
  QCOMPARE(view->messages, QStringList{QStringLiteral("User app update saved")});

  const Value stored = awaitResult(m_admin.database->getDocument(kPath)).data;
  QCOMPARE(stored.at("notes"), Value(notes.toStdString()));
  QCOMPARE(stored.at("enabled"), Value(true));
  QCOMPARE(stored.at("required"), Value(false));
  QCOMPARE(stored.at("buildNumber"), Value(260));
  QCOMPARE(stored.at("updatedBy"), Value("admin@velmora.test"));
  QCOMPARE(stored.at("platforms").at("phone").at("downloadUrl"), Value("https://downloads.velmora.test/phone.apk"));
  // TV, empty in the form, is written as an empty string rather than left out.
  QCOMPARE(stored.at("platforms").at("tv").at("downloadUrl"), Value(""));
  QVERIFY(stored.at("updatedAt").is_string());
  // A merge write: the fields of older forms stay as they were.
  QCOMPARE(stored.at("windowsDownloadUrl"), Value("https://old.velmora.test/setup.exe"));
  QCOMPARE(stored.at("platforms").at("android").at("downloadUrl"), Value("https://old.velmora.test/android.apk"));
}

void UserAppUpdateStackTest::backEndDownWritesDirectlyOnce() {
  ScriptedHttpServer server;
  // A 503 counts as the back-end being down: the save falls back to writing the database directly
  // and still reports success.
  server.setDefaultReply(ScriptedReply::json(503, R"({"detail":"The studio back-end failed."})"));
  velmora::testing::useStudioAt(server.baseUrl());
  StudioConsoleState console(true);
  const QString notes = QStringLiteral("Direct %1").arg(m_stamp);
  fillForm(console, notes);
  auto view = std::make_shared<RecordingConsole>();
  awaitResult(saveUserAppUpdate(console, true, true, view));
  QCOMPARE(view->messages, QStringList{QStringLiteral("User app update saved")});
  QCOMPARE(server.requestCount(), 1);  // no retry of the back-end

  // The direct write landed on the emulator, merged.
  const Value stored = awaitResult(m_admin.database->getDocument(kPath)).data;
  QCOMPARE(stored.at("notes"), Value(notes.toStdString()));
  QCOMPARE(stored.at("required"), Value(true));
  const Value sent = Value::parse(server.lastRequest().body.toStdString()).at("fields");
  // Equal updatedAt values show that the direct write used the very document sent to the back-end.
  QCOMPARE(stored.at("updatedAt"), sent.at("updatedAt"));  // the same document both ways
  // The flat iOS field survives, so the direct write merges as well.
  QCOMPARE(stored.at("iosDownloadUrl"), Value("https://old.velmora.test/ios"));
}

void UserAppUpdateStackTest::backEndRefusalWritesNothing() {
  ScriptedHttpServer server;
  // A 403 is a refusal, not an outage. No direct write follows, the failure text is shown, and the
  // stored document still equals kLegacy.
  server.setDefaultReply(ScriptedReply::json(403, R"({"detail":"Administrator access is required."})"));
  velmora::testing::useStudioAt(server.baseUrl());
  StudioConsoleState console(true);
  fillForm(console, QStringLiteral("Refused %1").arg(m_stamp));
  auto view = std::make_shared<RecordingConsole>();
  awaitResult(saveUserAppUpdate(console, true, false, view));
  QCOMPARE(view->messages, QStringList{QStringLiteral("Save failed. Your form has been kept; please try again.")});
  QCOMPARE(server.requestCount(), 1);
  const Value stored = awaitResult(m_admin.database->getDocument(kPath)).data;
  QCOMPARE(stored, Value::parse(kLegacy));  // untouched
}

QTEST_MAIN(UserAppUpdateStackTest)
