// What the media library costs with a catalogue of 10,000 items.
//
// 1. Paging into the view: a shown MediaLibraryPanel (real model, delegate and
//    520-pixel list) on a back-end that answers at once; every "Load more"
//    page of 50 is timed from the request to the view having laid out and
//    painted, until all items are listed. Then the typed-query reset of the
//    full list and a scroll to the end.
// 2. With --stack: 10,000 items seeded into the Firestore emulator, then the
//    search round trip through the studio client and the back-end stand-in
//    (first page of the whole catalogue, of a word, and a page deep inside);
//    the seeded items are deleted afterwards.

#include <algorithm>
#include <cstdio>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include "app/core/cloudservices.h"
#include "app/core/httpclient.h"
#include "app/core/screens/studiotheme.h"
#include "app/core/settings.h"
#include "app/core/studioclient.h"
#include "app/core/studioconsolestate.h"
#include "app/media/medialibrarystate.h"
#include "app/media/screens/medialibrarypanel.h"
#include "core/awaittask.h"
#include "core/fakeidentity.h"

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Catalogue size, set from --items before any page is built.
int g_items = 10000;

// One page of up to 50 items from `offset`, with next_offset at its end: for 10,000 items, offset
// 9,950 gives 50 items, next_offset 10,000 and has_more false. An index divisible by 3 makes a
// series, any other a movie.
cloud::Value pageAt(int offset) {
  cloud::Value items = cloud::Value::array();
  const int end = std::min(offset + 50, g_items);
  for (int i = offset; i < end; ++i) {
    const std::string id = "bench-" + std::to_string(i);
    items.push_back({{"id", id},
                     {"title", "Benchmark title number " + std::to_string(i)},
                     {"type", i % 3 ? "movie" : "series"},
                     {"quality", "1080p"},
                     {"genre", "Drama, Action"},
                     {"genres", {"Drama", "Action"}},
                     {"description", std::string(200, 'x')}});
  }
  return {{"items", items}, {"total", g_items}, {"next_offset", end}, {"has_more", end < g_items}};
}

// These back-end calls finish at once and ignore their flag and query, so the view timings measure
// the model and the widgets alone.
QCoro::Task<cloud::Value> instantPage(int offset, bool, QString) { co_return pageAt(offset); }
// Splits the total in two, the odd item going to the second figure: 10,001 gives 5,000 and 5,001.
QCoro::Task<MediaTotals> instantTotals() { co_return MediaTotals{g_items, g_items / 2, g_items - g_items / 2}; }
QCoro::Task<void> instantRemove(QString) { co_return; }

