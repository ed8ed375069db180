/*
 * Tests the user-app-update admin form: download-link checks, reading platform links from stored
 * documents, filling the console's text fields from a snapshot, building the saved document, and
 * the save path with its messages. Saves go to a scripted HTTP server that plays the studio
 * back-end, with a fake document database taking the direct fallback write and a fake identity
 * supplying the signed-in administrator and its token. initTestCase wires these shared objects
 * once, init clears their replies, writes, failure and user before every test, and cleanupTestCase
 * unhooks the cloud services before deleting them. Pure functions are checked through data rows;
 * save tests await the returned task, then compare the console double's messages with the requests
 * and writes recorded.
 */
#include "tst_userappupdate.h"

#include "admin/userappupdate.h"
#include "admin_moderators/fakedocumentdatabase.h"
#include "awaittask.h"
#include "cloudservices.h"
#include "consoleview.h"
#include "messagesink.h"
#include "settings.h"
#include "studioconsolestate.h"
#include "valuetext.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Shared by every test: created in initTestCase and reset in init, so no test may rely on what an
// earlier one queued or wrote.
ScriptedHttpServer* g_server = nullptr;
FakeIdentityClient g_identity;
FakeDocumentDatabase* g_database = nullptr;

// Acts as both the view handed to the save and the sink it writes messages to; setting shown to
// false makes the console look closed, and the last test expects no message in that case.
class RecordingConsole final : public ConsoleView, public MessageSink {
public:
  bool isShown() const override { return shown; }
  // The aliasing constructor with an empty owner gives a pointer to this object that owns nothing,
  // so the sink is never deleted through it; the test's own shared_ptr to the view keeps it alive.
  std::shared_ptr<MessageSink> messageHost() override { return std::shared_ptr<MessageSink>(std::shared_ptr<void>(), this); }
  void showMessage(const QString& text) override { messages << text; }
  bool shown = true;
  QStringList messages;
};

// Exact texts compared against the recorded messages, so any wording change in the save code must
// be mirrored here.
const char* kSaved = "User app update saved";
const char* kInvalid = "Enter version, build, and at least one valid OS download link";

// Snapshot of an existing document at the settings path; the four-argument call with false, used
// further down, builds a snapshot of a missing one instead.
cloud::DocumentSnapshot updateDocument(const char* json) {
  return documentOf(QStringLiteral("app_settings"), QStringLiteral("user_app_update"), json);
}

// The twelve texts of the form, in the console state's order.
QStringList formTexts(const StudioConsoleState& s) {
  // The order matters: fillingFromStoredDocuments compares this list position by position, so the
  // legacy link is the sixth entry and the release notes the last.
  return {s.updateVersion.text(),     s.updateBuildNumber.text(), s.updatePhoneLink.text(),
          s.updateTvLink.text(),      s.updateTabletLink.text(),  s.updateLegacyLink.text(),
          s.updateWindowsLink.text(), s.updateWebLink.text(),     s.updateLinuxLink.text(),
          s.updateMacosLink.text(),   s.updateIosLink.text(),     s.updateReleaseNotes.text()};
}

// The values carry padding so the tests also check trimming, e.g. the build " 250 " must be saved
// as the number 250; a single Windows link is enough to meet the "at least one OS link" rule.
void fillValid(StudioConsoleState& s) {
  s.updateVersion.setText(QStringLiteral(" 2.5.0 "));
  s.updateBuildNumber.setText(QStringLiteral(" 250 "));
  s.updateWindowsLink.setText(QStringLiteral(" https://downloads.velmora.test/velmora-setup.exe "));
  s.updateReleaseNotes.setText(QStringLiteral("  New player.\n"));
}

}  // namespace

// useStudioAt points studio back-end requests at the scripted server, so every save in this file
// reaches it rather than the network.
void UserAppUpdateTest::initTestCase() {
  g_server = new ScriptedHttpServer;
  g_database = new FakeDocumentDatabase;
  velmora::testing::useStudioAt(g_server->baseUrl());
  setCloudServices(&g_identity, g_database);
}

