/*
 * Exercises the moderators section against a running local stack with two real signed-in sessions,
 * one administrator and one moderator. initTestCase signs both in once and makes the
 * administrator's services current, and each test switches the current services as it needs and
 * then back to the administrator's. The administrator test drives ModeratorsPanel through its
 * buttons and checks each step against the stored staff_roles document. The moderator tests call
 * the back-end and the document database directly and expect refusals. Uids of created moderators
 * go into m_createdUids so cleanupTestCase can delete their staff_roles documents after all tests.
 */
#include "tst_moderatorsstack.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "admin/moderatoraccounts.h"
#include "admin/screens/moderatorcreateddialog.h"
#include "admin/screens/moderatorspanel.h"
#include "admin/screens/moderatoruploadspanel.h"
#include "cloudservices.h"
#include "core_screens/screenstestkit.h"
#include "messagebarhost.h"
#include "studioclient.h"
#include "studiotheme.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Hosts a ModeratorsPanel and a MessageBarHost on one shown top-level widget of 1100x1200, the
// same size the administrator test renders its screenshot at; each test sets the matching cloud
// services before building one.
struct Page {
  explicit Page(cloud::DocumentDatabase* database) {
    auto* column = new QVBoxLayout(&page);
    panel = new ModeratorsPanel(&page, database);
    column->addWidget(panel);
    bars = new MessageBarHost(&page);
    page.resize(1100, 1200);
    page.show();
  }
  // Matches rows by their "documentId" property among children named "moderatorRow" and skips rows
  // hidden within the panel, so only a row currently shown counts; null until the live query has
  // delivered it.
  QWidget* row(const QString& id) const {
    for (QWidget* w : panel->findChildren<QWidget*>(QStringLiteral("moderatorRow"))) {
      if (w->property("documentId").toString() == id && w->isVisibleTo(panel)) return w;
    }
    return nullptr;
  }
  // Empty text when the row or its toggle is missing, which lets QTRY_COMPARE keep polling until
  // the row appears with "Revoke" or "Restore".
  QString buttonOf(const QString& id) const {
    QWidget* r = row(id);
    auto* b = r ? r->findChild<QPushButton*>(QStringLiteral("moderatorAccessToggle")) : nullptr;
    return b ? b->text() : QString();
  }
  // Parent of the panel and the bar host, so both are deleted with it; the two pointers below do
  // not own.
  QWidget page;
  ModeratorsPanel* panel = nullptr;
  MessageBarHost* bars = nullptr;
};

// A failed outcome carrying a cloud::CloudError yields its code; any other outcome, success
// included, becomes its description in angle brackets, so a failed comparison against
// "permission-denied" prints what actually happened.
template <typename T>
QString cloudCodeOf(const TaskOutcome<T>& outcome) {
  const auto error = outcome.template errorAs<cloud::CloudError>();
  return error ? error->code() : QStringLiteral("<%1>").arg(outcome.describe());
}

Value fieldsOf(const char* json) { return Value::parse(json); }

}  // namespace

void ModeratorsStackTest::initTestCase() {
  applyStudioTheme(*qApp);
  // Milliseconds plus a random number below 100000 make the e-mails and document ids of this run
  // unique, so repeated runs against the same stack do not meet accounts left by earlier ones.
  m_stamp = QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(QRandomGenerator::global()->bounded(100000));
  // A failed sign-in throws; QFAIL in initTestCase stops the whole run, so no test runs without
  // both sessions.
  try {
    m_admin = signInOnStack(QString::fromLatin1(cloud::kDefaultAppName), QStringLiteral("admin@velmora.test"),
                            QStringLiteral("admin"));
    m_moderator = signInOnStack(QStringLiteral("moderator-session"), QStringLiteral("moderator@velmora.test"),
                                QStringLiteral("moderator"));
  } catch (const std::exception& e) {
    QFAIL(e.what());
  }
  // The administrator's services are the default that each test returns to.
  setCloudServices(m_admin.identity, m_admin.database);
}

void ModeratorsStackTest::cleanupTestCase() {
  // Restores the administrator's services, deletes each created staff_roles document through the
  // administrator's database, then clears the services so no session stays current after the run.
  setCloudServices(m_admin.identity, m_admin.database);
  for (const QString& uid : std::as_const(m_createdUids)) {
    awaitTask(m_admin.database->deleteDocument(QStringLiteral("staff_roles/") + uid));
  }
  setCloudServices(nullptr, nullptr);
}