struct Stats {
  double min = 0, median = 0, p95 = 0, max = 0, mean = 0;
};
// Sorts a copy; the median is the upper middle element for an even count, and p95 takes index
// floor(0.95 * n) capped at the last, so 199 values give index 189. An empty list gives all zeros.
Stats statsOf(QList<double> values) {
  std::sort(values.begin(), values.end());
  Stats s;
  if (values.isEmpty()) return s;
  s.min = values.first();
  s.max = values.last();
  s.median = values[values.size() / 2];
  s.p95 = values[std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * 0.95))];
  double sum = 0;
  for (double v : values) sum += v;
  s.mean = sum / double(values.size());
  return s;
}
void print(const char* what, const Stats& s) {
  std::printf("%-44s min %7.3f  median %7.3f  p95 %7.3f  max %7.3f  mean %7.3f ms\n", what, s.min, s.median, s.p95,
              s.max, s.mean);
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Handles the queued events, such as layout requests, before the synchronous repaint, so the
// measured time ends with the window laid out and painted.
void settle(QWidget* window) {
  QCoreApplication::processEvents();
  window->repaint();  // lay out and paint now, as the next frame would
}

void benchView() {
  StudioConsoleState console(true);
  QWidget window;
  SectionBodyContext context;
  context.state = &console;
  context.context = &window;
  // The window is the panel's parent and owns it.
  auto* panel = new MediaLibraryPanel(context, {}, MediaLibraryBackend{&instantPage, &instantTotals, &instantRemove},
                                      &window);
  panel->resize(548, 900);
  window.resize(548, 900);
  window.show();
  settle(&window);
  MediaLibraryState* state = panel->state();

  QList<double> pages;
  // Pages are requested one after another until the state reports none left, each timed from the
  // request to the settled window.
  while (state->hasMore()) {
    QElapsedTimer t;
    t.start();
    state->loadSearchPage(true);
    settle(&window);
    pages.append(msSince(t));
  }
  std::printf("rows listed: %d (pages of 50 after the first: %lld)\n", state->itemCount(), (long long)pages.size());
  print("apply page of 50 + layout + paint", statsOf(pages));
  // The first size/10 pages; with 199 pages that is 19.
  QList<double> firstHalf = pages.mid(0, pages.size() / 10);
  // The same count from the end: with 199 pages, entries 180 to 198.
  QList<double> lastTenth = pages.mid(pages.size() - pages.size() / 10);
  print("  first tenth of the pages", statsOf(firstHalf));
  print("  last tenth (9,000+ rows listed)", statsOf(lastTenth));

  QList<double> scrolls;
  QScrollBar* bar = panel->resultsView()->verticalScrollBar();
  for (int step = 0; step < 100; ++step) {
    QElapsedTimer t;
    t.start();
    // Multiplying before dividing keeps integer steps exact: step 0 is the top and step 99 lands
    // on the maximum.
    bar->setValue(bar->maximum() * step / 99);
    // A synchronous repaint, so each step's time includes painting the rows now in view.
    panel->resultsView()->viewport()->repaint();
    scrolls.append(msSince(t));
  }
  print("scroll step + paint of the rows in view", statsOf(scrolls));

  QElapsedTimer t;
  t.start();
  state->onSearchTextChanged(QStringLiteral("bench"));  // empties 10,000 rows
  settle(&window);
  std::printf("%-44s %7.3f ms\n", "typed query: reset of the full list", msSince(t));

  QList<double> keys;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer k;
    k.start();
    // A different text each time, so every call is a real change of the query.
    state->onSearchTextChanged(QStringLiteral("bench %1").arg(i));
    settle(&window);
    keys.append(msSince(k));
  }
  print("keystroke on an empty list", statsOf(keys));
}

// --- against the stack ----------------------------------------------------------------

QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

// Sends one request and blocks until its reply; the Authorization header is added only when a
// bearer is given, and the request may take up to 120 seconds.
HttpResponse send(const QByteArray& method, const QString& url, const QByteArray& body, const QByteArray& bearer) {
  HttpRequest request;
  request.method = method;
  request.url = QUrl(url);
  request.headers = {{"Content-Type", "application/json"}};
  if (!bearer.isEmpty()) request.headers.push_back({"Authorization", "Bearer " + bearer});
  request.body = body;
  request.timeout = 120s;
  return velmora::testing::awaitResult(HttpClient::sendOnce(request));
}

