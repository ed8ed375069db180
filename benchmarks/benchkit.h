#pragma once
// Measuring and waiting helpers shared by the benchmark programs.

#include <sys/resource.h>
#include <time.h>

#include <exception>
#include <functional>
#include <initializer_list>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

namespace velmora::bench {

// User and system CPU time of this process so far.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process (VmRSS), -1 when it cannot be read.
inline long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

// Runs `task` to its end on a nested event loop; rethrows its error.
inline void run(QCoro::Task<void> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr failure;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) loop.exec();
  if (failure) std::rethrow_exception(failure);
}

// What wakes a waitFor(): events that the program's own objects receive
// (a layout request after a list changed, a window's update request before
// a frame, a paint) and calls from the program's own callbacks (a stream
// delivery, a signal). No timer wakes the wait, so the CPU a benchmark
// measures is the program's, not the waiting's.
class Wake final : public QObject {
public:
  // Wakes on each event of `types` that `object` receives.
  void watch(QObject* object, std::initializer_list<QEvent::Type> types) {
    for (QEvent::Type type : types) m_types.insert(int(type));
    object->installEventFilter(this);
  }
  // Wakes on each emission of `signal` of `sender`.
  template <typename Sender, typename Signal>
  void on(const Sender* sender, Signal signal) {
    QObject::connect(sender, signal, this, [this] { notify(); });
  }
  void notify() {
    if (m_onWake) m_onWake();
  }
  // What a wake-up does (waitFor sets it for the time it waits).
  void setHandler(std::function<void()> onWake) { m_onWake = std::move(onWake); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_types.contains(int(event->type()))) notify();
    return QObject::eventFilter(watched, event);
  }

private:
  QSet<int> m_types;
  std::function<void()> m_onWake;
};

// Runs the event loop until `condition` holds or `timeoutMs` pass. The
// condition is checked at the start and after each wake-up of `wake`, once
// the event that woke it has been handled.
inline bool waitFor(Wake& wake, const std::function<bool()>& condition, int timeoutMs) {
  if (condition()) return true;
  QEventLoop loop;
  bool met = false;
  bool checkQueued = false;
  wake.setHandler([&] {
    if (checkQueued) return;
    checkQueued = true;
    QMetaObject::invokeMethod(
        &loop,
        [&] {
          checkQueued = false;
          if (!met && condition()) {
            met = true;
            loop.quit();
          }
        },
        Qt::QueuedConnection);
  });
  QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
  loop.exec();
  wake.setHandler(nullptr);
  // Drop a check still queued for the loop that ends here.
  QCoreApplication::removePostedEvents(&loop, QEvent::MetaCall);
  return met || condition();
}

// Runs the event loop for `ms` with nothing of the benchmark's own waking it.
inline void idleFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, [&] { loop.quit(); });
  loop.exec();
}

// CLOCK_MONOTONIC in nanoseconds: the clock Node's process.hrtime reads too.
inline qint64 monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace velmora::bench
