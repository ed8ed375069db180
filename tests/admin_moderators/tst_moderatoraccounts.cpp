/*
 * Tests the moderator accounts logic against a scripted studio server and a fake signed-in
 * identity, with no GUI. Fake views record busy changes, created dialogs and shown messages, so
 * each test checks what a screen would see. The areas covered are the email rule, rows built from
 * staff_roles documents, the moderator query, creation through POST /api/studio/moderators, and
 * revoke or restore through PUT. Creation tests hold the created dialog open until the test clears
 * dialogOpen, which lets them observe state while submitNewModerator is still suspended.
 */
#include "tst_moderatoraccounts.h"

#include <qcoro/qcorotimer.h>

#include "admin/moderatoraccounts.h"
#include "awaittask.h"
#include "cloudservices.h"
#include "fakedocumentdatabase.h"
#include "messagesink.h"
#include "settings.h"
#include "studioclient.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Records each message; setting shown false models a closed page, which the code under test is
// expected to check before showing anything.
class RecordingSink final : public MessageSink {
public:
  bool isShown() const override { return shown; }
  void showMessage(const QString& text) override { messages << text; }
  bool shown = true;
  QStringList messages;
};

// The creation form over plain values. The created dialog stays open until
// the test closes it.
class FakeCreationView final : public ModeratorCreationView {
public:
  bool isShown() const override { return shown; }
  std::shared_ptr<MessageSink> messageHost() override { return sink; }
  QString emailText() const override { return email; }
  void clearEmail() override { email.clear(); }
  bool isBusy() const override { return busy; }
  void setBusy(bool value) override {
    busy = value;
    // Every setBusy call is logged in order, so tests can compare the full sequence, such as
    // {true, false}.
    busyChanges << value;
  }
  // Polls every 5 ms until the test sets dialogOpen false, keeping the submit coroutine suspended
  // with the form busy meanwhile.
  QCoro::Task<void> showCreatedDialog(CreatedModerator created) override {
    dialogs.push_back(created);
    dialogOpen = true;
    while (dialogOpen) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  }

  bool shown = true;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  QString email;
  bool busy = false;
  QList<bool> busyChanges;
  std::vector<CreatedModerator> dialogs;
  bool dialogOpen = false;
};

// Successful creation reply; its fields are expected back unchanged in the dialog.
const QByteArray kCreatedReply =
    R"({"uid":"u-77","email":"new.mod@velmora.test","setupLink":"http://127.0.0.1/reset?oobCode=abc"})";

}  // namespace

// Points the studio client at the scripted server and installs the fake identity with no database,
// since these tests only use the studio API.
void ModeratorAccountsTest::initTestCase() {
  velmora::testing::useStudioAt(m_server.baseUrl());
  setCloudServices(&m_identity, nullptr);
}

void ModeratorAccountsTest::init() {
  m_server.reset();
  // Each test starts signed in as an administrator whose token is sent as the bearer header,
  // checked later as Bearer token-admin-1.
  m_identity.setUser(std::make_shared<FakeUser>(QStringLiteral("admin-1"), QStringLiteral("a@velmora.test"),
                                                QStringLiteral("token-admin-1")));
}

// The rows expect one at sign with something before it, no whitespace, and a dot in the domain
// that is neither right after the at sign nor only at its end.
void ModeratorAccountsTest::emailRule_data() {
  QTest::addColumn<QString>("email");
  QTest::addColumn<bool>("valid");
  QTest::addRow("plain address") << "mod@velmora.test" << true;
  QTest::addRow("subdomain") << "a.b@mail.velmora.test" << true;
  QTest::addRow("shortest") << "a@b.c" << true;
  QTest::addRow("no dot in the domain") << "mod@localhost" << false;
  QTest::addRow("dot right after the at sign") << "mod@.test" << false;
  QTest::addRow("dot only at the end") << "mod@velmora." << false;
  QTest::addRow("space inside") << "mod erator@velmora.test" << false;
  QTest::addRow("tab inside") << "mod@velmora\t.test" << false;
  QTest::addRow("two at signs") << "a@b@velmora.test" << false;
  QTest::addRow("nothing before the at sign") << "@velmora.test" << false;
  QTest::addRow("no at sign") << "velmora.test" << false;
  QTest::addRow("empty") << "" << false;
}
void ModeratorAccountsTest::emailRule() {
  QFETCH(QString, email);
  QFETCH(bool, valid);
  QCOMPARE(isValidModeratorEmail(email), valid);
}

