#pragma once
// Measuring and waiting helpers shared by the benchmark programs.

#include <sys/resource.h>

#include <exception>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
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

// Runs the event loop, sleeping while there is nothing to do, until
// `condition` holds (checked every `checkEveryMs`) or the time runs out.
// The check's own wake-ups count in the CPU a benchmark measures.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int checkEveryMs = 10) {
  if (condition()) return true;
  QEventLoop loop;
  QTimer check;
  QElapsedTimer clock;
  clock.start();
  bool met = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    met = condition();
    if (met || clock.elapsed() >= timeoutMs) loop.quit();
  });
  check.start(checkEveryMs);
  loop.exec();
  return met;
}

}  // namespace velmora::bench
