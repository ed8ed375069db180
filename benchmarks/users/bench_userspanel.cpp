// Cost of the users section with 200 listed accounts: seeds 200 accounts
// (newest of the list by a far-future lastSeenAt), half of them with a
// two-device roster and half with two legacy device documents, opens the
// real UsersPanel on a section page offscreen and prints:
// - the time until every card shows and until every card's devices show;
// - resident memory before and after, and the widgets made;
// - the time to paint the page and to scroll through all cards;
// - requests and documents read per minute while the page stays open
//   idle, and the client's CPU time per minute;
// - with 50 and with 200 cards made: the delay until another writer's change
//   of one listed account's name is painted on its card, against a
//   firebase-admin onSnapshot listener on the same document in the same run
//   (anchorwriter.js, which is also the writer), and this program's CPU time
//   per such change.
// Waits wake on the program's own events (layout and update requests,
// paints, the writer's output), never on a timer of the benchmark's own.
// --transport poll measures the streams polled over REST instead of on the
// Listen channel. The seeded documents are deleted at the end unless --keep
// is given.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <qcoro/qcorotask.h>

#include "admin/screens/devicerosterview.h"
#include "admin/screens/useraccountcard.h"
#include "admin/screens/userlinelabel.h"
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

// The other writer and anchor: anchorwriter.js under Node, its output
// lines collected by text.
class AnchorWriter {
public:
  AnchorWriter(const QString& documentPath, Wake& wake) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(VELMORA_SOURCE_DIR "/devstack/node_modules"));
    m_node.setProcessEnvironment(env);
    m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_node, &QProcess::readyReadStandardOutput, &m_node, [this] { readLines(); });
    wake.on(&m_node, &QProcess::readyReadStandardOutput);
    m_node.start(QStringLiteral("node"), {QStringLiteral(VELMORA_SOURCE_DIR "/benchmarks/users/anchorwriter.js"),
                                           QStringLiteral("demo-velmora"), documentPath});
  }
  ~AnchorWriter() {
    m_node.closeWriteChannel();
    if (!m_node.waitForFinished(5000)) m_node.kill();
  }
  bool ready() const { return m_ready; }
  bool failed() const { return m_failed || m_node.state() == QProcess::NotRunning; }
  void set(const QString& name) { m_node.write("set " + name.toUtf8() + '\n'); }
  qint64 wroteNs(const QString& name) const { return m_wrote.value(name, -1); }
  qint64 seenNs(const QString& name) const { return m_seen.value(name, -1); }

private:
  void readLines() {
    while (m_node.canReadLine()) {
      const QString line = QString::fromUtf8(m_node.readLine()).trimmed();
      const QString kind = line.section(QLatin1Char(' '), 0, 0);
      const qint64 at = line.section(QLatin1Char(' '), 1, 1).toLongLong();
      const QString text = line.section(QLatin1Char(' '), 2);
      if (kind == u"ready") m_ready = true;
      if (kind == u"wrote") m_wrote.insert(text, at);
      if (kind == u"seen" && !m_seen.contains(text)) m_seen.insert(text, at);
      if (kind == u"error") {
        m_failed = true;
        std::printf("anchor writer: %s\n", qPrintable(line));
      }
    }
  }

  QProcess m_node;
  bool m_ready = false;
  bool m_failed = false;
  QHash<QString, qint64> m_wrote;
  QHash<QString, qint64> m_seen;
};