void benchStack(int runs) {
  const QString firestore = env("FIRESTORE_EMULATOR_HOST", QStringLiteral("127.0.0.1:8080"));
  const QString auth = env("FIREBASE_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
  Settings s = settings();
  // Points the studio client at the stack, taking the environment's base URL when one is set.
  s.studioApiBaseUrl = env("VELMORA_STUDIO_API_BASE_URL", QStringLiteral("http://127.0.0.1:8787/api/studio"));
  overrideSettings(s);
  const QString project = settings().cloudAppOptions.projectId;
  const QString documents = QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents").arg(firestore, project);

  // The stack's admin password is read from its state directory; without it the stack part is
  // skipped.
  QFile passwordFile(env("VELMORA_DEVSTACK_STATE", QStringLiteral("devstack/.state")) + QStringLiteral("/admin-password"));
  if (!passwordFile.open(QIODevice::ReadOnly)) {
    std::printf("stack: no admin password file; is the stack started?\n");
    return;
  }
  const cloud::Value signInBody{{"email", "admin@velmora.test"},
                                {"password", QString::fromUtf8(passwordFile.readAll()).trimmed().toStdString()},
                                {"returnSecureToken", true}};
  const HttpResponse signedIn =
      send("POST", QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=any").arg(auth),
           QByteArray::fromStdString(signInBody.dump()), {});
  // at() throws when the sign-in reply has no idToken, which ends the benchmark.
  const std::string token = cloud::Value::parse(signedIn.body.toStdString()).at("idToken").get<std::string>();
  velmora::testing::FakeIdentityClient identity;
  identity.setUser(std::make_shared<velmora::testing::FakeUser>(QStringLiteral("seed-admin"),
                                                                QStringLiteral("admin@velmora.test"),
                                                                QString::fromStdString(token)));
  // Installs the signed-in identity, so the studio client's calls below carry its token.
  setCloudServices(&identity, nullptr);

  // A base-36 millisecond stamp makes this run's document names and titles unique.
  const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
  const QString prefix = QStringLiteral("projects/%1/databases/(default)/documents/media/bench-%2-").arg(project, stamp);
  // Writes or deletes the same names in commits of up to 500 writes: 10,000 items take 20 commits,
  // and a count that is not a multiple of 500 ends with a shorter one.
  const auto commitBatches = [&](bool remove) {
    for (int first = 0; first < g_items; first += 500) {
      cloud::Value writes = cloud::Value::array();
      for (int i = first; i < std::min(first + 500, g_items); ++i) {
        const std::string name = (prefix + QString::number(i)).toStdString();
        if (remove) {
          writes.push_back({{"delete", name}});
          continue;
        }
        const std::string title = QStringLiteral("Bench %1 title %2").arg(stamp).arg(i).toStdString();
        writes.push_back({{"update",
                           {{"name", name},
                            {"fields",
                             {{"title", {{"stringValue", title}}},
                              {"type", {{"stringValue", i % 3 ? "movie" : "series"}}},
                              {"quality", {{"stringValue", "1080p"}}},
                              {"genre", {{"stringValue", "Drama"}}},
                              {"updatedAt", {{"timestampValue", "2026-01-01T00:00:00Z"}}}}}}}});
      }
      const HttpResponse r = send("POST", documents + QStringLiteral(":commit"),
                                  QByteArray::fromStdString(cloud::Value{{"writes", writes}}.dump()), "owner");
      // A failed commit is printed and the remaining batches still run.
      if (r.status != 200) std::printf("commit failed: %d %s\n", r.status, r.body.left(200).constData());
    }
  };
  QElapsedTimer seeding;
  seeding.start();
  commitBatches(false);
  std::printf("seeded %d items in %.0f ms\n", g_items, msSince(seeding));

  // Times `runs` searches; the total printed is the one from the last reply.
  const auto roundTrips = [&](const char* what, int offset, const QString& query) {
    QList<double> times;
    int total = 0;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer t;
      t.start();
      const cloud::Value reply = velmora::testing::awaitResult(searchMedia(offset, false, query));
      times.append(msSince(t));
      total = reply.value("total", 0);
    }
    std::printf("(total %d) ", total);
    print(what, statsOf(times));
  };
  roundTrips("search: first page, whole catalogue", 0, QString());
  // Only this run's titles contain the stamp, so this search finds just the seeded items.
  roundTrips("search: first page of a word", 0, QStringLiteral("Bench %1").arg(stamp));
  roundTrips("search: page at offset 5000", 5000, QString());
  QList<double> totals;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    velmora::testing::awaitResult(loadMediaTotals());
    totals.append(msSince(t));
  }
  print("totals (GET /media/stats)", statsOf(totals));

  // Deletes the seeded items by the same names, then removes the installed identity.
  commitBatches(true);
  setCloudServices(nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyStudioTheme(app);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("items"), QStringLiteral("Catalogue size."), QStringLiteral("N"), QStringLiteral("10000")});
  parser.addOption({QStringLiteral("runs"), QStringLiteral("Round trips per search."), QStringLiteral("N"), QStringLiteral("10")});
  parser.addOption({QStringLiteral("stack"), QStringLiteral("Also time searches against the local stack.")});
  parser.process(app);
  // Set before benchView, so both parts use the same catalogue size.
  g_items = parser.value(QStringLiteral("items")).toInt();
  benchView();
  // The stack part runs only with --stack, after the view part.
  if (parser.isSet(QStringLiteral("stack"))) benchStack(parser.value(QStringLiteral("runs")).toInt());
  return 0;
}
