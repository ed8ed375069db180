#include "savequeue.h"

#include <coroutine>
#include <limits>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "errors.h"

namespace velmora {

namespace {

class SteadyTimer final : public SaveClockTimer {
public:
  SteadyTimer(qint64 microseconds, std::function<void()> expired) : m_timer(new QTimer) {
    const qint64 ms = (microseconds + 999) / 1000;
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(expired));
    m_timer->start();
  }
  ~SteadyTimer() override {
    m_timer->stop();
    m_timer->deleteLater();
  }

private:
  QTimer* m_timer;
};

class SteadyClock final : public SaveClock {
public:
  SteadyClock() { m_elapsed.start(); }
  qint64 nowMicroseconds() override { return m_elapsed.nsecsElapsed() / 1000; }
  std::unique_ptr<SaveClockTimer> startTimer(qint64 microseconds, std::function<void()> expired) override {
    return std::make_unique<SteadyTimer>(microseconds, std::move(expired));
  }

private:
  QElapsedTimer m_elapsed;
};

}  // namespace

std::shared_ptr<SaveClock> steadySaveClock() {
  static const std::shared_ptr<SaveClock> clock = std::make_shared<SteadyClock>();
  return clock;
}

// One save in flight: its fingerprint, and once finished its outcome. Callers
// waiting for it are told through `listeners`.
struct SaveQueue::Entry {
  QString fingerprint;
  bool finished = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> listeners;
};

// One caller's wait for an entry, ended by the entry's finish or by the
// budget's expiry, whichever comes first.
struct SaveQueue::BudgetWait {
  bool resolved = false;
  bool expired = false;
  std::coroutine_handle<> handle;
  std::unique_ptr<SaveClockTimer> timer;
};

namespace {

// Resumes the waiting caller from the event loop, in the order the waits end.
void resumeLater(QObject* context, std::coroutine_handle<> handle) {
  if (!context)
    return;  // the queue is gone; its callers are never resumed
  QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace

// Waits for `entry` within what is left of the call's budget: an awaitable
// that ends when the entry finishes or the budget runs out, whichever comes
// first; then checkOutcome() turns the result into the call's outcome.
struct SaveQueue::BudgetAwaiter {
  SaveQueue* queue;
  std::shared_ptr<Entry> entry;
  qint64 remaining;
  std::shared_ptr<BudgetWait> wait = std::make_shared<BudgetWait>();

  bool await_ready() const noexcept { return remaining <= 0 || entry->finished; }
  void await_suspend(std::coroutine_handle<> handle) {
    wait->handle = handle;
    QPointer<SaveQueue> context(queue);
    entry->listeners.push_back([wait = wait, context] {
      if (wait->resolved)
        return;
      wait->resolved = true;
      wait->timer.reset();
      resumeLater(context, wait->handle);
    });
    std::weak_ptr<BudgetWait> weak = wait;
    wait->timer = queue->m_clock->startTimer(remaining, [weak, context] {
      const std::shared_ptr<BudgetWait> w = weak.lock();
      if (!w || w->resolved)
        return;
      w->resolved = true;
      w->expired = true;
      resumeLater(context, w->handle);
    });
  }
  // True when the budget ran out first.
  bool await_resume() const noexcept { return remaining <= 0 || wait->expired; }
};

SaveQueue::BudgetAwaiter SaveQueue::waitWithinSaveBudget(std::shared_ptr<Entry> entry, qint64 startedAt) {
  const qint64 remaining = kBudgetMicroseconds - (m_clock->nowMicroseconds() - startedAt);
  return BudgetAwaiter{this, std::move(entry), remaining};
}

void SaveQueue::checkOutcome(const Entry& entry, bool budgetSpent) {
  if (budgetSpent)
    throw SaveTimeoutError();
  if (!entry.error)
    return;
  try {
    std::rethrow_exception(entry.error);
  } catch (const TimeoutError&) {
    throw SaveTimeoutError();
  }
}

SaveQueue::SaveQueue(std::unique_ptr<SaveTarget> target, QObject* parent)
    : SaveQueue(std::move(target), steadySaveClock(), parent) {}

SaveQueue::SaveQueue(std::unique_ptr<SaveTarget> target, std::shared_ptr<SaveClock> clock, QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_clock(std::move(clock)) {}

SaveQueue::~SaveQueue() = default;

int SaveQueue::inFlightCount() const { return int(m_inFlight.size()); }

QString SaveQueue::reserveNewDocumentId() { return m_target->newDocumentId(); }

QCoro::Task<void> SaveQueue::enqueueSave(bool create, QString fingerprint, QString documentId, Value payload) {
  const qint64 startedAt = m_clock->nowMicroseconds();

  for (;;) {
    const auto it = m_inFlight.find(documentId);
    if (it == m_inFlight.end())
      break;
    const std::shared_ptr<Entry> running = it->second;
    auto reading = waitWithinSaveBudget(running, startedAt);
    const bool budgetSpent = co_await std::move(reading);
    checkOutcome(*running, budgetSpent);
    if (running->fingerprint == fingerprint)
      co_return;  // the same content has just been saved
    // Another save of the document may have started meanwhile: look again.
  }

  // No save of this document is running: register this one and start it,
  // with no wait in between. The entry goes in first so that a target whose
  // save completes without suspending still finds it to take out.
  auto entry = std::make_shared<Entry>();
  entry->fingerprint = fingerprint;
  m_inFlight[documentId] = entry;
  {
    QCoro::Task<void> running = runSave(entry, documentId, std::move(payload), create);
    Q_UNUSED(running)  // runs on by itself
  }
  auto reading = waitWithinSaveBudget(entry, startedAt);
  const bool budgetSpent = co_await std::move(reading);
  checkOutcome(*entry, budgetSpent);
}

QCoro::Task<void> SaveQueue::runSave(std::shared_ptr<Entry> entry, QString documentId, Value payload, bool create) {
  QPointer<SaveQueue> self(this);
  std::exception_ptr error;
  try {
    auto writing = m_target->save(documentId, payload, create);
    co_await std::move(writing);
  } catch (...) {
    error = std::current_exception();  // also an error raised while starting
  }
  if (self)
    self->finishSave(entry, documentId, error);
}

void SaveQueue::finishSave(const std::shared_ptr<Entry>& entry, const QString& documentId, std::exception_ptr error) {
  const auto it = m_inFlight.find(documentId);
  if (it != m_inFlight.end() && it->second == entry)
    m_inFlight.erase(it);
  entry->finished = true;
  entry->error = std::move(error);
  std::vector<std::function<void()>> listeners;
  listeners.swap(entry->listeners);
  for (const auto& listener : listeners)
    listener();
}


}  // namespace velmora
