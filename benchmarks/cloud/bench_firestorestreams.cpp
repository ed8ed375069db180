// Cost of the snapshot streams of the users section, polled over REST and on
// the Listen channel, side by side in one run: every account card listens to
// its roster document (telegram_device_admissions/<id>) and to its devices
// sub-collection ordered by lastSeenAt descending, and the list itself
// follows telegram_accounts ordered by lastSeenAt descending, limited to 200.
// Each transport is measured idle (nothing changes) and then while a second
// client changes devices, so the figures include deliveries and the delay
// with which another writer's change shows.
//
// Prints, per transport: the time to the first snapshot of every stream;
// requests and documents received per minute, idle and busy; the client's
// CPU time per minute; the growth of its resident memory; and the delay of
// other writers' changes.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

#include "benchkit.h"
#include "firestoreclient.h"

using cloud::Value;

using namespace velmora::bench;

// Seeds the emulator through a polling writer client, then for each chosen transport opens a fresh
// client with one roster document stream and one devices query per account plus the accounts list
// query, and waits until each of them has delivered once. It then runs an idle period and a busy
// period in which a timer has the writer relabel one random account's first device, and prints the
// request, document, CPU, memory and delay figures of each period. A change counts as seen when a
// delivered device carries the label "Changed <ms>" whose stamp `pendingChange` recorded for that
// path at write time. The seeded collections are not deleted afterwards.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("accounts"), QStringLiteral("Accounts (default 200)."), QStringLiteral("N"), QStringLiteral("200")});
  parser.addOption({QStringLiteral("seconds"), QStringLiteral("Measured time with changes (default 60)."), QStringLiteral("S"), QStringLiteral("60")});
  parser.addOption({QStringLiteral("idle-seconds"), QStringLiteral("Measured time without changes (default 30)."),
                    QStringLiteral("S"), QStringLiteral("30")});
  parser.addOption({QStringLiteral("interval-ms"), QStringLiteral("Poll interval (default 2000)."), QStringLiteral("MS"), QStringLiteral("2000")});
  parser.addOption({QStringLiteral("writes-per-second"), QStringLiteral("Device changes by another writer (default 1)."),
                    QStringLiteral("W"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("transport"), QStringLiteral("poll, listen or both (default both)."),
                    QStringLiteral("T"), QStringLiteral("both")});
  parser.process(app);
  const int accounts = parser.value(QStringLiteral("accounts")).toInt();
  const int seconds = parser.value(QStringLiteral("seconds")).toInt();
  const int idleSeconds = parser.value(QStringLiteral("idle-seconds")).toInt();
  const int intervalMs = parser.value(QStringLiteral("interval-ms")).toInt();
  const double writesPerSecond = parser.value(QStringLiteral("writes-per-second")).toDouble();
  const QString transports = parser.value(QStringLiteral("transport"));

  QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
  if (host.isEmpty()) host = QStringLiteral("127.0.0.1:8080");
  const auto owner = []() -> QCoro::Task<QString> { co_return QStringLiteral("owner"); };
  cloud::FirestoreClient writer(QStringLiteral("demo-velmora"), host, owner);
  writer.setStreamTransport(cloud::StreamTransport::Polling);

  // Milliseconds since the epoch, modulo 100,000,000, keep each run in fresh collections; a clock
  // reading ending in ...123456 gives the prefix "bench123456_".
  const QString prefix = QStringLiteral("bench%1_").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
  const QString accountsPath = prefix + QStringLiteral("telegram_accounts");
  const QString rostersPath = prefix + QStringLiteral("telegram_device_admissions");

  // Seed: accounts with two devices each and a roster document.
  std::printf("seeding %d accounts at %s ...\n", accounts, qPrintable(host));
  std::fflush(stdout);
  {
    std::unique_ptr<cloud::WriteBatch> batch = writer.batch();
    int writes = 0;
    // Each account adds four writes: its account document, two devices and its roster document.
    for (int i = 0; i < accounts; ++i) {
      const QString id = QString::number(100000 + i);
      batch->set(accountsPath + u'/' + id, Value{{"lastSeenAt", cloud::serverTimestamp()}, {"disabled", false}});
      Value devices = Value::object();
      for (int d = 0; d < 2; ++d) {
        // Device ids read h<account index>x<device>, so account 5 has h5x0 and h5x1; the change
        // timer below only ever rewrites h<i>x0.
        const QString device = QStringLiteral("h%1x%2").arg(i).arg(d);
        batch->set(accountsPath + u'/' + id + QStringLiteral("/devices/") + device,
                   Value{{"lastSeenAt", std::int64_t(1797396879000) + d}, {"label", "Phone"}});
        devices[device.toStdString()] = Value{{"sessionId", "s"}, {"lastSeenAt", 1}};
      }
      batch->set(rostersPath + u'/' + id, Value{{"schemaVersion", 1}, {"revision", 1}, {"devices", devices}});
      writes += 4;
      // Since every account adds exactly four writes, each full batch holds 400 writes, or 100
      // accounts; 250 accounts give two commits of 400 and a last one of 200 below.
      if (writes >= 400) {
        run(batch->commit());
        batch = writer.batch();
        writes = 0;
      }
    }
    if (writes > 0) run(batch->commit());
  }

  // Everything a transport needs lives in this lambda, so each run gets its own client, counters
  // and subscriptions, and they are gone before the next transport starts.
  const auto measure = [&](cloud::StreamTransport transport, const char* name) {
    // Read before the client exists, so the growth printed later covers the client and all its
    // streams.
    const long residentBefore = residentKiB();
    cloud::FirestoreClient db(QStringLiteral("demo-velmora"), host, owner);
    db.setStreamTransport(transport);
    db.setPollInterval(std::chrono::milliseconds{intervalMs});
    // Streams of the users section.
    QObject context;
    // Watches no events; it wakes only through the notify() calls in the stream callbacks.
    Wake delivered;  // every stream delivery wakes the wait for the first snapshots
    std::vector<cloud::SubscriptionPtr> subscriptions;
    int firstSnapshots = 0;
    quint64 deliveries = 0;
    QHash<QString, qint64> pendingChange;  // device path -> when it was written (ms)
    std::vector<qint64> delays;
    QElapsedTimer clock;
    clock.start();
    // Shared by the device queries; `first` is the caller's per-stream flag, updated in place. A
    // matched change is erased, so each change yields at most one delay.
    const auto noteQuery = [&](const cloud::QuerySnapshot& snapshot, bool& first) {
      ++deliveries;
      delivered.notify();
      if (!first) {
        first = true;
        ++firstSnapshots;
      }
      for (const cloud::DocumentSnapshot& doc : snapshot.docs) {
        const auto it = pendingChange.find(doc.path);
        if (it != pendingChange.end() && doc.data.value("label", std::string()) == "Changed " + std::to_string(*it)) {
          delays.push_back(clock.elapsed() - *it);
          pendingChange.erase(it);
        }
      }
  };
  // One flag per stream: slot 2*i for account i's roster document, 2*i+1 for its devices query,
  // and the last slot for the accounts list; 200 accounts give 401 slots, the list at slot 400.
  std::vector<char> firstSeen(size_t(accounts) * 2 + 1, 0);
  const quint64 requestsBeforeOpen = db.requestCount();
  for (int i = 0; i < accounts; ++i) {
    const QString id = QString::number(100000 + i);
    subscriptions.push_back(db.listenDocument(
        rostersPath + u'/' + id, &context,
        [&, slot = size_t(i) * 2](const cloud::DocumentSnapshot&) {
          ++deliveries;
          delivered.notify();
          if (!firstSeen[slot]) {
            firstSeen[slot] = 1;
            ++firstSnapshots;
          }
        },
        [](const cloud::CloudError& error) { std::printf("document stream error: %s\n", error.what()); }));
    subscriptions.push_back(db.listenQuery(
        cloud::Query(accountsPath + u'/' + id + QStringLiteral("/devices")).orderBy(QStringLiteral("lastSeenAt"), true),
        &context,
        [&, slot = size_t(i) * 2 + 1](const cloud::QuerySnapshot& snapshot) {
          // Copied into a bool because an element of a vector<char> cannot bind to noteQuery's
          // bool&.
          bool first = firstSeen[slot];
          noteQuery(snapshot, first);
          firstSeen[slot] = first;
        },
        [](const cloud::CloudError& error) { std::printf("query stream error: %s\n", error.what()); }));
  }
  subscriptions.push_back(db.listenQuery(
      cloud::Query(accountsPath).orderBy(QStringLiteral("lastSeenAt"), true).limit(200), &context,
      [&](const cloud::QuerySnapshot&) {
        ++deliveries;
        delivered.notify();
        if (!firstSeen.back()) {
          firstSeen.back() = 1;
          ++firstSnapshots;
        }
      }));
  // Twice the account count plus one, the figure that firstSnapshots must reach.
  const int streams = int(subscriptions.size());
  // The result is not checked: after 60 seconds the wait ends anyway, and firstAllMs then reports
  // that time even if some streams never delivered.
  waitFor(delivered, [&] { return firstSnapshots == streams; }, 60000);
  const qint64 firstAllMs = clock.elapsed();
  const quint64 requestsToOpen = db.requestCount() - requestsBeforeOpen;

  // Idle: nothing changes.
  const quint64 idleRequestsBefore = db.requestCount();
  const quint64 idleDocumentsBefore = db.documentReadCount();
  const double idleCpuBefore = cpuSeconds();
  const qint64 idleStartMs = clock.elapsed();
  idleFor(idleSeconds * 1000);
  // The floor of 1e-9 keeps the per-minute rates finite when --idle-seconds is 0.
  const double idleMinutes = std::max(double(clock.elapsed() - idleStartMs) / 60000.0, 1e-9);
  const double idleCpu = cpuSeconds() - idleCpuBefore;
  const quint64 idleRequests = db.requestCount() - idleRequestsBefore;
  const quint64 idleDocuments = db.documentReadCount() - idleDocumentsBefore;

  // Measured run: another writer changes devices meanwhile.
  QTimer changes;
  int changeCount = 0;
  // The handler is bound to `context`, so no change is written after the measure run ends and
  // `context` is destroyed.
  QObject::connect(&changes, &QTimer::timeout, &context, [&] {
    const int i = QRandomGenerator::global()->bounded(accounts);
    const QString path = accountsPath + u'/' + QString::number(100000 + i) + QStringLiteral("/devices/h") +
                         QString::number(i) + QStringLiteral("x0");
    const qint64 at = clock.elapsed();
    // Inserting replaces an earlier pending entry for the same path, so a change overwritten
    // before it was seen never gets a delay.
    pendingChange.insert(path, at);
    ++changeCount;
    // The path and stamp are taken as parameters, which a coroutine copies into its frame, so the
    // write keeps valid values after the timer handler has returned; a failed write is only
    // printed.
    [](cloud::FirestoreClient& w, QString p, qint64 stamp) -> QCoro::Task<void> {
      const Value change{{"label", "Changed " + std::to_string(stamp)}};
      try {
        // A merge set, so only the label changes and the device keeps its lastSeenAt.
        co_await w.setDocument(p, change, cloud::SetOptions{true});
      } catch (const cloud::CloudError& error) {
        std::printf("writer error: %s\n", error.what());
      }
    }(writer, path, at);
  });
  // The interval is 1000 / rate in whole milliseconds: 1 write per second gives 1000 ms, 2.5 gives
  // 400 ms; a rate of 0 or less starts no timer.
  if (writesPerSecond > 0) changes.start(int(1000 / writesPerSecond));

  const quint64 requestsBefore = db.requestCount();
  const quint64 documentsBefore = db.documentReadCount();
  const quint64 deliveriesBefore = deliveries;
  const double cpuBefore = cpuSeconds();
  const qint64 startMs = clock.elapsed();
  // The event loop keeps running here, so the timer's writes and the stream deliveries both happen
  // inside the measured time.
  idleFor(seconds * 1000);
  changes.stop();
  const double minutes = double(clock.elapsed() - startMs) / 60000.0;
  const double cpu = cpuSeconds() - cpuBefore;
  const quint64 requests = db.requestCount() - requestsBefore;
  const quint64 documents = db.documentReadCount() - documentsBefore;

  std::sort(delays.begin(), delays.end());
  // Index floor(p * n), capped at the last element: of 20 sorted delays p50 takes index 10 and p95
  // index 19; -1 when no change was seen.
  const auto percentile = [&](double p) {
    return delays.empty() ? -1 : delays[std::min(delays.size() - 1, size_t(p * double(delays.size())))];
  };
  std::printf("== %s: %d document + %d query streams (incl. the users list)%s\n", name, accounts, accounts + 1,
              db.streamsListen() ? ", one Listen stream" : qPrintable(QStringLiteral(", poll interval %1 ms").arg(intervalMs)));
  std::printf("first snapshot of every stream: %lld ms, %llu requests\n", static_cast<long long>(firstAllMs),
              static_cast<unsigned long long>(requestsToOpen));
  std::printf("idle: requests per minute %.0f, documents received per minute %.0f, client CPU per minute %.2f s\n",
              double(idleRequests) / idleMinutes, double(idleDocuments) / idleMinutes, idleCpu / idleMinutes);
  std::printf("busy: requests per minute %.0f, documents received per minute %.0f, client CPU per minute %.2f s "
              "(%.1f %% of one core)\n",
              double(requests) / minutes, double(documents) / minutes, cpu / minutes, 100.0 * cpu / (minutes * 60.0));
  std::printf("client resident memory: %ld KiB (%+ld KiB for the streams)\n", residentKiB(),
              residentKiB() - residentBefore);
  std::printf("deliveries per minute: %.0f; other writer's changes: %d, seen %zu, delay p50 %lld ms, p95 %lld ms, max %lld ms\n",
              double(deliveries - deliveriesBefore) / minutes, changeCount, delays.size(),
              static_cast<long long>(percentile(0.5)), static_cast<long long>(percentile(0.95)),
              static_cast<long long>(delays.empty() ? -1 : delays.back()));
  std::fflush(stdout);
  // Drops the subscriptions while the client and the counters their callbacks write to still
  // exist.
  subscriptions.clear();
  };

  // Polling runs first when both are chosen, each with its own client and memory baseline.
  if (transports == u"both" || transports == u"poll") measure(cloud::StreamTransport::Polling, "REST polling");
  if (transports == u"both" || transports == u"listen") measure(cloud::StreamTransport::Listen, "Listen channel");
  return 0;
}
