/*
 * Tests the Telegram ingest settings panel as a widget on a themed page. Each test gets a fresh
 * in-memory database and stub identity as its cloud services. The tests cover loading, a form
 * filled from the first snapshot only, obscured credentials, saving, validation, the connection
 * test, a refused save and a stream error, and several tests render the page to PNG files.
 */
#include "tst_telegramingestsettingspanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "admin_sections/memorydatabase.h"
#include "cloudservices.h"
#include "core/scriptedhttpserver.h"
#include "core_screens/screenstestkit.h"
#include "homesectionswitch.h"
#include "messagebarhost.h"
#include "progressspinner.h"
#include "studiotheme.h"
#include "telegramingestsettingspanel.h"

using namespace velmora;
using namespace testing_admin;

namespace {

// Created in init and destroyed in cleanup, so every test starts with an empty database. Tests put
// documents into it before building the Page.
MemoryDatabase* g_db = nullptr;
std::unique_ptr<testkit::StubIdentity> g_identity;
// The one document the panel reads and writes.
const QString kPath = QStringLiteral("app_settings/telegram");

// A page built like a section page: a message bar and the panel in a padded column, shown at 1000
// by 900. Lookups go by object name.
struct Page {
  // Owned here and closed before it goes, as a section page is.
  QWidget& page = *new QWidget;
  MessageBarHost* bar;
  QPointer<TelegramIngestSettingsPanel> panel;

  ~Page() {
    page.close();
    QCoreApplication::sendPostedEvents();
    delete &page;
  }
  // The message bar is a child of the page, created before the layout and the panel.
  Page() : bar(new MessageBarHost(&page)) {
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 20, 20, 20);
    panel = new TelegramIngestSettingsPanel(&page);
    column->addWidget(panel);
    column->addStretch(1);
    page.setObjectName(QStringLiteral("page"));
    // A dark background, so that the rendered PNGs show the themed panel as it appears on a page.
    page.setStyleSheet(QStringLiteral("QWidget#page { background: rgb(8, 11, 18); }"));
    page.resize(1000, 900);
    page.show();
  }
  // These lookups return null when no child of that type has the name.
  QLineEdit* field(const char* name) const { return panel->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QLabel* label(const char* name) const { return panel->findChild<QLabel*>(QString::fromLatin1(name)); }
  QPushButton* button(const char* name) const { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Returns the shown message first, if there is one, followed by the queued ones.
  QStringList messages() const {
    QStringList all;
    if (!bar->currentText().isEmpty()) all << bar->currentText();
    return all + bar->queuedTexts();
  }
};

}  // namespace

// The theme is applied once for the whole run, before any page is built.
void TelegramIngestSettingsPanelTest::initTestCase() { applyStudioTheme(*qApp); }

void TelegramIngestSettingsPanelTest::init() {
  g_db = new MemoryDatabase;
  g_identity = std::make_unique<testkit::StubIdentity>(testkit::user("uid-admin", "admin@velmora.test"));
  // Set before each test's Page is built, so the panel finds these services.
  setCloudServices(g_identity.get(), g_db);
}

void TelegramIngestSettingsPanelTest::cleanup() {
  // The services are cleared before the database they point at is deleted.
  setCloudServices(nullptr, nullptr);
  delete g_db;
  g_db = nullptr;
  g_identity.reset();
}

void TelegramIngestSettingsPanelTest::spinnerThenTheFilledForm() {
  g_db->documents[kPath] = Value{{"ingestBaseUrl", "http://ingest.velmora.test/"},
                                 {"telegramBotToken", "123456:OLDTOKEN"},
                                 {"apiId", 42},
                                 {"apiHash", "0123abcd"},
                                 {"sessionString", "1BvSESSION"}};
  Page page;
  // Before the first snapshot: only the spinner.
  QVERIFY(page.panel->findChild<ProgressSpinner*>("loadingSpinner")->isVisible());
  QVERIFY(!page.field("ingestBaseUrl")->isVisible());
  QVERIFY(testkit::renderToPng(&page.page, QSize(1280, 300), QStringLiteral("telegramsettings-loading.png")));
  QTRY_VERIFY(page.panel->isLoaded());
  QVERIFY(page.field("ingestBaseUrl")->isVisible());
  QCOMPARE(page.field("ingestBaseUrl")->text(), QStringLiteral("http://ingest.velmora.test/"));
  QCOMPARE(page.field("botToken")->text(), QStringLiteral("123456:OLDTOKEN"));
  QCOMPARE(page.field("apiId")->text(), QStringLiteral("42"));
  QCOMPARE(page.field("mediaCacheBaseUrl")->text(), QString());
  // Later snapshots leave the form alone.
  page.field("apiHash")->setText(QStringLiteral("typed"));
  // The stored hash changes and subscribers are notified, but the field keeps what was typed.
  g_db->documents[kPath]["apiHash"] = "changed elsewhere";
  g_db->notify();
  QCOMPARE(page.field("apiHash")->text(), QStringLiteral("typed"));
  const QStringList texts = testkit::visibleTexts(page.panel);
  // Each of these texts must be visible on the loaded panel.
  for (const char* text : {"Global Telethon settings", "Set this once. Movie and episode posts only need Telegram links.",
                           "Telethon server URL (optional)", "Test server connection",
                           "Cloudflare media cache URL (optional)", "Bot token (optional, free local proxy)",
                           "Telegram API ID", "Telegram API hash", "Telegram StringSession",
                           "Show Telegram credentials", "Save global setting"})
    QVERIFY2(texts.contains(QString::fromLatin1(text)), text);
  QCOMPARE(page.field("ingestBaseUrl")->placeholderText(),
           QStringLiteral("Leave empty to use app-local Telethon where supported"));
  QCOMPARE(page.field("sessionString")->placeholderText(), QStringLiteral("Used by app-local Telethon fallback"));
  QVERIFY(testkit::renderToPng(&page.page, QSize(1280, 900), QStringLiteral("telegramsettings-1280.png")));
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 900), QStringLiteral("telegramsettings-900.png")));
}

