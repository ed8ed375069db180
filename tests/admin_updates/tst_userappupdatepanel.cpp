/*
 * Drives the user app update panel offscreen against a fake document database and a scripted HTTP
 * server that plays the studio back-end. Each test builds a Page, which hosts the panel in a
 * scroll area under a message bar host whose fake clock decides when bars expire. The test then
 * feeds stored documents or stream errors through the fake database and clicks the panel's
 * controls. Console state is made per test and passed into the page, so typed texts outlive the
 * widgets, while the switches live in the panel. Saves are judged by bar texts, the last request
 * body and the database's recorded writes.
 */
#include "tst_userappupdatepanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "admin/screens/userappupdatepanel.h"
#include "admin/screens/userappupdateswitchrow.h"
#include "admin_moderators/fakedocumentdatabase.h"
#include "cloudservices.h"
#include "core_screens/screenstestkit.h"
#include "messagebarhost.h"
#include "settings.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "core/fakesaveclock.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QStringList kLinkLabels{"Android phone direct URL", "Android TV direct URL", "Android tablet direct URL",
                              "Windows direct URL",       "Web app URL",           "Linux direct URL",
                              "macOS direct URL",         "iOS / iPadOS app URL"};

// A current-form document carrying one older flat field. platforms holds only an "android" entry,
// which fills the phone link. The Windows link comes from windowsDownloadUrl because platforms has
// no Windows entry. The TV link has no source at all and stays empty.
const char* kStored =
    R"({"enabled":true,"required":false,"version":"2.4.0","buildNumber":240,)"
    R"("downloadUrl":"https://downloads.velmora.test/velmora.apk","notes":"Faster start-up.",)"
    R"("platforms":{"android":{"downloadUrl":"https://downloads.velmora.test/android.apk"}},)"
    R"("windowsDownloadUrl":"https://downloads.velmora.test/setup.exe"})";

// Hosts the panel as the console would: a scroll area over a column with 20-pixel margins, and a
// message bar host over the whole page. The panel and the bars are children of page and go with
// it. clock is initialised before the constructor body runs, so the bars can take it.
struct Page {
  Page(FakeDocumentDatabase* database, StudioConsoleState* state, int width = 1280) {
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page { background: rgb(8, 11, 18); }"));
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    SectionBodyContext context;
    context.state = state;
    context.context = content;
    context.section = AdminSection::updates;
    // Runs the requested change, if any, then counts the call; a save must cause at least one.
    context.refresh = [this](const std::function<void()>& change) {
      if (change) change();
      ++refreshes;
    };
    // The panel reads its settings through the database given here; layoutTextsAndFields checks
    // that the path it asked for is app_settings/user_app_update.
    panel = new UserAppUpdatePanel(context, content, database);
    column->addWidget(panel);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    // The bars share the fake clock, so a test expires a bar by advancing time by hand rather than
    // waiting.
    bars = new MessageBarHost(&page, clock);
    page.resize(width, 1400);
    page.show();
  }
  QWidget page;
  UserAppUpdatePanel* panel = nullptr;
  std::shared_ptr<FakeSaveClock> clock = std::make_shared<FakeSaveClock>();  // the bars' 4 s
  MessageBarHost* bars = nullptr;
  int refreshes = 0;
};

// Wraps JSON as a snapshot of app_settings/user_app_update. With exists false it stands for a
// missing document, which is how missingDocumentKeepsConsoleTexts passes "{}".
cloud::DocumentSnapshot stored(const char* json, bool exists = true) {
  return documentOf(QStringLiteral("app_settings"), QStringLiteral("user_app_update"), json, exists);
}

}  // namespace

void UserAppUpdatePanelTest::initTestCase() {
  applyStudioTheme(*qApp);
  // Every save in this file goes to the scripted server instead of a real back-end.
  velmora::testing::useStudioAt(m_server.baseUrl());
}

