/*
 * Runs the media library panel against the local stack: the Firebase Auth emulator for sign-in,
 * the Firestore emulator for seeding and checking documents, and the studio service for search,
 * totals and delete. initTestCase must run first, because it signs in the seeded admin and
 * moderator, installs the fake identity client and commits this run's items in a single write.
 * Each test builds a Page, a window holding a real panel and a message bar, sets the signed-in
 * user itself, types a query through the search field and reads back the panel's state and
 * widgets. cleanupTestCase deletes every document id that seed recorded and unhooks the identity
 * client.
 */
#include "tst_medialibrarystack.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/core/cloudservices.h"
#include "app/core/errors.h"
#include "app/core/httpclient.h"
#include "app/core/screens/messagebarhost.h"
#include "app/core/screens/studiotheme.h"
#include "app/core/settings.h"
#include "app/core/studioconsolestate.h"
#include "app/media/screens/medialibrarydeletedialog.h"
#include "app/media/screens/medialibrarypanel.h"
#include "app/media/screens/medialibraryrowdelegate.h"
#include "app/media/screens/totalstile.h"
#include "core/awaittask.h"
#include "core/fakeidentity.h"
#include "core/seededpasswords.h"
#include "core/studiosettings.h"

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

// An unset variable and one set to an empty value are treated alike, so both fall back to the
// default.
QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}
QString authHost() { return env("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099")); }
QString firestoreHost() { return env("FIRESTORE_EMULATOR_HOST", QStringLiteral("127.0.0.1:8080")); }
// The Firestore REST documents root for the configured project, which is the base for the commit,
// GET and DELETE calls below.
QString documentsUrl() {
  return QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents")
      .arg(firestoreHost(), settings().cloudAppOptions.projectId);
}

// Sends one request and blocks until the reply arrives, with a 20 second limit. Emulator calls use
// the default bearer, and sign-in passes its own.
HttpResponse send(const QByteArray& method, const QString& url, const QByteArray& body = {}, const QByteArray& bearer = "owner") {
  HttpRequest request;
  request.method = method;
  request.url = QUrl(url);
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + bearer}};
  request.body = body;
  request.timeout = 20s;
  return awaitResult(HttpClient::sendOnce(request));
}

// Exchanges an email and password for an ID token through the auth emulator's REST sign-in. Any
// non-200 status returns an empty string, which initTestCase checks for.
QString signIn(const QString& email, const QString& password) {
  const cloud::Value body{{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}};
  const HttpResponse response = send(
      "POST",
      QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any").arg(authHost()),
      QByteArray::fromStdString(body.dump()), {});
  if (response.status != 200) return {};
  return QString::fromStdString(cloud::Value::parse(response.body.toStdString()).at("idToken").get<std::string>());
}

// One media document to seed. updatedAtMs becomes both updatedAt and createdAt, and an empty
// seriesStatus leaves that field out of the document.
struct Seeded {
  QString id;
  QString title;
  QString type = QStringLiteral("movie");
  QString seriesStatus;
  qint64 updatedAtMs = 0;
};

// The current time and a random number, both written in base 36. Every id and title is built from
// this, so queries match only the items seeded by this run.
const QString g_stamp =
    QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + QString::number(QRandomGenerator::global()->bounded(46656), 36);
FakeIdentityClient g_identity;
std::shared_ptr<FakeUser> g_admin;
std::shared_ptr<FakeUser> g_moderator;
// Each id written by seed, so cleanupTestCase can delete it.
QStringList g_written;