void TelegramIngestSettingsPanelTest::credentialsStayObscuredUntilShown() {
  // Only the three credential fields are stored.
  g_db->documents[kPath] = Value{{"botToken", "1:SECRET"}, {"apiHash", "hash"}, {"sessionString", "session"}};
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  for (const char* name : {"botToken", "apiHash", "sessionString"}) {
    QCOMPARE(page.field(name)->echoMode(), QLineEdit::Password);
    // Besides being masked, the credential fields ask input methods not to learn or predict their
    // text.
    QVERIFY(page.field(name)->inputMethodHints() & Qt::ImhSensitiveData);
    QVERIFY(page.field(name)->inputMethodHints() & Qt::ImhNoPredictiveText);
  }
  QCOMPARE(page.field("apiId")->echoMode(), QLineEdit::Normal);
  // One switch shows all three credential fields in plain text; a second click masks them again.
  page.panel->findChild<HomeSectionSwitch*>("showCredentials")->click();
  QVERIFY(page.panel->showsCredentials());
  for (const char* name : {"botToken", "apiHash", "sessionString"}) QCOMPARE(page.field(name)->echoMode(), QLineEdit::Normal);
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 900), QStringLiteral("telegramsettings-shown.png")));
  page.panel->findChild<HomeSectionSwitch*>("showCredentials")->click();
  QCOMPARE(page.field("sessionString")->echoMode(), QLineEdit::Password);
  // The switch is not stored.
  QCOMPARE(g_db->writtenPaths, QStringList{});
}