void ModeratorAccountsTest::rowsOfStaffDocuments_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("email");
  QTest::addColumn<bool>("active");
  // The title is the email, or the document id uid-9 when no email field exists; active is true
  // only for the boolean true, so a text or 1 gives false.
  QTest::addRow("active moderator") << QByteArray(R"({"email":"m@velmora.test","role":"moderator","active":true})")
                                    << "m@velmora.test" << "m@velmora.test" << true;
  QTest::addRow("active missing") << QByteArray(R"({"email":"m@velmora.test"})") << "m@velmora.test"
                                  << "m@velmora.test" << false;
  QTest::addRow("active false") << QByteArray(R"({"email":"m@velmora.test","active":false})") << "m@velmora.test"
                                << "m@velmora.test" << false;
  QTest::addRow("active as a text") << QByteArray(R"({"email":"m@velmora.test","active":"true"})")
                                    << "m@velmora.test" << "m@velmora.test" << false;
  QTest::addRow("active as 1") << QByteArray(R"({"active":1})") << "uid-9" << "" << false;
  QTest::addRow("no email: the id is the title") << QByteArray(R"({"active":true})") << "uid-9" << "" << true;
  // A numeric email is expected as its text, here 42 in both title and email.
  QTest::addRow("email as a number") << QByteArray(R"({"email":42,"active":true})") << "42" << "42" << true;
}
void ModeratorAccountsTest::rowsOfStaffDocuments() {
  QFETCH(QByteArray, fields);
  QFETCH(QString, title);
  QFETCH(QString, email);
  QFETCH(bool, active);
  const ModeratorRow row = moderatorRowOf(documentOf(QStringLiteral("staff_roles"), QStringLiteral("uid-9"), fields.constData()));
  QCOMPARE(row.id, QStringLiteral("uid-9"));
  QCOMPARE(row.title, title);
  QCOMPARE(row.email, email);
  QCOMPARE(row.active, active);
}

void ModeratorAccountsTest::theListFollowsModeratorDocuments() {
  const cloud::Query query = moderatorAccountsQuery();
  QCOMPARE(query.collectionPath, QStringLiteral("staff_roles"));
  QCOMPARE(query.filters.size(), size_t(1));
  QCOMPARE(query.filters[0].field, QStringLiteral("role"));
  QCOMPARE(query.filters[0].value, cloud::Value("moderator"));
  QVERIFY(query.orders.empty());  // the database's own order, by document id
  QVERIFY(!query.limitCount);
}

void ModeratorAccountsTest::creationSendsTheTrimmedAddressAndShowsTheDialog() {
  m_server.enqueue(ScriptedReply::json(200, kCreatedReply));
  auto view = std::make_shared<FakeCreationView>();
  view->email = QStringLiteral("  New.Mod@Velmora.TEST ");
  QCoro::Task<void> task = submitNewModerator(view);
  // QTRY_VERIFY runs the event loop until the request is answered and the dialog opens; the task
  // is still suspended inside it.
  QTRY_VERIFY(view->dialogOpen);

  QCOMPARE(m_server.requestCount(), 1);
  const RecordedRequest request = m_server.lastRequest();
  QCOMPARE(request.method, QByteArray("POST"));
  QCOMPARE(request.target, QByteArray("/api/studio/moderators"));
  QCOMPARE(request.header("authorization"), QByteArray("Bearer token-admin-1"));
  QCOMPARE(request.header("content-type"), QByteArray("application/json"));
  QCOMPARE(request.body, QByteArray(R"({"email":"new.mod@velmora.test"})"));

  QCOMPARE(view->dialogs.size(), size_t(1));
  QCOMPARE(view->dialogs[0].uid, QStringLiteral("u-77"));
  QCOMPARE(view->dialogs[0].email, QStringLiteral("new.mod@velmora.test"));
  QCOMPARE(view->dialogs[0].setupLink, QStringLiteral("http://127.0.0.1/reset?oobCode=abc"));
  QCOMPARE(view->email, QString());  // emptied before the dialog opened
  // The form stays busy while the dialog is open.
  QVERIFY(view->busy);
  view->dialogOpen = false;
  // Closing the dialog lets the submit finish, and only then is busy cleared.
  awaitResult(std::move(task));
  QCOMPARE(view->busyChanges, (QList<bool>{true, false}));
  QVERIFY(view->sink->messages.isEmpty());
}