// Writes the items in one commit, straight on the emulator (as its owner).
bool seed(const QList<Seeded>& items) {
  // Every item becomes an "update" write in the same commit, so the items land together or not at
  // all.
  cloud::Value writes = cloud::Value::array();
  const QString prefix = QStringLiteral("projects/%1/databases/(default)/documents/media/").arg(settings().cloudAppOptions.projectId);
  for (const Seeded& item : items) {
    // The timestamp is written in UTC with milliseconds, so items seeded one second apart keep
    // their order in the newest-first listing.
    const std::string when =
        QDateTime::fromMSecsSinceEpoch(item.updatedAtMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    cloud::Value fields{{"title", {{"stringValue", item.title.toStdString()}}},
                        {"type", {{"stringValue", item.type.toStdString()}}},
                        {"quality", {{"stringValue", "1080p"}}},
                        {"genre", {{"stringValue", "Drama"}}},
                        {"genres", {{"arrayValue", {{"values", {{{"stringValue", "Drama"}}}}}}}},
                        {"createdByUid", {{"stringValue", "seed-admin"}}},
                        {"updatedAt", {{"timestampValue", when}}},
                        {"createdAt", {{"timestampValue", when}}}};
    if (!item.seriesStatus.isEmpty()) fields["seriesStatus"] = {{"stringValue", item.seriesStatus.toStdString()}};
    writes.push_back({{"update", {{"name", (prefix + item.id).toStdString()}, {"fields", fields}}}});
    // The id is recorded before the commit is sent. After a failed commit, cleanup still issues a
    // DELETE for it, and the result of that call is not checked.
    g_written << item.id;
  }
  const HttpResponse response =
      send("POST", documentsUrl() + QStringLiteral(":commit"), QByteArray::fromStdString(cloud::Value{{"writes", writes}}.dump()));
  return response.status == 200;
}

// A section page stand-in around a panel on the real studio client.
struct Page {
  // Declared before window, so it is destroyed after it. The panel, owned by window, is handed a
  // pointer to this through context.state.
  StudioConsoleState console{true};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MessageBarHost* messages = nullptr;
  MediaLibraryPanel* panel = nullptr;

  // ongoingOnly selects the ongoing section and its filter. moderator also sets the owner uid to
  // the seeded moderator's. The save callback passed to the panel does nothing.
  Page(bool ongoingOnly, bool moderator) {
    auto* column = new QVBoxLayout(window.get());
    SectionBodyContext context;
    context.state = &console;
    context.context = window.get();
    context.section = ongoingOnly ? AdminSection::ongoing : AdminSection::media;
    context.ongoingOnly = ongoingOnly;
    context.isModerator = moderator;
    if (moderator) context.ownerUid = QStringLiteral("seed-moderator");
    panel = new MediaLibraryPanel(context, [](const QString&, const cloud::Value&) {}, MediaLibraryBackend::studio(),
                                  window.get());
    column->addWidget(panel);
    messages = new MessageBarHost(window.get());
    column->addWidget(messages);
    window->resize(560, 1000);
    window->show();
  }
  MediaLibraryState* state() const { return panel->state(); }
  // Types like the staff do and waits for the first page of the query.
  bool search(const QString& text) {
    panel->searchField()->clear();
    panel->searchField()->setFocus();
    QTest::keyClicks(panel->searchField(), text);
    return QTest::qWaitFor([this, text] {
      return state()->query() == text.trimmed() && !state()->searchPending() && !state()->loading();
    }, 20000);
  }
  QStringList titles() const {
    QStringList out;
    for (const MediaLibraryRow& row : state()->items()->rows()) out << row.title;
    return out;
  }
  // Returns the row's index in the listed rows, or -1 if the id is not listed.
  int rowOf(const QString& id) const {
    const auto& rows = state()->items()->rows();
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].id == id) return i;
    return -1;
  }
};

const int kPagingItems = 63;
// The item number is padded to two digits, so titles sort and compare the same way for items 0 to
// 62.
QString pagingTitle(int i) { return QStringLiteral("Paging %1 item %2").arg(g_stamp).arg(i, 2, 10, QLatin1Char('0')); }

}  // namespace