void TelegramIngestSettingsPanelTest::aMissingDocumentIsCreatedOnSave() {
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  for (const char* name : {"ingestBaseUrl", "mediaCacheBaseUrl", "botToken", "apiId", "apiHash", "sessionString"})
    QCOMPARE(page.field(name)->text(), QString());
  // Surrounding blanks are trimmed on save, but the trailing slashes are kept, as the stored value
  // shows.
  page.field("ingestBaseUrl")->setText(QStringLiteral(" https://ingest.velmora.test/// "));
  page.field("apiId")->setText(QStringLiteral("42"));
  page.field("botToken")->setText(QStringLiteral(" 9:TOKEN "));
  page.button("saveTelegramSettings")->click();
  QTRY_COMPARE(page.messages(), QStringList{QStringLiteral("Global Telethon settings saved")});
  QVERIFY(!page.panel->isSaving());
  const Value& stored = g_db->documents.at(kPath);
  QCOMPARE(stored.at("ingestBaseUrl").get<std::string>(), std::string("https://ingest.velmora.test///"));
  // The typed "42" is stored as an integer.
  QCOMPARE(stored.at("apiId").get<qint64>(), qint64(42));
  QCOMPARE(stored.at("botToken").get<std::string>(), std::string("9:TOKEN"));
  QCOMPARE(stored.at("updatedBy").get<std::string>(), std::string("admin@velmora.test"));
  // updatedAt is stored as a timestamp value.
  QVERIFY(cloud::isTimestamp(stored.at("updatedAt")));
}

void TelegramIngestSettingsPanelTest::invalidFieldsStopBothActions() {
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  page.field("ingestBaseUrl")->setText(QStringLiteral("https://ingest.velmora.test/?token=1"));
  page.field("mediaCacheBaseUrl")->setText(QStringLiteral("ftp://cache"));
  page.field("apiId")->setText(QStringLiteral("-5"));
  // The test button first validates, shows every field's error and starts no connection test.
  page.button("testIngestServer")->click();
  QCOMPARE(page.label("ingestBaseUrlError")->text(),
           QStringLiteral("Enter an http:// or https:// server URL without credentials, query, or fragment."));
  QVERIFY(page.label("ingestBaseUrlError")->isVisible());
  QVERIFY(page.label("mediaCacheBaseUrlError")->isVisible());
  QCOMPARE(page.label("apiIdError")->text(), QStringLiteral("Enter a positive API ID."));
  QVERIFY(!page.panel->isTesting());
  QCOMPARE(page.panel->testResult(), QString());
  page.button("saveTelegramSettings")->click();
  // Lets any started save run; none did, since nothing was written.
  testkit::settle();
  QCOMPARE(g_db->writtenPaths, QStringList{});
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 1000), QStringLiteral("telegramsettings-errors.png")));
  page.field("ingestBaseUrl")->setText(QStringLiteral("https://ingest.velmora.test"));
  page.field("mediaCacheBaseUrl")->clear();
  page.field("apiId")->clear();
  page.button("saveTelegramSettings")->click();
  // With valid fields the save goes through. The cleared API ID hides its error and is stored as
  // an empty string.
  QTRY_COMPARE(g_db->writtenPaths, QStringList{kPath});
  QVERIFY(!page.label("apiIdError")->isVisible());
  QCOMPARE(g_db->documents.at(kPath).at("apiId").get<std::string>(), std::string());
}

void TelegramIngestSettingsPanelTest::anEmptyServerUrlIsNotTested() {
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  page.button("testIngestServer")->click();
  QCOMPARE(page.panel->testResult(), QStringLiteral("Enter the Telegram server URL to test it."));
  QVERIFY(!page.panel->isTesting());
}