void ModeratorAccountsTest::invalidAddressIsRefusedEvenWhileBusy() {
  // The address check comes before the busy check: the same message is shown busy or not, the
  // field is kept and setBusy is never called.
  for (const bool busy : {false, true}) {
    auto view = std::make_shared<FakeCreationView>();
    view->busy = busy;
    view->email = QStringLiteral("mod@localhost");
    awaitResult(submitNewModerator(view));
    QCOMPARE(view->sink->messages, QStringList{QStringLiteral("Enter a valid moderator email address.")});
    QCOMPARE(view->email, QStringLiteral("mod@localhost"));
    QVERIFY(view->busyChanges.isEmpty());
  }
  QCOMPARE(m_server.requestCount(), 0);
}

void ModeratorAccountsTest::secondSubmitWhileBusySendsNothing() {
  m_server.enqueue(ScriptedReply::json(200, kCreatedReply));
  auto view = std::make_shared<FakeCreationView>();
  view->email = QStringLiteral("new.mod@velmora.test");
  QCoro::Task<void> first = submitNewModerator(view);
  QTRY_VERIFY(view->dialogOpen);
  // The first submit is still waiting on its dialog, so the form is busy and this second submit
  // returns without a request.
  view->email = QStringLiteral("other@velmora.test");
  awaitResult(submitNewModerator(view));
  QCOMPARE(m_server.requestCount(), 1);
  view->dialogOpen = false;
  awaitResult(std::move(first));
  QCOMPARE(view->dialogs.size(), size_t(1));
}

void ModeratorAccountsTest::refusedCreationKeepsTheFieldAndClearsBusy_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("reply");
  // A detailed refusal, a non-JSON error page and a 2xx body that is not an object all count as a
  // failed creation.
  QTest::addRow("refused with a detail") << 409 << QByteArray(R"({"detail":"This account is an administrator."})");
  QTest::addRow("refused with an HTML page") << 502 << QByteArray("<html>bad gateway</html>");
  QTest::addRow("2xx reply not an object") << 200 << QByteArray("[1]");
}
void ModeratorAccountsTest::refusedCreationKeepsTheFieldAndClearsBusy() {
  QFETCH(int, status);
  QFETCH(QByteArray, reply);
  m_server.enqueue(ScriptedReply::json(status, reply));
  auto view = std::make_shared<FakeCreationView>();
  view->email = QStringLiteral("boss@velmora.test");
  awaitResult(submitNewModerator(view));
  // The back-end's own text is not shown.
  QCOMPARE(view->sink->messages, QStringList{QStringLiteral("Could not assign this moderator. Check admin access.")});
  QCOMPARE(view->email, QStringLiteral("boss@velmora.test"));
  QCOMPARE(view->busyChanges, (QList<bool>{true, false}));
  QVERIFY(view->dialogs.empty());
}