void MediaLibraryStackTest::initTestCase() {
  applyStudioTheme(*qApp);
  // The studio base URL can be overridden from the environment, as the emulator hosts can.
  velmora::testing::useStudioAt(env("VELMORA_STUDIO_API_BASE_URL", QStringLiteral("http://127.0.0.1:8787/api/studio")));
  const QString adminPassword = seededPassword(QStringLiteral("admin"));
  const QString moderatorPassword = seededPassword(QStringLiteral("moderator"));
  // An empty password means the stack's state directory has no seeded accounts, so the test stops
  // here before trying any sign-in.
  QVERIFY2(!adminPassword.isEmpty() && !moderatorPassword.isEmpty(),
           qPrintable(QStringLiteral("no seeded passwords in %1; is the stack started?").arg(devstackStateDir())));
  const QString adminToken = signIn(QStringLiteral("admin@velmora.test"), adminPassword);
  const QString moderatorToken = signIn(QStringLiteral("moderator@velmora.test"), moderatorPassword);
  QVERIFY(!adminToken.isEmpty() && !moderatorToken.isEmpty());
  g_admin = std::make_shared<FakeUser>(QStringLiteral("seed-admin"), QStringLiteral("admin@velmora.test"), adminToken);
  g_moderator =
      std::make_shared<FakeUser>(QStringLiteral("seed-moderator"), QStringLiteral("moderator@velmora.test"), moderatorToken);
  // The admin is the default user. Each test sets its own user again, so an early failure in the
  // moderator test cannot leak into the next test.
  g_identity.setUser(g_admin);
  setCloudServices(&g_identity, nullptr);

  // Newest first: item 62 has the latest update time.
  const qint64 base = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
  QList<Seeded> items;
  for (int i = 0; i < kPagingItems; ++i)
    items.append({QStringLiteral("library-stack-%1-%2").arg(g_stamp).arg(i), pagingTitle(i), QStringLiteral("movie"), {},
                  base + i * 1000});
  // Two series share the "Serial" word, one ongoing and one completed, so the ongoing section's
  // filter can be seen to drop one of them.
  items.append({QStringLiteral("library-stack-%1-ongoing").arg(g_stamp), QStringLiteral("Serial %1 running").arg(g_stamp),
                QStringLiteral("series"), QStringLiteral("ongoing"), base});
  items.append({QStringLiteral("library-stack-%1-completed").arg(g_stamp), QStringLiteral("Serial %1 ended").arg(g_stamp),
                QStringLiteral("series"), QStringLiteral("completed"), base});
  items.append({QStringLiteral("library-stack-%1-delete").arg(g_stamp), QStringLiteral("Delete %1 me").arg(g_stamp),
                QStringLiteral("movie"), {}, base});
  QVERIFY(seed(items));
}

void MediaLibraryStackTest::cleanupTestCase() {
  // Includes the id that the delete test already removed; the status of each DELETE is ignored.
  for (const QString& id : std::as_const(g_written)) send("DELETE", documentsUrl() + QStringLiteral("/media/") + id);
  // Removes the pointer to g_identity from the cloud services before the global itself is
  // destroyed.
  setCloudServices(nullptr, nullptr);
}

void MediaLibraryStackTest::pagesThroughMoreThanFiftyItems() {
  g_identity.setUser(g_admin);
  Page page(false, false);
  QVERIFY(page.search(QStringLiteral("Paging ") + g_stamp));
  // 63 items match but one page holds 50. Newest first, that page runs from item 62 down to item
  // 13, since 62 − 13 + 1 = 50.
  QCOMPARE(page.state()->itemCount(), 50);
  QCOMPARE(page.panel->countLineText(), QStringLiteral("63 results \u2022 showing 50"));
  QCOMPARE(page.titles().first(), pagingTitle(62));
  QCOMPARE(page.titles().last(), pagingTitle(13));
  QVERIFY(page.panel->loadMoreButton()->isVisibleTo(page.panel));
  QCOMPARE(page.panel->loadMoreButton()->text(), QStringLiteral("Load more results"));

  QTest::mouseClick(page.panel->loadMoreButton(), Qt::LeftButton);
  // The second page brings items 12 down to 0, 13 rows, which makes 63. removeDuplicates returning
  // 0 shows the two pages did not overlap.
  QTRY_COMPARE_WITH_TIMEOUT(page.state()->itemCount(), 63, 20000);
  QCOMPARE(page.panel->countLineText(), QStringLiteral("63 results \u2022 showing 63"));
  QCOMPARE(page.titles().last(), pagingTitle(0));
  QCOMPARE(page.titles().removeDuplicates(), 0);
  QVERIFY(!page.state()->hasMore());
  QVERIFY(!page.panel->loadMoreButton()->isVisibleTo(page.panel));

  // The totals row shows the stand-in's counts.
  QTRY_VERIFY_WITH_TIMEOUT(page.state()->totals().shown == MediaLibraryTotals::Shown::ready, 20000);
  const QList<TotalsTile*> tiles = page.panel->totalsTiles();
  // The catalogue holds at least the 63 paging items plus the 3 extra items from this run. The
  // third tile must equal the sum of the first two.
  QVERIFY(tiles[2]->count() >= kPagingItems + 3);
  QCOMPARE(tiles[2]->count(), tiles[0]->count() + tiles[1]->count());
}