void ModeratorsStackTest::administratorCreatesListsRevokesAndRestores() {
  setCloudServices(m_admin.identity, m_admin.database);
  Page page(m_admin.database);
  const QString email = QStringLiteral("stack.mod.%1@velmora.test").arg(m_stamp);
  // The address is typed upper-cased and padded with blanks, and created.email is compared below
  // with the plain lower-case form, so the typed text must be trimmed and lower-cased on its way
  // to the stored account.
  page.panel->emailField()->setText(QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "));
  QTest::mouseClick(page.panel->createButton(), Qt::LeftButton);
  // The busy text appears synchronously on the click, before any reply has arrived.
  QCOMPARE(page.panel->createButton()->text(), QStringLiteral("Creating..."));
  QTRY_VERIFY_WITH_TIMEOUT(page.panel->createdDialog() && page.panel->createdDialog()->isVisible(), 30000);
  ModeratorCreatedDialog* dialog = page.panel->createdDialog();
  const CreatedModerator created = dialog->created();
  // Recorded at once so cleanupTestCase removes the document even when a later check fails.
  m_createdUids << created.uid;
  QCOMPARE(created.email, email);  // the back-end stores it lower-cased
  QVERIFY(!created.uid.isEmpty());
  // The setup link must carry an oobCode parameter; on failure the link itself is printed.
  QVERIFY2(created.setupLink.contains(QStringLiteral("oobCode=")), qPrintable(created.setupLink));
  QVERIFY(testkit::visibleTexts(dialog).contains(QStringLiteral("Account ID: ") + created.uid));

  QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), created.setupLink);
  // After the copy the panel returns to idle: the button text is restored and the e-mail field is
  // emptied.
  QTRY_COMPARE(page.panel->createButton()->text(), QStringLiteral("Create moderator"));
  QVERIFY(page.panel->emailField()->text().isEmpty());

  // Listed by the live query, active.
  QTRY_COMPARE_WITH_TIMEOUT(page.buttonOf(created.uid), QStringLiteral("Revoke"), 15000);
  // Read back through the database, so the stored role and flag are checked, not only what the row
  // shows.
  const auto stored = awaitResult(m_admin.database->getDocument(QStringLiteral("staff_roles/") + created.uid));
  QCOMPARE(stored.data.at("role"), Value("moderator"));
  QCOMPARE(stored.data.at("active"), Value(true));

  // Revoke: the row changes when the back-end's write reaches the list.
  QTest::mouseClick(page.row(created.uid)->findChild<QPushButton*>(QStringLiteral("moderatorAccessToggle")),
                    Qt::LeftButton);
  // Up to 15 s, because the toggle text changes only when the live query delivers the updated
  // document.
  QTRY_COMPARE_WITH_TIMEOUT(page.buttonOf(created.uid), QStringLiteral("Restore"), 15000);
  // The stored flag confirms that the revoke was written, not just displayed.
  QCOMPARE(awaitResult(m_admin.database->getDocument(QStringLiteral("staff_roles/") + created.uid)).data.at("active"),
           Value(false));
  // Restore.
  QTest::mouseClick(page.row(created.uid)->findChild<QPushButton*>(QStringLiteral("moderatorAccessToggle")),
                    Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(page.buttonOf(created.uid), QStringLiteral("Revoke"), 15000);
  QCOMPARE(awaitResult(m_admin.database->getDocument(QStringLiteral("staff_roles/") + created.uid)).data.at("active"),
           Value(true));
  // No message bar is left showing after the whole create, revoke and restore sequence.
  QCOMPARE(page.bars->currentText(), QString());
  // Only the success of rendering and writing the PNG is checked; the picture itself is left for
  // inspection.
  QVERIFY(testkit::renderToPng(&page.page, QSize(1100, 1200), QStringLiteral("moderators-stack.png")));
}