void ModeratorAccountsTest::panelClosedDuringCreationShowsNothing() {
  ScriptedReply slow = ScriptedReply::silent();
  m_server.enqueue(slow);
  // The silent reply never answers, so only the scaled time-out ends this request.
  setStudioTimeoutScale(0.01);  // the 30 s creation time-out in 300 ms
  auto view = std::make_shared<FakeCreationView>();
  view->email = QStringLiteral("late@velmora.test");
  QCoro::Task<void> task = submitNewModerator(view);
  QTRY_COMPARE(m_server.requestCount(), 1);
  // The panel closes while the request is pending; clearing busyChanges here checks that the late
  // failure neither resets busy nor shows a message.
  view->shown = false;
  view->sink->shown = false;
  view->busyChanges.clear();
  awaitResult(std::move(task));
  // Reset before the checks, since a failing QVERIFY returns at once and would leave the short
  // time-out in place for later tests.
  setStudioTimeoutScale(1.0);
  QVERIFY(view->sink->messages.isEmpty());
  QVERIFY(view->dialogs.empty());
  QVERIFY(view->busyChanges.isEmpty());

  // A creation that succeeds after the panel closed opens no dialog either.
  m_server.enqueue(ScriptedReply::json(200, kCreatedReply));
  auto closed = std::make_shared<FakeCreationView>();
  closed->email = QStringLiteral("late@velmora.test");
  QCoro::Task<void> second = submitNewModerator(closed);
  // Closed right after the call, before the reply is handled; the request is still sent, as the
  // count of 2 shows.
  closed->shown = false;
  awaitResult(std::move(second));
  QCOMPARE(m_server.requestCount(), 2);
  QVERIFY(closed->dialogs.empty());
  QVERIFY(closed->sink->messages.isEmpty());
}

void ModeratorAccountsTest::revokeAndRestoreSendTheDocumentsEmail_data() {
  QTest::addColumn<QByteArray>("fields");
  QTest::addColumn<bool>("active");
  QTest::addColumn<QByteArray>("body");
  QTest::addRow("revoke") << QByteArray(R"({"email":"m@velmora.test","active":true})") << false
                          << QByteArray(R"({"email":"m@velmora.test","active":false})");
  // Without an email field the body carries an empty email; the document id picks the URL, as in
  // /api/studio/staff_roles/uid-5.
  QTest::addRow("restore without an email") << QByteArray(R"({"active":"yes"})") << true
                                            << QByteArray(R"({"email":"","active":true})");
}
void ModeratorAccountsTest::revokeAndRestoreSendTheDocumentsEmail() {
  QFETCH(QByteArray, fields);
  QFETCH(bool, active);
  QFETCH(QByteArray, body);
  m_server.enqueue(ScriptedReply::json(200, R"({"ok":true})"));
  auto sink = std::make_shared<RecordingSink>();
  awaitResult(setModeratorActive(documentOf(QStringLiteral("staff_roles"), QStringLiteral("uid-5"), fields.constData()),
                                 active, sink));
  QCOMPARE(m_server.requestCount(), 1);
  QCOMPARE(m_server.lastRequest().method, QByteArray("PUT"));
  QCOMPARE(m_server.lastRequest().target, QByteArray("/api/studio/staff_roles/uid-5"));
  QCOMPARE(m_server.lastRequest().body, body);
  QVERIFY(sink->messages.isEmpty());
}

void ModeratorAccountsTest::failedAccessChangeShowsItsText() {
  m_server.enqueue(ScriptedReply::json(403, R"({"detail":"Administrator access is required."})"));
  auto sink = std::make_shared<RecordingSink>();
  const auto doc = documentOf(QStringLiteral("staff_roles"), QStringLiteral("uid-5"), R"({"active":true})");
  awaitResult(setModeratorActive(doc, false, sink));
  // The 403 reply's detail is not shown, only the fixed text.
  QCOMPARE(sink->messages, QStringList{QStringLiteral("Could not update moderator access.")});

  // Signed out: nothing sent, same text; a closed page shows nothing.
  m_identity.setUser(nullptr);
  awaitResult(setModeratorActive(doc, false, sink));
  sink->shown = false;
  awaitResult(setModeratorActive(doc, false, sink));
  QCOMPARE(m_server.requestCount(), 1);
  // Of the three calls only the first reaches the server; the signed-out call shows the same text
  // and the hidden sink's call shows nothing, giving two messages.
  QCOMPARE(sink->messages.size(), 2);
}

// Runs without a GUI application; the fake views need no widgets.
QTEST_GUILESS_MAIN(ModeratorAccountsTest)