// Each test starts with an empty script, where any request gets 200 {"ok":true}, and with a
// signed-in admin whose token a save can send.
void UserAppUpdatePanelTest::init() {
  m_server.reset();
  m_server.setDefaultReply(ScriptedReply::json(200, R"({"ok":true})"));
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("admin@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

void UserAppUpdatePanelTest::layoutTextsAndFields() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);
  Page page(&database, &state);
  QCOMPARE(database.lastDocumentPath(), QStringLiteral("app_settings/user_app_update"));
  // Every fixed heading, hint and button text must be among the texts the panel shows.
  const QStringList texts = testkit::visibleTexts(page.panel);
  for (const char* text : {"User app update", "Version", "Build number", "OS-specific update links",
                           "Paste a direct installer/file URL for each OS. The user app opens the matching link for "
                           "that device.",
                           "Legacy direct APK link (older app builds only)", "Release notes", "Save update"}) {
    QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
  }
  QCOMPARE(page.panel->enabledSwitch()->text(), QStringLiteral("Enable update dialog"));
  QCOMPARE(page.panel->requiredSwitch()->text(), QStringLiteral("Required update"));
  for (const QString& label : kLinkLabels) {
    QLineEdit* edit = page.panel->lineEdit(label);
    QVERIFY2(edit, qPrintable(label));
    QCOMPARE(edit->placeholderText(), QStringLiteral("https://…"));
    QVERIFY(edit->inputMethodHints() & Qt::ImhUrlCharactersOnly);
  }
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Legacy direct APK link (older app builds only)"))->placeholderText(),
           QStringLiteral("https://…/app.apk"));
  QVERIFY(page.panel->lineEdit(QStringLiteral("Build number"))->inputMethodHints() & Qt::ImhDigitsOnly);
  QVERIFY(page.panel->lineEdit(QStringLiteral("Version"))->placeholderText().isEmpty());
  // Typing reaches the console state, which outlives the page.
  QTest::keyClicks(page.panel->lineEdit(QStringLiteral("Web app URL")), QStringLiteral("https://web"));
  QCOMPARE(state.updateWebLink.text(), QStringLiteral("https://web"));
  // The notes show at least 3 and at most 6 lines.
  QPlainTextEdit* notes = page.panel->notesEdit();
  // Counts the whole lines that fit in the notes viewport: its height minus the document margin at
  // top and bottom, divided by the line spacing. The integer division drops any part line.
  const auto visibleLines = [notes] {
    const int margin = int(notes->document()->documentMargin());
    return (notes->viewport()->height() - 2 * margin) / notes->fontMetrics().lineSpacing();
  };
  // The notes box resizes through the event loop, so pending events are processed before each
  // measurement.
  QCoreApplication::processEvents();
  QCOMPARE(visibleLines(), 3);
  // Four lines grow the box to four visible lines. The nine lines that follow stop at the six-line
  // cap.
  state.updateReleaseNotes.setText(QStringLiteral("1\n2\n3\n4"));
  QCoreApplication::processEvents();
  QCOMPARE(visibleLines(), 4);
  state.updateReleaseNotes.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
  QCoreApplication::processEvents();
  QCOMPARE(visibleLines(), 6);
  setCloudServices(nullptr, nullptr);
}

// The first stored document fills the form and later ones are ignored. Text typed into the console
// state before the page opened is overwritten. Because kStored has no TV link, the TV field ends
// empty rather than keeping "typed and not saved".
void UserAppUpdatePanelTest::filledOnceFromTheStoredDocument() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);
  state.updateTvLink.setText(QStringLiteral("typed and not saved"));
  Page page(&database, &state);
  database.deliverDocument(stored(kStored));
  QVERIFY(page.panel->enabledSwitch()->isChecked());
  QVERIFY(!page.panel->requiredSwitch()->isChecked());
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Version"))->text(), QStringLiteral("2.4.0"));
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Build number"))->text(), QStringLiteral("240"));
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Android phone direct URL"))->text(),
           QStringLiteral("https://downloads.velmora.test/android.apk"));
  // `platforms` has no Windows entry: the flat field of older documents.
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Windows direct URL"))->text(),
           QStringLiteral("https://downloads.velmora.test/setup.exe"));
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Android TV direct URL"))->text(), QString());
  QCOMPARE(page.panel->notesEdit()->toPlainText(), QStringLiteral("Faster start-up."));

  // Stored changes no longer reach the open form.
  QTest::mouseClick(page.panel->requiredSwitch(), Qt::LeftButton);
  // The click reaches the panel's form state at once.
  QVERIFY(page.panel->formState().required);
  // A second delivery with other values changes nothing: the version, the enabled switch and the
  // clicked required switch all stay.
  database.deliverDocument(stored(R"({"enabled":false,"version":"9.9"})"));
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Version"))->text(), QStringLiteral("2.4.0"));
  QVERIFY(page.panel->enabledSwitch()->isChecked());
  QVERIFY(page.panel->requiredSwitch()->isChecked());

  // The save uses the panel's switches as they stand.
  page.panel->lineEdit(QStringLiteral("Android TV direct URL"))->clear();
  // The body must carry enabled and the clicked required as true, and the phone link under
  // platforms.phone, filled from the stored "android" entry.
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  // The save is asynchronous; QTRY polls until the success bar shows.
  QTRY_COMPARE(page.bars->currentText(), QStringLiteral("User app update saved"));
  // The scripted server recorded the back-end request; the document travels under "fields".
  const Value body = Value::parse(m_server.lastRequest().body.toStdString());
  QCOMPARE(body.at("fields").at("enabled"), Value(true));
  QCOMPARE(body.at("fields").at("required"), Value(true));
  QCOMPARE(body.at("fields").at("platforms").at("phone").at("downloadUrl"),
           Value("https://downloads.velmora.test/android.apk"));
  QVERIFY(page.refreshes >= 1);
  setCloudServices(nullptr, nullptr);
}