// The request counts compared in the tests are taken relative to this reset, and clearing
// writeFailure stops the failing-write row of saveOutcomes from leaking into the next test.
void UserAppUpdateTest::init() {
  g_server->reset();
  g_database->writes.clear();
  g_database->writeFailure.reset();
  // The token here is what saveOutcomes expects in the Bearer header, and the address is what it
  // expects in updatedBy.
  g_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("admin@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

// Services are unhooked before deletion so nothing global still points at the freed server or
// database.
void UserAppUpdateTest::cleanupTestCase() {
  setCloudServices(nullptr, nullptr);
  delete g_server;
  delete g_database;
}

// invalid=true means the checker rejects the link. An empty link passes (no link for that OS), the
// scheme is case-insensitive, and only http or https with a host is accepted; user information and
// a shorthand IPv4 host are refused while a full dotted IPv4 host passes.
void UserAppUpdateTest::invalidDownloadLinks_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<bool>("invalid");
  QTest::addRow("empty is valid") << "" << false;
  QTest::addRow("https") << "https://downloads.velmora.test/app.apk" << false;
  QTest::addRow("http with port") << "http://10.0.0.5:8080/app.apk" << false;
  QTest::addRow("scheme in capitals") << "HTTPS://downloads.velmora.test/app.apk" << false;
  QTest::addRow("ftp") << "ftp://downloads.velmora.test/app.apk" << true;
  QTest::addRow("https without a host") << "https:///app.apk" << true;
  QTest::addRow("https with only a path") << "https:app.apk" << true;
  QTest::addRow("no scheme") << "downloads.velmora.test/app.apk" << true;
  QTest::addRow("javascript") << "javascript:alert(1)" << true;
  QTest::addRow("file") << "file:///C:/app.exe" << true;
  QTest::addRow("malformed IPv6 host") << "https://[::1/app.apk" << true;
  QTest::addRow("bad scheme characters") << "ht tp://velmora.test/" << true;
  // What the download request would not read as written.
  QTest::addRow("blank in the path") << "https://dl.velmora.test/a b.apk" << true;
  QTest::addRow("quote in the path") << "https://dl.velmora.test/\"a\".apk" << true;
  QTest::addRow("quote in the host") << "https://dl\"velmora.test/app.apk" << true;
  QTest::addRow("shorthand IPv4 host") << "http://127.0/app.apk" << true;
  QTest::addRow("user information") << "https://user:pw@dl.velmora.test/app.apk" << true;
  QTest::addRow("full IPv4 host") << "http://127.0.0.1:9/app.apk" << false;
  QTest::addRow("IPv6 host") << "http://[::1]:8080/app.apk" << false;
  QTest::addRow("international host") << "https://bücher.velmora.test/app.apk" << false;
  QTest::addRow("query and fragment") << "https://dl.velmora.test/app.apk?v=2#top" << false;
}
void UserAppUpdateTest::invalidDownloadLinks() {
  QFETCH(QString, link);
  QFETCH(bool, invalid);
  // A pure check with no requests, so the server state is irrelevant here.
  QCOMPARE(isInvalidDownloadLink(link), invalid);
}

// Lookup rules: platforms.<key>.downloadUrl wins; for the phone an android entry is used when
// there is no phone entry; an entry without downloadUrl yields empty rather than the fallback; a
// non-map entry or a non-map platforms gives the fallback; a number such as 12 comes back as "12".
void UserAppUpdateTest::platformLinks_data() {
  QTest::addColumn<QByteArray>("document");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("fallback");
  QTest::addColumn<QString>("link");
  const QString fb = QStringLiteral("https://flat.velmora.test/f");
  QTest::addRow("entry of the key") << QByteArray(R"({"platforms":{"tv":{"downloadUrl":"https://x/tv"}}})") << "tv"
                                    << fb << "https://x/tv";
  QTest::addRow("phone from android")
      << QByteArray(R"({"platforms":{"android":{"downloadUrl":"https://x/android"}}})") << "phone" << fb
      << "https://x/android";
  QTest::addRow("phone entry wins over android")
      << QByteArray(R"({"platforms":{"android":{"downloadUrl":"https://x/a"},"phone":{"downloadUrl":"https://x/p"}}})")
      << "phone" << fb << "https://x/p";
  QTest::addRow("android serves only the phone")
      << QByteArray(R"({"platforms":{"android":{"downloadUrl":"https://x/a"}}})") << "tablet" << fb << fb;
  QTest::addRow("entry without downloadUrl: empty, not the fallback")
      << QByteArray(R"({"platforms":{"phone":{"label":"x"}}})") << "phone" << fb << "";
  QTest::addRow("entry that is not a map: fallback")
      << QByteArray(R"({"platforms":{"web":"https://x/web"}})") << "web" << fb << fb;
  QTest::addRow("missing entry: fallback") << QByteArray(R"({"platforms":{}})") << "ios" << fb << fb;
  QTest::addRow("platforms not a map: fallback") << QByteArray(R"({"platforms":["x"]})") << "linux" << fb << fb;
  QTest::addRow("no platforms: default fallback is empty") << QByteArray(R"({})") << "macos" << "" << "";
  QTest::addRow("a number is written as text")
      << QByteArray(R"({"platforms":{"windows":{"downloadUrl":12}}})") << "windows" << fb << "12";
}
void UserAppUpdateTest::platformLinks() {
  QFETCH(QByteArray, document);
  QFETCH(QString, key);
  QFETCH(QString, fallback);
  QFETCH(QString, link);
  const Value data = Value::parse(document.constData());
  QCOMPARE(platformDownloadUrl(data, key, fallback), link);
  // With an empty fallback the two-argument overload must agree, which pins its default fallback
  // to empty.
  if (fallback.isEmpty()) QCOMPARE(platformDownloadUrl(data, key), link);
}

// Rows cover the current platforms layout, the older flat per-OS fields (androidDownloadUrl fills
// the phone, while tv, tablet and legacy stay blank), the precedence of platform entries over flat
// fields, and type handling: only boolean true turns a switch on, the number 2 shows as "2", and a
// non-numeric build is kept as text.
void UserAppUpdateTest::fillingFromStoredDocuments_data() {
  QTest::addColumn<QByteArray>("document");
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("required");
  QTest::addRow("current form")
      << QByteArray(R"({"enabled":true,"required":true,"version":"2.4.0","buildNumber":240,)"
                    R"("downloadUrl":"https://d/legacy.apk","notes":"Fixes.","platforms":{)"
                    R"("phone":{"downloadUrl":"https://d/phone"},"tv":{"downloadUrl":"https://d/tv"},)"
                    R"("tablet":{"downloadUrl":"https://d/tablet"},"windows":{"downloadUrl":"https://d/win"},)"
                    R"("web":{"downloadUrl":"https://d/web"},"linux":{"downloadUrl":"https://d/linux"},)"
                    R"("macos":{"downloadUrl":"https://d/mac"},"ios":{"downloadUrl":"https://d/ios"}}})")
      << QStringList{"2.4.0",         "240",           "https://d/phone", "https://d/tv",
                     "https://d/tablet", "https://d/legacy.apk", "https://d/win", "https://d/web",
                     "https://d/linux", "https://d/mac", "https://d/ios",   "Fixes."}
      << true << true;
  QTest::addRow("flat legacy fields, no platforms")
      << QByteArray(R"({"enabled":true,"version":"1.9","buildNumber":190,"androidDownloadUrl":"https://old/android",)"
                    R"("windowsDownloadUrl":"https://old/win","webDownloadUrl":"https://old/web",)"
                    R"("linuxDownloadUrl":"https://old/linux","macosDownloadUrl":"https://old/mac",)"
                    R"("iosDownloadUrl":"https://old/ios"})")
      << QStringList{"1.9", "190", "https://old/android", "", "", "", "https://old/win", "https://old/web",
                     "https://old/linux", "https://old/mac", "https://old/ios", ""}
      << true << false;
  QTest::addRow("android entry for the phone; phone entry without a link beats the flat field")
      << QByteArray(R"({"platforms":{"android":{"downloadUrl":"https://a/android"}},"androidDownloadUrl":"https://flat"})")
      << QStringList{"", "", "https://a/android", "", "", "", "", "", "", "", "", ""} << false << false;
  QTest::addRow("phone entry without downloadUrl")
      << QByteArray(R"({"platforms":{"phone":{}},"androidDownloadUrl":"https://flat/android"})")
      << QStringList{"", "", "", "", "", "", "", "", "", "", "", ""} << false << false;
  QTest::addRow("switches only when exactly true")
      << QByteArray(R"({"enabled":"true","required":1,"version":2,"buildNumber":"abc"})")
      << QStringList{"2", "abc", "", "", "", "", "", "", "", "", "", ""} << false << false;
}
void UserAppUpdateTest::fillingFromStoredDocuments() {
  QFETCH(QByteArray, document);
  QFETCH(QStringList, texts);
  QFETCH(bool, enabled);
  QFETCH(bool, required);
  StudioConsoleState console;
  // Text typed beforehand proves the fill overwrites every field, including with empty strings
  // where the document has nothing.
  for (TextField* f : {&console.updatePhoneLink, &console.updateTvLink, &console.updateReleaseNotes}) {
    f->setText(QStringLiteral("typed before"));
  }
  UserAppUpdateFormState form;
  // Returns true when it filled the form, which also marks the form as loaded and the stored
  // settings as known.
  QVERIFY(applyUserAppUpdateSnapshot(console, form, updateDocument(document.constData())));
  QVERIFY(form.loaded);
  QVERIFY(form.settingsKnown);
  QCOMPARE(formTexts(console), texts);
  QCOMPARE(form.enabled, enabled);
  QCOMPARE(form.required, required);
}

// The form fills once per form state: the second snapshot returns false and leaves both the typed
// version and the enabled switch as they were, while a fresh state fills again.
void UserAppUpdateTest::fillingHappensOncePerPanel() {
  StudioConsoleState console;
  UserAppUpdateFormState form;
  QVERIFY(applyUserAppUpdateSnapshot(console, form, updateDocument(R"({"version":"3.0","enabled":true})")));
  console.updateVersion.setText(QStringLiteral("3.1 typed"));
  // A later stored change no longer reaches the form while the page is open.
  QVERIFY(!applyUserAppUpdateSnapshot(console, form, updateDocument(R"({"version":"9.9","enabled":false})")));
  QCOMPARE(console.updateVersion.text(), QStringLiteral("3.1 typed"));
  QVERIFY(form.enabled);
  // The next opening of the page (a new panel state) fills again.
  UserAppUpdateFormState reopened;
  QVERIFY(applyUserAppUpdateSnapshot(console, reopened, updateDocument(R"({"version":"9.9"})")));
  QCOMPARE(console.updateVersion.text(), QStringLiteral("9.9"));
}

void UserAppUpdateTest::missingDocumentKeepsTheTexts() {
  StudioConsoleState console;  // version "1.0.22", build "2033"
  console.updateIosLink.setText(QStringLiteral("https://typed/ios"));
  UserAppUpdateFormState form;
  // The final false makes this a snapshot of a document that does not exist.
  cloud::DocumentSnapshot none = documentOf(QStringLiteral("app_settings"), QStringLiteral("user_app_update"), "{}", false);
  // A missing document marks the settings as known but not loaded, keeps every text and leaves
  // both switches off; since loaded stays false, the document created later still fills the form.
  QVERIFY(!applyUserAppUpdateSnapshot(console, form, none));
  QVERIFY(form.settingsKnown);
  QVERIFY(!form.loaded);
  QVERIFY(!form.enabled);
  QVERIFY(!form.required);
  QCOMPARE(console.updateVersion.text(), QStringLiteral("1.0.22"));
  QCOMPARE(console.updateBuildNumber.text(), QStringLiteral("2033"));
  QCOMPARE(console.updateIosLink.text(), QStringLiteral("https://typed/ios"));
  // The document created later still fills the form once.
  QVERIFY(applyUserAppUpdateSnapshot(console, form, updateDocument(R"({"version":"4.0"})")));
  QCOMPARE(console.updateVersion.text(), QStringLiteral("4.0"));
}

// Pins the exact compact JSON: key order, the build as a number, the legacy link as top-level
// downloadUrl, all eight platform keys written even when empty, trimmed links and notes, and
// updatedAt and updatedBy taken from the arguments.
void UserAppUpdateTest::theSavedDocument() {
  StudioConsoleState console;
  fillValid(console);
  console.updatePhoneLink.setText(QStringLiteral("https://d/phone "));
  console.updateLegacyLink.setText(QStringLiteral(" https://d/app.apk"));
  const Value document = buildUserAppUpdateDocument(console, true, false, QStringLiteral("2025-03-05T09:04:07.123Z"),
                                                    QStringLiteral("admin@velmora.test"));
  QCOMPARE(compactJsonText(document),
           QStringLiteral(R"({"enabled":true,"required":false,"version":"2.5.0","buildNumber":250,)"
                          R"("downloadUrl":"https://d/app.apk","platforms":{"phone":{"downloadUrl":"https://d/phone"},)"
                          R"("tv":{"downloadUrl":""},"tablet":{"downloadUrl":""},)"
                          R"("windows":{"downloadUrl":"https://downloads.velmora.test/velmora-setup.exe"},)"
                          R"("web":{"downloadUrl":""},"linux":{"downloadUrl":""},"macos":{"downloadUrl":""},)"
                          R"("ios":{"downloadUrl":""}},"notes":"New player.","updatedAt":"2025-03-05T09:04:07.123Z",)"
                          R"("updatedBy":"admin@velmora.test"})"));
}

// With the dialog on, a save needs a non-blank version, a positive integer build and at least one
// valid OS link; the legacy link alone does not count, and any invalid link refuses.
void UserAppUpdateTest::refusedWhileEnabled_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("build");
  QTest::addColumn<QString>("windows");
  QTest::addColumn<QString>("legacy");
  QTest::addColumn<bool>("refused");
  const QString ok = QStringLiteral("https://d/win.exe");
  QTest::addRow("complete") << "2.0" << "7" << ok << "" << false;
  QTest::addRow("build 0") << "2.0" << "0" << ok << "" << true;
  QTest::addRow("build of letters") << "2.0" << "abc" << ok << "" << true;
  QTest::addRow("negative build") << "2.0" << "-3" << ok << "" << true;
  QTest::addRow("blank version") << "   " << "7" << ok << "" << true;
  QTest::addRow("only the legacy link") << "2.0" << "7" << "" << "https://d/app.apk" << true;
  QTest::addRow("ftp link") << "2.0" << "7" << "ftp://d/win.exe" << "" << true;
  QTest::addRow("https link without a host") << "2.0" << "7" << "https:///win.exe" << "" << true;
  QTest::addRow("invalid legacy link") << "2.0" << "7" << ok << "ftp://d/app.apk" << true;
}
void UserAppUpdateTest::refusedWhileEnabled() {
  QFETCH(QString, version);
  QFETCH(QString, build);
  QFETCH(QString, windows);
  QFETCH(QString, legacy);
  QFETCH(bool, refused);
  StudioConsoleState console;
  console.updateVersion.setText(version);
  console.updateBuildNumber.setText(build);
  console.updateWindowsLink.setText(windows);
  console.updateLegacyLink.setText(legacy);
  // Switched on, the refusal is either the kInvalid text or nothing.
  QCOMPARE(userAppUpdateRefusal(console, true), refused ? std::optional<QString>(kInvalid) : std::nullopt);
  // Off, only a link that is no web address refuses.
  const bool badLink = windows.startsWith(u"ftp") || windows.startsWith(u"https:///") || legacy.startsWith(u"ftp");
  QCOMPARE(userAppUpdateRefusal(console, false).has_value(), badLink);

  // A default reply answers every request with 200, so a refused save shows up only as zero
  // requests, not as a failed one.
  g_server->setDefaultReply(ScriptedReply::json(200, R"({"ok":true})"));
  auto view = std::make_shared<RecordingConsole>();
  awaitResult(saveUserAppUpdate(console, true, false, view));
  QCOMPARE(view->messages, QStringList{QString::fromLatin1(refused ? kInvalid : kSaved)});
  QCOMPARE(g_server->requestCount(), refused ? 0 : 1);
}

// With the dialog off, a blank version and the build "x1" still save (the build as 0), but a link
// that is not a web address is refused with its own message and sends nothing.
void UserAppUpdateTest::disabledSavesAnything() {
  StudioConsoleState console;
  console.updateVersion.setText(QString());
  console.updateBuildNumber.setText(QStringLiteral("x1"));
  auto view = std::make_shared<RecordingConsole>();
  // The viewer app opens these links once the dialog is switched on: a link
  // that is no web address is refused even while it is off.
  for (const char* link : {"ftp://nope", "javascript:alert(document.cookie)", "file:///etc/passwd",
                           "https://dl.velmora.test/a b.apk", "https://dl.velmora.test/\"a\".apk"}) {
    console.updateWebLink.setText(QString::fromLatin1(link));
    awaitResult(saveUserAppUpdate(console, false, true, view));
    // takeLast empties the message list each round, so the final comparison sees only the
    // successful save's message.
    QCOMPARE(view->messages.takeLast(),
             QStringLiteral("Enter an http:// or https:// address in every download link, or leave it empty"));
    QCOMPARE(g_server->requestCount(), 0);
  }
  console.updateWebLink.setText(QStringLiteral("https://web.velmora.test/"));
  g_server->enqueue(ScriptedReply::json(200, R"({"ok":true})"));
  awaitResult(saveUserAppUpdate(console, false, true, view));
  QCOMPARE(view->messages, QStringList{QString::fromLatin1(kSaved)});
  // The request body carries the document under "fields"; the switches are written as passed, off
  // and required.
  const Value body = Value::parse(g_server->lastRequest().body.toStdString());
  QCOMPARE(body.at("fields").at("buildNumber"), Value(0));
  QCOMPARE(body.at("fields").at("version"), Value(""));
  QCOMPARE(body.at("fields").at("platforms").at("web").at("downloadUrl"), Value("https://web.velmora.test/"));
  QCOMPARE(body.at("fields").at("enabled"), Value(false));
  QCOMPARE(body.at("fields").at("required"), Value(true));
}

// The back-end status decides the road: 200 writes nothing directly, 503 and 500 fall back on one
// direct write, and 403 writes nothing more; the row with directFails makes that fallback write
// fail and expects the sign-in message.
void UserAppUpdateTest::saveOutcomes_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("directFails");
  QTest::addColumn<int>("directWrites");
  QTest::addColumn<QString>("message");
  QTest::addRow("written by the back-end") << 200 << false << 0 << kSaved;
  QTest::addRow("back-end down: direct write once") << 503 << false << 1 << kSaved;
  QTest::addRow("back-end down, direct write refused")
      << 500 << true << 1 << "Save failed. Sign in again with an administrator account.";
  QTest::addRow("refused: no direct write") << 403 << false << 0 << "Save failed. Your form has been kept; please try again.";
}
void UserAppUpdateTest::saveOutcomes() {
  QFETCH(int, status);
  QFETCH(bool, directFails);
  QFETCH(int, directWrites);
  QFETCH(QString, message);
  StudioConsoleState console;
  fillValid(console);
  if (directFails) {
    // Set before the save so the fallback write fails with a permission-denied error.
    g_database->writeFailure = cloud::CloudError(QStringLiteral("cloud_firestore"), QStringLiteral("permission-denied"),
                                                 QStringLiteral("denied"));
  }
  g_server->enqueue(ScriptedReply::json(status, R"({"detail":"x"})"));
  auto view = std::make_shared<RecordingConsole>();
  awaitResult(saveUserAppUpdate(console, true, false, view));
  QCOMPARE(view->messages, QStringList{message});

  // The back-end is asked exactly once per save, whatever its answer, so no retry happens on
  // failure.
  QCOMPARE(g_server->requestCount(), 1);
  const RecordedRequest request = g_server->lastRequest();
  QCOMPARE(request.method, QByteArray("PUT"));
  QCOMPARE(request.target, QByteArray("/api/studio/v1/documents/app_settings/user_app_update"));
  QCOMPARE(request.header("authorization"), QByteArray("Bearer token-admin-1"));
  const Value body = Value::parse(request.body.toStdString());
  // The back-end write is a merge, leaving stored fields outside the form untouched.
  QCOMPARE(body.at("merge"), Value(true));
  QCOMPARE(body.at("fields").at("updatedBy"), Value("admin@velmora.test"));
  const QString updatedAt = textForm(body.at("fields").at("updatedAt"));
  // updatedAt must parse as ISO 8601 with milliseconds and end in Z, i.e. be written in UTC.
  QVERIFY2(QDateTime::fromString(updatedAt, Qt::ISODateWithMs).isValid() && updatedAt.endsWith(u'Z'), qPrintable(updatedAt));

  QCOMPARE(int(g_database->writes.size()), directWrites);
  if (directWrites) {
    // The same document, merged.
    QCOMPARE(g_database->writes[0].path, QStringLiteral("app_settings/user_app_update"));
    QVERIFY(g_database->writes[0].merge);
    QCOMPARE(g_database->writes[0].data, body.at("fields"));
  }
}

// runUserAppUpdateSave refuses until the first snapshot sets settingsKnown, with a different text
// once the stream has failed; after any snapshot, even of a missing document, it writes.
void UserAppUpdateTest::noSaveBeforeTheStoredSettingsAreKnown() {
  StudioConsoleState console;  // still the defaults: nothing read yet
  g_server->setDefaultReply(ScriptedReply::json(200, R"({"ok":true})"));
  auto view = std::make_shared<RecordingConsole>();
  UserAppUpdateFormState form;
  // Nothing arrived yet: the operator is told so, and nothing is written.
  awaitResult(runUserAppUpdateSave(console, form, view));
  QCOMPARE(g_server->requestCount(), 0);
  QCOMPARE(view->messages,
           QStringList{"The stored update settings have not loaded yet. Try again in a moment."});
  // The stream failed before any snapshot: told that instead.
  view->messages.clear();
  // Set directly, with still no snapshot, to take the stream-failure branch.
  form.streamFailed = true;
  awaitResult(runUserAppUpdateSave(console, form, view));
  QCOMPARE(g_server->requestCount(), 0);
  QCOMPARE(view->messages,
           QStringList{"The stored update settings could not be loaded. Check your connection and try again."});
  view->messages.clear();

  // Once the first snapshot arrived (here: no document), the save writes.
  applyUserAppUpdateSnapshot(console, form,
                             documentOf(QStringLiteral("app_settings"), QStringLiteral("user_app_update"), "{}", false));
  awaitResult(runUserAppUpdateSave(console, form, view));
  QCOMPARE(g_server->requestCount(), 1);
  QCOMPARE(view->messages, QStringList{QString::fromLatin1(kSaved)});

  // A console gone by the time the write lands shows nothing.
  view->messages.clear();
  // The write still goes out, as the request count of two shows, but a closed console receives no
  // message.
  view->shown = false;
  awaitResult(runUserAppUpdateSave(console, form, view));
  QCOMPARE(g_server->requestCount(), 2);
  QVERIFY(view->messages.isEmpty());
}

// Runs the tests without a GUI application, which is enough since only text fields and form state
// are used.
QTEST_GUILESS_MAIN(UserAppUpdateTest)