void MediaLibraryStackTest::findsASeededTitle() {
  g_identity.setUser(g_admin);
  Page page(false, false);
  // The surrounding spaces are trimmed before searching. The title is not seeded by this run, so
  // it comes from the stack's own data.
  QVERIFY(page.search(QStringLiteral("  night train ")));
  QVERIFY2(page.titles().contains(QStringLiteral("Night Train to Mandalay")), qPrintable(page.titles().join(", ")));
  QVERIFY(page.state()->total() >= 1);
  QVERIFY(page.panel->clearSearchAction()->isVisible());

  page.panel->clearSearchAction()->trigger();  // back to the whole catalogue
  QTRY_VERIFY_WITH_TIMEOUT(!page.state()->loading() && page.state()->itemCount() > 0, 20000);
  // With the query cleared, the whole catalogue is listed, and it includes every item this run
  // seeded.
  QVERIFY(page.state()->total() >= kPagingItems + 3);
}

void MediaLibraryStackTest::moderatorListsButCannotDelete() {
  g_identity.setUser(g_moderator);
  Page page(false, true);
  QVERIFY(page.search(QStringLiteral("Paging ") + g_stamp));
  QCOMPARE(page.state()->itemCount(), 50);
  // Only the first page is checked. Every row keeps Edit enabled and hides Delete for a moderator.
  for (int row = 0; row < page.state()->itemCount(); ++row) {
    QVERIFY(page.panel->rowActions(row).editEnabled);
    QVERIFY(!page.panel->rowActions(row).deleteShown);
  }
  g_identity.setUser(g_admin);
}

void MediaLibraryStackTest::administratorDeletesAfterConfirming() {
  g_identity.setUser(g_admin);
  const QString id = QStringLiteral("library-stack-%1-delete").arg(g_stamp);
  const QString title = QStringLiteral("Delete %1 me").arg(g_stamp);
  Page page(false, false);
  QVERIFY(page.search(QStringLiteral("Delete ") + g_stamp));
  QCOMPARE(page.titles(), QStringList{title});

  QListView* list = page.panel->resultsView();
  // The click goes to the viewport at the centre of the remove button that the row delegate
  // computes for this row's rectangle.
  const QRect rowRect = list->visualRect(list->model()->index(page.rowOf(id), 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    MediaLibraryRowDelegate::buttonRect(rowRect, MediaLibraryRowDelegate::Button::remove, true).center());
  auto* dialog = page.panel->findChild<MediaLibraryDeleteDialog*>();
  QVERIFY(dialog);
  QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(page.messages->currentText(), QStringLiteral("Deleted \"%1\".").arg(title), 20000);
  // A search was active, so the row is removed from the list without reloading the page, which
  // leaves it empty.
  QCOMPARE(page.state()->itemCount(), 0);
  // A 404 from the emulator shows that the document itself is gone.
  QCOMPARE(send("GET", documentsUrl() + QStringLiteral("/media/") + id).status, 404);
}

void MediaLibraryStackTest::ongoingSectionListsOngoingSeriesOnly() {
  g_identity.setUser(g_admin);
  Page page(true, false);
  QVERIFY(page.search(QStringLiteral("Serial ") + g_stamp));
  QCOMPARE(page.titles(), QStringList{QStringLiteral("Serial %1 running").arg(g_stamp)});
  // The search matches both series, but only the ongoing one is listed. The totals widget is
  // hidden in this section.
  QVERIFY(!page.panel->findChild<QWidget*>(QStringLiteral("mediaLibraryTotals"))->isVisibleTo(page.panel));
}

// Widget tests need a full QApplication, so the widget test main is used.
QTEST_MAIN(MediaLibraryStackTest)