void ModeratorsStackTest::moderatorIsRefusedByTheBackEnd() {
  // createModerator and setStaffAccess go out with the moderator's identity from here on.
  setCloudServices(m_moderator.identity, m_moderator.database);
  const auto create = awaitTask(createModerator(QStringLiteral("by.moderator.%1@velmora.test").arg(m_stamp)));
  const auto createError = create.errorAs<StudioApiError>();
  QVERIFY2(createError, qPrintable(create.describe()));
  // The back-end's refusal arrives as a StudioApiError with HTTP status 403.
  QCOMPARE(createError->statusCode(), std::optional<int>(403));

  // Revoking another moderator, restoring a retired one, touching its own access.
  for (const auto& [active, id] : {std::pair{false, QStringLiteral("seed-moderator")},
                                   std::pair{true, QStringLiteral("seed-moderator-retired")}}) {
    // Each call asks for the opposite of the seed's stored state: deactivate the active
    // seed-moderator, activate the retired one.
    const auto change = awaitTask(setStaffAccess(active, QString(), id));
    const auto error = change.errorAs<StudioApiError>();
    QVERIFY2(error, qPrintable(change.describe()));
    QCOMPARE(error->message(), QStringLiteral("Could not update moderator access on the server."));
    QCOMPARE(error->statusCode(), std::optional<int>(403));
  }
  // Back on the administrator's session, both seeds are read to prove that neither refused call
  // changed them.
  setCloudServices(m_admin.identity, m_admin.database);
  const auto retired = awaitResult(m_admin.database->getDocument(QStringLiteral("staff_roles/seed-moderator-retired")));
  QCOMPARE(retired.data.at("active"), Value(false));
  const auto own = awaitResult(m_admin.database->getDocument(QStringLiteral("staff_roles/seed-moderator")));
  QCOMPARE(own.data.at("active"), Value(true));
}

void ModeratorsStackTest::moderatorIsRefusedByTheRules() {
  // The moderator's database is used directly, without going through the back-end, so these
  // refusals come from the database rules.
  cloud::DocumentDatabase* db = m_moderator.database;
  // Listing the moderator accounts.
  QCOMPARE(cloudCodeOf(awaitTask(db->getQuery(moderatorAccountsQuery()))), QStringLiteral("permission-denied"));
  // Creating a staff document, restoring a retired moderator, changing its own.
  cloud::SetOptions merge;
  // Merge writes change only the named fields of an existing document, as a partial update of a
  // seed would.
  merge.merge = true;
  QCOMPARE(cloudCodeOf(awaitTask(db->setDocument(QStringLiteral("staff_roles/by-moderator-") + m_stamp,
                                                 fieldsOf(R"({"role":"moderator","active":true})")))),
           QStringLiteral("permission-denied"));
  QCOMPARE(cloudCodeOf(awaitTask(db->setDocument(QStringLiteral("staff_roles/seed-moderator-retired"),
                                                 fieldsOf(R"({"active":true})"), merge))),
           QStringLiteral("permission-denied"));
  QCOMPARE(cloudCodeOf(awaitTask(db->setDocument(QStringLiteral("staff_roles/seed-moderator"),
                                                 fieldsOf(R"({"role":"administrator"})"), merge))),
           QStringLiteral("permission-denied"));

  // The panel on a moderator's session shows the list's failure text.
  setCloudServices(m_moderator.identity, m_moderator.database);
  // With the list query refused, the panel shows its failure text instead of rows.
  Page page(m_moderator.database);
  QTRY_VERIFY_WITH_TIMEOUT(testkit::visibleTexts(page.panel).contains(QStringLiteral("Unable to load moderator accounts.")),
                           15000);
  // No uploads panel is built for a session whose list failed.
  QVERIFY(!page.panel->uploadsPanel());
  setCloudServices(m_admin.identity, m_admin.database);
}

void ModeratorsStackTest::uploadTotalsAnswerAModeratorOnlyItsOwn() {
  setCloudServices(m_moderator.identity, m_moderator.database);
  // The statistics are requested with the moderator's session current, so the back-end answers for
  // that account.
  const Value mine = awaitResult(fetchMediaStats());
  QVERIFY(mine.at("moderators").is_object());
  QStringList keys;
  for (const auto& [key, value] : mine.at("moderators").items()) keys << QString::fromStdString(key);
  // Only its own key is present; the retired seed moderator's totals are left out.
  QCOMPARE(keys, QStringList{QStringLiteral("seed-moderator")});
  // Its own counts: the seeded items it created (two movies, one series).
  QCOMPARE(mine.at("moderators").at("seed-moderator").at("videos"), Value(2));
  QCOMPARE(mine.at("moderators").at("seed-moderator").at("series"), Value(1));

  setCloudServices(m_admin.identity, m_admin.database);
  const Value all = awaitResult(fetchMediaStats());
  QVERIFY(all.at("moderators").contains("seed-moderator"));
  QVERIFY(all.at("moderators").contains("seed-moderator-retired"));
  // The administrator's figures for seed-moderator equal the moderator's own, so the moderator's
  // reply is a filtered view, not different numbers.
  QCOMPARE(all.at("moderators").at("seed-moderator"), mine.at("moderators").at("seed-moderator"));
}

QTEST_MAIN(ModeratorsStackTest)