void TelegramIngestSettingsPanelTest::connectionTestReportsAndIsBusyMeanwhile() {
  velmora::testing::ScriptedHttpServer server;
  // Replies in order: silence for the first page's test, ok true for the second page, then ok
  // "yes", which is not the boolean true and so fails.
  server.enqueue(velmora::testing::ScriptedReply::silent());
  server.enqueue(velmora::testing::ScriptedReply::json(200, R"({"ok":true})"));
  server.enqueue(velmora::testing::ScriptedReply::json(200, R"({"ok":"yes"})"));
  {
    Page page;
    QTRY_VERIFY(page.panel->isLoaded());
    page.field("ingestBaseUrl")->setText(server.origin() + QStringLiteral("/"));
    page.button("testIngestServer")->click();
    // The busy state, the button text and the disabled button are all set at once on the click.
    QVERIFY(page.panel->isTesting());
    QCOMPARE(page.button("testIngestServer")->text(), QStringLiteral("Checking..."));
    QVERIFY(!page.button("testIngestServer")->isEnabled());
    QTRY_COMPARE(server.requestCount(), 1);
    QVERIFY(testkit::renderToPng(&page.page, QSize(900, 900), QStringLiteral("telegramsettings-testing.png")));
    // A save may run while the test does.
    QVERIFY(page.button("saveTelegramSettings")->isEnabled());
    // The page closes with the test still waiting: nothing is left to update.
  }
  // The first page is already closed with its test unanswered; this new page gets the next reply.
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  page.field("ingestBaseUrl")->setText(server.origin());
  page.button("testIngestServer")->click();
  QTRY_COMPARE(page.panel->testResult(),
               QStringLiteral("Server is reachable. Save the settings, then add a Telegram post to verify channel access."));
  QVERIFY(page.button("testIngestServer")->isEnabled());
  QCOMPARE(page.button("testIngestServer")->text(), QStringLiteral("Test server connection"));
  // An origin without a trailing slash also gets /health.
  QCOMPARE(server.lastRequest().target, QByteArray("/health"));
  QVERIFY(!server.lastRequest().hasHeader("authorization"));
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 900), QStringLiteral("telegramsettings-reachable.png")));
  page.button("testIngestServer")->click();
  QTRY_COMPARE(page.panel->testResult(),
               QStringLiteral("Cannot reach this Telegram server. Check that it is running and its URL is current."));
  QCOMPARE(g_db->writtenPaths, QStringList{});  // the test writes nothing
}

void TelegramIngestSettingsPanelTest::aRefusedSaveKeepsTheFormAndSaysWhy() {
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  page.field("apiHash")->setText(QStringLiteral("typed hash"));
  // Makes the next write fail with this error; the message shows its code in brackets before its
  // text.
  g_db->writeFailure = cloud::CloudError("cloud_firestore", "permission-denied", "Missing or insufficient permissions.");
  page.button("saveTelegramSettings")->click();
  QTRY_COMPARE(page.messages(),
               QStringList{QStringLiteral(
                   "Settings save failed: [cloud_firestore/permission-denied] Missing or insufficient permissions.")});
  QVERIFY(!page.panel->isSaving());
  QVERIFY(page.button("saveTelegramSettings")->isEnabled());
  QCOMPARE(page.field("apiHash")->text(), QStringLiteral("typed hash"));
}

void TelegramIngestSettingsPanelTest::aStreamErrorShowsOnlyItsText() {
  Page page;
  QTRY_VERIFY(page.panel->isLoaded());
  page.field("apiHash")->setText(QStringLiteral("kept"));
  // A stream error hides the form and shows only the load-failure text.
  g_db->failStreams(cloud::CloudError("cloud_firestore", "permission-denied", "no"));
  const QString text = QStringLiteral(
      "Unable to load Telegram settings. Check your connection and administrator access, then reopen Settings.");
  QVERIFY(page.label("settingsLoadFailed")->isVisible());
  QCOMPARE(page.label("settingsLoadFailed")->text(), text);
  QVERIFY(!page.field("apiHash")->isVisible());
  QVERIFY(testkit::renderToPng(&page.page, QSize(900, 300), QStringLiteral("telegramsettings-error.png")));
  // A later snapshot shows the form again, with the typed text kept.
  g_db->notify();
  QVERIFY(page.field("apiHash")->isVisible());
  QCOMPARE(page.field("apiHash")->text(), QStringLiteral("kept"));
}

// Unlike the other tests, this one builds widgets, so it needs a full QApplication.
QTEST_MAIN(TelegramIngestSettingsPanelTest)
