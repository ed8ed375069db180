// Cost of the users section with 200 listed accounts: seeds 200 accounts
// (newest of the list by a far-future lastSeenAt), half of them with a
// two-device roster and half with two legacy device documents, opens the
// real UsersPanel on a section page offscreen and prints:
// - the time until every card shows and until every card's devices show;
// - resident memory before and after, and the widgets made;
// - the time to paint the page and to scroll through all cards;
// - requests and documents read per minute while the page stays open
//   idle, and the client's CPU time per minute.
// --transport poll measures the streams polled over REST instead of on the
// Listen channel. The seeded documents are deleted at the end unless --keep
// is given.

#include <cstdio>
#include <functional>
#include <memory>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <qcoro/qcorotask.h>

#include "admin/screens/devicerosterview.h"
#include "admin/screens/useraccountcard.h"
#include "admin/screens/userspanel.h"
#include "admin/useraccountpaths.h"
#include "benchkit.h"
#include "cloudservices.h"
#include "firestoreclient.h"
#include "sectionpage.h"
#include "studiotheme.h"

using cloud::Value;
using namespace velmora;
using namespace velmora::bench;

namespace {

void commitAll(cloud::FirestoreClient& writer, const std::vector<std::pair<QString, Value>>& sets,
               const QStringList& deletes) {
  std::unique_ptr<cloud::WriteBatch> batch = writer.batch();
  int writes = 0;
  const auto flush = [&] {
    run(batch->commit());
    batch = writer.batch();
    writes = 0;
  };
  for (const auto& [path, data] : sets) {
    batch->set(path, data);
    if (++writes >= 400) flush();
  }
  for (const QString& path : deletes) {
    batch->remove(path);
    if (++writes >= 400) flush();
  }
  if (writes > 0) flush();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("seconds"), QStringLiteral("Idle time measured (default 60)."), QStringLiteral("S"),
                    QStringLiteral("60")});
  parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the seeded documents.")});
  parser.addOption({QStringLiteral("transport"), QStringLiteral("Snapshot streams: listen (default) or poll."),
                    QStringLiteral("T"), QStringLiteral("listen")});
  parser.process(app);
  const int seconds = parser.value(QStringLiteral("seconds")).toInt();
  applyStudioTheme(app);

  QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
  if (host.isEmpty()) host = QStringLiteral("127.0.0.1:8080");
  const auto owner = []() -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
  cloud::FirestoreClient db(QStringLiteral("demo-velmora"), host, owner);
  cloud::FirestoreClient writer(QStringLiteral("demo-velmora"), host, owner);
  const bool polling = parser.value(QStringLiteral("transport")) == QStringLiteral("poll");
  db.setStreamTransport(polling ? cloud::StreamTransport::Polling : cloud::StreamTransport::Listen);

  // Seed 200 accounts: even ones with a roster of two, odd ones with two
  // legacy device documents.
  const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
  const qint64 futureMicros = (nowMs + 3650LL * 86'400'000LL) * 1000;
  const QString run = QStringLiteral("bench%1").arg(nowMs % 100000000);
  std::vector<std::pair<QString, Value>> sets;
  QStringList written;
  int deviceDocuments = 0;
  for (int i = 0; i < 200; ++i) {
    const QString id = QStringLiteral("%1-%2").arg(run).arg(i, 3, 10, QLatin1Char('0'));
    Value account{{"displayName", "Viewer " + std::to_string(i)},
                  {"phone", "+95 9 " + std::to_string(420100000 + i)},
                  {"lastSeenAt", cloud::timestampFromMicros(futureMicros - i * 1'000'000LL)}};
    if (i % 3 == 0) account["licenseExpiresAt"] = cloud::timestampFromMicros((nowMs + 30 * 86'400'000LL) * 1000);
    if (i % 7 == 0) account["disabled"] = true;
    sets.emplace_back(telegramAccountPath(id), account);
    written << telegramAccountPath(id);
    Value roster{{"schemaVersion", 1}, {"revision", 1}, {"devices", Value::object()}};
    for (int d = 0; d < 2; ++d) {
      const QString hash = QStringLiteral("%1h%2").arg(id).arg(d);
      if (i % 2 == 0) {
        roster["devices"][hash.toStdString()] =
            Value{{"sessionId", "s" + std::to_string(d)}, {"lastSeenAt", nowMs - d * 3'600'000LL},
                  {"deviceType", d == 0 ? "tv" : "phone"}};
      } else {
        sets.emplace_back(accountDevicePath(id, hash),
                          Value{{"model", d == 0 ? "Pixel 7" : "iPad Air"},
                                {"lastSeenAt", cloud::timestampFromMicros((nowMs - d * 3'600'000LL) * 1000)}});
        written << accountDevicePath(id, hash);
        ++deviceDocuments;
      }
    }
    if (i % 2 == 0) {
      sets.emplace_back(deviceAdmissionPath(id), roster);
      written << deviceAdmissionPath(id);
    }
  }
  std::printf("seeding 200 accounts (%d device documents, 100 rosters) at %s ...\n", deviceDocuments, qPrintable(host));
  std::fflush(stdout);
  commitAll(writer, sets, {});

  setCloudServices(nullptr, &db);
  const long rssBefore = residentKiB();
  const double cpuBefore = cpuSeconds();
  const quint64 requestsBefore = db.requestCount();
  QElapsedTimer clock;
  clock.start();
  auto* panel = new UsersPanel(&db);
  SectionPage page(AdminSection::users, panel);
  page.resize(1280, 720);
  page.show();
  const qint64 builtMs = clock.elapsed();

  const auto devicesShown = [&](int upTo) {
    const QList<UserAccountCard*> cards = panel->cards();
    for (int i = 0; i < qMin(upTo, int(cards.size())); ++i) {
      if (!cards[i]->rosterView()->statusText().isEmpty()) return false;
    }
    return !cards.isEmpty();
  };
  if (!waitUntil([&] { return panel->listedCount() == 200 && !panel->cards().isEmpty(); }, 120000)) {
    std::printf("the list did not arrive\n");
  }
  const qint64 listMs = clock.elapsed();
  waitUntil([&] { return devicesShown(4); }, 120000);
  const qint64 firstScreenMs = clock.elapsed();
  waitUntil([] { return false; }, 500);  // let the first batches settle
  const int firstCards = int(panel->cards().size());
  const quint64 requestsToOpen = db.requestCount() - requestsBefore;
  const double cpuToOpen = cpuSeconds() - cpuBefore;
  const long rssOpen = residentKiB();

  const auto idleFor = [&](int idleSeconds, double& requestsPerMinute, double& cpuPerMinute,
                           double& documentsPerMinute) {
    const quint64 requests = db.requestCount();
    const quint64 documents = db.documentReadCount();
    const double cpu = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    waitUntil([] { return false; }, idleSeconds * 1000);
    const double minutes = double(idle.elapsed()) / 60000.0;
    requestsPerMinute = double(db.requestCount() - requests) / minutes;
    cpuPerMinute = (cpuSeconds() - cpu) / minutes;
    documentsPerMinute = double(db.documentReadCount() - documents) / minutes;
  };
  std::printf("open with %d cards; measuring %d s idle at the top ...\n", firstCards, seconds / 2);
  std::fflush(stdout);
  double topRequests = 0;
  double topCpu = 0;
  double topDocuments = 0;
  idleFor(seconds / 2, topRequests, topCpu, topDocuments);

  // Scroll to the end as a reader would, half a page at a time; cards come
  // as they near the view.
  auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  qint64 worstStepMs = 0;
  int steps = 0;
  QElapsedTimer scrolling;
  scrolling.start();
  while ((panel->cards().size() < 200 || bar->value() < bar->maximum()) && scrolling.elapsed() < 300000) {
    QElapsedTimer one;
    one.start();
    bar->setValue(qMin(bar->maximum(), bar->value() + page.height() / 2));
    (void)scroll->viewport()->grab();
    worstStepMs = qMax(worstStepMs, one.elapsed());
    ++steps;
    waitUntil([] { return false; }, 50);
  }
  const qint64 scrollMs = scrolling.elapsed();
  const qint64 allCardsMs = clock.elapsed();
  waitUntil([&] { return devicesShown(200); }, 120000);
  const qint64 allDevicesMs = clock.elapsed();
  const int widgets = int(panel->findChildren<QWidget*>().size());
  QElapsedTimer paint;
  paint.start();
  (void)page.grab();
  const qint64 frameMs = paint.elapsed();

  std::printf("all 200 cards made; measuring %d s idle ...\n", seconds);
  std::fflush(stdout);
  double fullRequests = 0;
  double fullCpu = 0;
  double fullDocuments = 0;
  idleFor(seconds, fullRequests, fullCpu, fullDocuments);

  if (db.streamsListen()) {
    std::printf("\nusers panel, 200 accounts, streams on the Listen channel, window 1280x720\n");
  } else {
    std::printf("\nusers panel, 200 accounts, streams polled every %lld ms, window 1280x720\n",
                qlonglong(db.pollInterval().count()));
  }
  std::printf("  panel built (synchronous)          %6lld ms\n", qlonglong(builtMs));
  std::printf("  list shown (%2d cards made)         %6lld ms\n", firstCards, qlonglong(listMs));
  std::printf("  first 4 cards' devices shown       %6lld ms\n", qlonglong(firstScreenMs));
  std::printf("  requests / CPU to open             %6llu / %.2f s\n", static_cast<unsigned long long>(requestsToOpen), cpuToOpen);
  std::printf("  resident memory open               %6ld -> %ld KiB\n", rssBefore, rssOpen);
  std::printf("  idle at the top: requests/min      %8.0f, documents/min %.0f, CPU %.2f s/min\n", topRequests,
              topDocuments, topCpu);
  std::printf("  scroll to the end (%3d steps)      %6lld ms, worst step %lld ms\n", steps, qlonglong(scrollMs), qlonglong(worstStepMs));
  std::printf("  all 200 cards made / devices shown %6lld / %lld ms after opening\n", qlonglong(allCardsMs), qlonglong(allDevicesMs));
  std::printf("  widgets in the panel               %6d\n", widgets);
  std::printf("  one frame of the page              %6lld ms\n", qlonglong(frameMs));
  std::printf("  idle with 200 cards: requests/min  %8.0f, CPU %.2f s/min\n", fullRequests, fullCpu);
  std::printf("  idle documents read per minute     %8.0f\n", fullDocuments);
  std::printf("  resident memory with 200 cards     %6ld KiB\n", residentKiB());

  setCloudServices(nullptr, nullptr);
  if (!parser.isSet(QStringLiteral("keep"))) commitAll(writer, {}, written);
  return 0;
}