// Notes the first paint of a name label that shows the awaited text.
class PaintWatch final : public QObject {
public:
  PaintWatch(UserLineLabel* label, Wake& wake) : m_label(label), m_wake(wake) { label->installEventFilter(this); }
  void expect(const QString& text) {
    m_expected = text;
    m_paintedNs = -1;
  }
  qint64 paintedNs() const { return m_paintedNs; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_paintedNs < 0 && m_label->text() == m_expected) {
      m_paintedNs = monotonicNs();
      m_wake.notify();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  UserLineLabel* m_label;
  Wake& m_wake;
  QString m_expected;
  qint64 m_paintedNs = -1;
};

struct ChangeFigures {
  int cards = 0;
  int changes = 0;
  std::vector<double> oursMs;
  std::vector<double> anchorMs;
  double cpuPerChangeMs = 0;  // inside the windows from the write to the paint
  double cpuPerChangeNetMs = 0;  // the whole phase, less the idle rate
};

double percentileOf(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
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
  parser.addOption({QStringLiteral("changes"), QStringLiteral("Changes of one account measured per card count (default 40)."),
                    QStringLiteral("N"), QStringLiteral("40")});
  parser.process(app);
  const int seconds = parser.value(QStringLiteral("seconds")).toInt();
  const int changeCount = parser.value(QStringLiteral("changes")).toInt();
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

  // The other writer listens to the first account of the list, in view at
  // the top of the page.
  const QString changedId = QStringLiteral("%1-%2").arg(run).arg(0, 3, 10, QLatin1Char('0'));
  Wake wake;
  AnchorWriter anchor(telegramAccountPath(changedId), wake);
  if (!waitFor(wake, [&] { return anchor.ready() || anchor.failed(); }, 60000) || anchor.failed()) {
    std::printf("the anchor listener (node, firebase-admin in devstack/node_modules) did not start\n");
    return 1;
  }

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
  // A new delivery lays the panel out again; a visible change asks the
  // window for a frame.
  wake.watch(panel, {QEvent::LayoutRequest});
  wake.watch(&page, {QEvent::LayoutRequest, QEvent::UpdateRequest});

  const auto devicesShown = [&](int upTo) {
    const QList<UserAccountCard*> cards = panel->cards();
    for (int i = 0; i < qMin(upTo, int(cards.size())); ++i) {
      if (!cards[i]->rosterView()->statusText().isEmpty()) return false;
    }
    return !cards.isEmpty();
  };
  if (!waitFor(wake, [&] { return panel->listedCount() == 200 && !panel->cards().isEmpty(); }, 120000)) {
    std::printf("the list did not arrive\n");
  }
  const qint64 listMs = clock.elapsed();
  waitFor(wake, [&] { return devicesShown(4); }, 120000);
  const qint64 firstScreenMs = clock.elapsed();
  idleFor(500);  // let the first batches settle
  const int firstCards = int(panel->cards().size());
  const quint64 requestsToOpen = db.requestCount() - requestsBefore;
  const double cpuToOpen = cpuSeconds() - cpuBefore;
  const long rssOpen = residentKiB();

  const auto measureIdle = [&](int idleSeconds, double& requestsPerMinute, double& cpuPerMinute,
                           double& documentsPerMinute) {
    const quint64 requests = db.requestCount();
    const quint64 documents = db.documentReadCount();
    const double cpu = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    idleFor(idleSeconds * 1000);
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
  measureIdle(seconds / 2, topRequests, topCpu, topDocuments);

  // Scroll to the end as a reader would, half a page at a time; cards come
  // as they near the view.
  auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("sectionScroll"));
  QScrollBar* bar = scroll->verticalScrollBar();
  qint64 worstStepMs = 0;
  int steps = 0;
  qint64 scrollMs = 0;
  const auto scrollUntil = [&](int cards) {
    QElapsedTimer scrolling;
    scrolling.start();
    while ((panel->cards().size() < cards || (cards >= 200 && bar->value() < bar->maximum())) &&
           scrolling.elapsed() < 300000) {
      QElapsedTimer one;
      one.start();
      bar->setValue(qMin(bar->maximum(), bar->value() + page.height() / 2));
      (void)scroll->viewport()->grab();
      worstStepMs = qMax(worstStepMs, one.elapsed());
      ++steps;
      idleFor(50);
    }
    scrollMs += scrolling.elapsed();
  };

  // Another writer renames the first account `changeCount` times; each
  // change is awaited on this program's paint of the card and on the
  // anchor's snapshot.
  const auto measureChanges = [&](const char* phase) {
    ChangeFigures figures;
    bar->setValue(0);
    idleFor(1000);
    figures.cards = int(panel->cards().size());
    UserAccountCard* card = panel->cards().value(0);
    if (!card || card->accountId() != changedId) {
      std::printf("the changed account is not the first card\n");
      return figures;
    }
    const QPointer<UserAccountCard> sameCard(card);
    PaintWatch painted(card->findChild<UserLineLabel*>(QStringLiteral("accountName")), wake);
    const double idleCpu = cpuSeconds();
    QElapsedTimer idleClock;
    idleClock.start();
    idleFor(3000);
    const double idleCpuPerMs = (cpuSeconds() - idleCpu) / double(idleClock.elapsed());
    double windowsCpu = 0;
    const double phaseCpu = cpuSeconds();
    QElapsedTimer phaseClock;
    phaseClock.start();
    for (int k = 0; k < changeCount; ++k) {
      const QString name = QStringLiteral("Viewer 0 %1%2").arg(QLatin1String(phase)).arg(k);
      painted.expect(name);
      const double before = cpuSeconds();
      anchor.set(name);
      const bool seen = waitFor(
          wake, [&] { return painted.paintedNs() >= 0 && anchor.seenNs(name) >= 0 && anchor.wroteNs(name) >= 0; },
          5000);
      windowsCpu += cpuSeconds() - before;
      if (!seen) {
        std::printf("change %d was not seen (painted %d, anchor %d, the card shows \"%s\")\n", k,
                    painted.paintedNs() >= 0, anchor.seenNs(name) >= 0, qPrintable(card->displayName()));

        std::fflush(stdout);
        continue;
      }
      const qint64 wrote = anchor.wroteNs(name);
      figures.oursMs.push_back(double(painted.paintedNs() - wrote) / 1e6);
      figures.anchorMs.push_back(double(anchor.seenNs(name) - wrote) / 1e6);
      ++figures.changes;
      idleFor(150);
    }
    const double phaseMs = double(phaseClock.elapsed());
    if (figures.changes > 0) {
      figures.cpuPerChangeMs = windowsCpu * 1000 / figures.changes;
      figures.cpuPerChangeNetMs = (cpuSeconds() - phaseCpu - idleCpuPerMs * phaseMs) * 1000 / figures.changes;
    }
    if (!sameCard) std::printf("the changed account's card was made anew\n");
    return figures;
  };

  scrollUntil(50);
  std::printf("%d cards made; measuring %d changes ...\n", int(panel->cards().size()), changeCount);
  std::fflush(stdout);
  QElapsedTimer fewCardsPhase;
  fewCardsPhase.start();
  const ChangeFigures fewCards = measureChanges("a");
  const qint64 fewCardsPhaseMs = fewCardsPhase.elapsed();
  scrollUntil(200);
  // Not counting the time of the changes measured on the way.
  const qint64 allCardsMs = clock.elapsed() - fewCardsPhaseMs;
  waitFor(wake, [&] { return devicesShown(200); }, 120000);
  const qint64 allDevicesMs = clock.elapsed() - fewCardsPhaseMs;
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
  measureIdle(seconds, fullRequests, fullCpu, fullDocuments);

  std::printf("measuring %d changes with %d cards ...\n", changeCount, int(panel->cards().size()));
  std::fflush(stdout);
  const ChangeFigures allCards = measureChanges("b");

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
  std::printf("  another writer renames one listed account (name painted on its card; anchor: firebase-admin\n"
              "  onSnapshot on the same document, same writes):\n");
  for (const ChangeFigures* f : {&fewCards, &allCards}) {
    const double ours = percentileOf(f->oursMs, 0.5);
    const double theirs = percentileOf(f->anchorMs, 0.5);
    std::printf("  %3d cards, %2d changes: painted after %5.1f ms median, %5.1f ms p95; anchor %5.1f ms median, "
                "%5.1f ms p95; ratio %.2f\n",
                f->cards, f->changes, ours, percentileOf(f->oursMs, 0.95), theirs, percentileOf(f->anchorMs, 0.95),
                theirs > 0 ? ours / theirs : 0.0);
    std::printf("            CPU per change %.2f ms (write to paint), %.2f ms (whole phase less idle)\n",
                f->cpuPerChangeMs, f->cpuPerChangeNetMs);
  }

  setCloudServices(nullptr, nullptr);
  if (!parser.isSet(QStringLiteral("keep"))) commitAll(writer, {}, written);
  return 0;
}