// Console texts outlive a page, but switches belong to each panel, and a missing document changes
// neither. The first page fills the console from kStored. The second page gets a missing document:
// its switches stay off, and the version typed in between survives.
void UserAppUpdatePanelTest::missingDocumentKeepsConsoleTexts() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);
  {
    // A first visit fills the switches; they end with the page.
    Page first(&database, &state);
    database.deliverDocument(stored(kStored));
    QVERIFY(first.panel->enabledSwitch()->isChecked());
  }
  // Typed after the first page is gone; the missing document must not overwrite it.
  state.updateVersion.setText(QStringLiteral("3.0-draft"));
  Page page(&database, &state);
  database.deliverDocument(stored("{}", false));
  QVERIFY(!page.panel->enabledSwitch()->isChecked());
  QVERIFY(!page.panel->requiredSwitch()->isChecked());
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Version"))->text(), QStringLiteral("3.0-draft"));
  // 240 is left from the first page's fill, showing that the console state outlived that page.
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Build number"))->text(), QStringLiteral("240"));
  setCloudServices(nullptr, nullptr);
}

void UserAppUpdatePanelTest::saveWaitsForTheStoredSettings() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);  // the defaults "1.0.22" / "2033", empty links
  Page page(&database, &state);
  // The button stays enabled before the document arrives; the refusal comes on click, as a bar.
  QVERIFY(page.panel->saveButton()->isEnabled());
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  // Nothing is written over the stored settings that have not arrived yet,
  // and the operator is told why.
  QTRY_COMPARE(page.bars->currentText(),
               QStringLiteral("The stored update settings have not loaded yet. Try again in a moment."));
  // Neither the back-end nor the database receives anything.
  QCOMPARE(m_server.requestCount(), 0);
  QVERIFY(database.writes.empty());

  // A failing stream alone does not make the settings known; the bar says
  // the settings could not be loaded (queued behind the first bar).
  database.deliverError(cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("unavailable"), {}));
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  // The first bar never expires here because the fake clock is never advanced, so the new text
  // waits in the queue.
  QTRY_COMPARE(page.bars->queuedTexts(),
               QStringList{"The stored update settings could not be loaded. Check your connection and try again."});
  QCOMPARE(m_server.requestCount(), 0);

  // Once a document arrives the save goes through. There is one request, and its success bar joins
  // the queue behind the earlier one, making two.
  database.deliverDocument(stored(kStored));
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  QTRY_COMPARE(m_server.requestCount(), 1);
  QTRY_COMPARE(page.bars->queuedTexts().size(), 2);
  QCOMPARE(page.bars->queuedTexts().last(), QStringLiteral("User app update saved"));
  setCloudServices(nullptr, nullptr);
}

void UserAppUpdatePanelTest::failedSaveShowsTheFailureText() {
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);
  Page page(&database, &state);
  database.deliverDocument(stored(kStored));
  // A 403 from the back-end is reported as a failed save. The database's empty writes list shows
  // that no direct write follows.
  m_server.setDefaultReply(ScriptedReply::json(403, R"({"detail":"Administrator access is required."})"));
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  QTRY_COMPARE(page.bars->currentText(), QStringLiteral("Save failed. Your form has been kept; please try again."));
  QVERIFY(database.writes.empty());
  // The form stays as it was.
  QCOMPARE(page.panel->lineEdit(QStringLiteral("Version"))->text(), QStringLiteral("2.4.0"));
  // A bar of 4 seconds.
  page.clock->advance(3999 * FakeSaveClock::kSecond / 1000);
  QCOMPARE(page.bars->currentText(), QStringLiteral("Save failed. Your form has been kept; please try again."));
  page.clock->advance(FakeSaveClock::kSecond / 1000);
  QCOMPARE(page.bars->currentText(), QString());

  // Enabled with an invalid link: the check's message, nothing sent.
  m_server.reset();
  // The switch is still on from kStored, so the links are checked. The phone and Windows links
  // from kStored are valid, yet one ftp link refuses the whole save before any request.
  state.updateIosLink.setText(QStringLiteral("ftp://downloads.velmora.test/ios"));
  QTest::mouseClick(page.panel->saveButton(), Qt::LeftButton);
  QTRY_COMPARE(page.bars->currentText(), QStringLiteral("Enter version, build, and at least one valid OS download link"));
  QCOMPARE(m_server.requestCount(), 0);
  setCloudServices(nullptr, nullptr);
}

// Two widths, one wide and one narrower, each rendered to its own PNG.
void UserAppUpdatePanelTest::rendering_data() {
  QTest::addColumn<int>("width");
  QTest::addRow("1280") << 1280;
  QTest::addRow("900") << 900;
}
void UserAppUpdatePanelTest::rendering() {
  QFETCH(int, width);
  FakeDocumentDatabase database;
  setCloudServices(&m_identity, &database);
  StudioConsoleState state(true);
  Page page(&database, &state, width);
  database.deliverDocument(stored(kStored));
  // The file name carries the width, so the two renderings do not overwrite each other.
  QVERIFY(testkit::renderToPng(&page.page, QSize(width, 1400), QStringLiteral("user-app-update-%1.png").arg(width)));
  setCloudServices(nullptr, nullptr);
}

QTEST_MAIN(UserAppUpdatePanelTest)
