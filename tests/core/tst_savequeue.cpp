// The save queue against a target whose saves finish when the test says so,
// on a clock that moves only when the test says so.

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#ifndef Q_MOC_RUN
#include <coroutine>
#include <utility>

#include <qcoro/qcorotimer.h>
#endif

#include "errors.h"
#include "fakesaveclock.h"
#include "savequeue.h"

using namespace velmora;
using velmora::testing::FakeSaveClock;

namespace {

// Drives SaveQueue through a FakeTarget whose saves stay suspended until a test calls finish(),
// and through a FakeSaveClock that advances only when a test calls advance(). Each save the target
// receives is recorded as a SaveCall. Its shared State holds the completion flag, the error and
// the suspended coroutine, which GateAwaiter reads and finish() resumes. enqueue() wraps every
// queued save in track(), which turns its result or exception into an Outcome the case inspects
// afterwards. init() builds a fresh clock, target and queue for each case, and cleanup() destroys
// the queue before settling, so saves left running end through the target's destructor. kSecond is
// the fake clock's unit for one second, so the budgets below are written as multiples of it.
constexpr qint64 kSecond = FakeSaveClock::kSecond;

// One call of the target's save, finished by the test.
struct SaveCall {
  // The three arguments save() received, kept so a case can compare what the queue actually sent.
  QString documentId;
  Value payload;
  bool create = false;
  // Shared through a shared_ptr by the SaveCall copy in calls, by the waitForGate coroutine and by
  // the destructor's queued lambda, so it outlives whichever of them lets go first.
  struct State {
    // Set once: by finish(), by immediate mode inside save(), or by the destructor. finish() fails
    // the case if it is already set.
    bool done = false;
    // Null means the save succeeded; otherwise await_resume() rethrows it into the awaiting
    // coroutine.
    std::exception_ptr error;
    // Stays empty until the gate actually suspends; a save marked done before it is awaited never
    // fills it.
    std::coroutine_handle<> waiter;
  };
  // Each SaveCall makes its own State, and copies share it. That is why setting done on the local
  // call in save() after push_back also reaches the copy stored in calls.
  std::shared_ptr<State> state = std::make_shared<State>();
};

// Holds a plain pointer on purpose: GCC 12 destroys an awaiter twice when its
// await_resume() throws, so a throwing awaiter must be trivially destructible.
// waitForGate() keeps the state alive.
struct GateAwaiter {
  SaveCall::State* state;
  // True for a save already finished, for example in immediate mode; then there is no suspension
  // and waiter stays empty.
  bool await_ready() const noexcept { return state->done; }
  // Remembers the suspended coroutine so finish() or the destructor can resume it later.
  void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
  // Runs on resumption, or at once when await_ready() was true, and turns a stored error into an
  // exception in the awaiting save.
  void await_resume() const {
    if (state->error)
      std::rethrow_exception(state->error);
  }
};

// The shared_ptr parameter lives in the coroutine frame, keeping State alive for as long as
// GateAwaiter's plain pointer is in use.
QCoro::Task<void> waitForGate(std::shared_ptr<SaveCall::State> state) { co_await GateAwaiter{state.get()}; }

class FakeTarget final : public SaveTarget {
public:
  // manual waits for finish(). immediate marks the save done before returning its task.
  // throwOnStart throws from save() itself, after the call is recorded but before any task exists.
  enum class Mode { manual, immediate, throwOnStart };

  FakeTarget() = default;
  FakeTarget(const FakeTarget&) = delete;
  FakeTarget& operator=(const FakeTarget&) = delete;
  // Like the program's targets (their HTTP clients end every request still
  // running when destroyed), a save the test left unfinished ends with a
  // connection error, resumed from the event loop rather than from inside the
  // destruction of the queue that owns this target.
  ~FakeTarget() override {
    // Only calls that are unfinished and have a suspended waiter are ended. Finished ones were
    // already resumed, and ones without a waiter never suspended.
    for (const SaveCall& call : calls) {
      // Copies the shared_ptr so the queued lambda owns the State once the target and its calls
      // vector are gone.
      const std::shared_ptr<SaveCall::State> state = call.state;
      if (state->done || !state->waiter)
        continue;
      state->done = true;
      state->error = std::make_exception_ptr(ConnectionError(QStringLiteral("save target destroyed")));
      // std::exchange empties waiter before resuming, so the handle is used once only.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [state] { std::exchange(state->waiter, {}).resume(); }, Qt::QueuedConnection);
    }
  }

  // Pre-increment from 0, so successive calls return new-1, new-2 and so on.
  QString newDocumentId() override { return QStringLiteral("new-%1").arg(++m_ids); }

  // The call is recorded before the mode is checked, so even a refused start appears in calls.
  QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) override {
    SaveCall call;
    call.documentId = documentId;
    call.payload = payload;
    call.create = create;
    calls.push_back(call);
    // The throw leaves save() directly as an ordinary exception rather than through the returned
    // task.
    if (mode == Mode::throwOnStart)
      throw MessageError(QStringLiteral("target refused to start"));
    if (mode == Mode::immediate)
      call.state->done = true;
    return waitForGate(call.state);
  }

  // index counts saves in the order the target received them; a null error finishes with success.
  // The waiter is resumed synchronously and the clock is settled afterwards, so checks right after
  // finish() see what the queue did next.
  void finish(int index, std::exception_ptr error = nullptr) {
    auto& state = *calls.at(index).state;
    QVERIFY2(!state.done, "save finished twice");
    state.done = true;
    state.error = std::move(error);
    // A save not yet awaited has no waiter; its later await_ready() sees done instead.
    if (state.waiter)
      state.waiter.resume();
    FakeSaveClock::settle();
  }

  // Set by a case before its first enqueue; every later save uses it.
  Mode mode = Mode::manual;
  std::vector<SaveCall> calls;

private:
  int m_ids = 0;
};

// track() fills one of ok, budgetSpent, plainTimeout or error, then sets done last.
struct Outcome {
  bool done = false;
  bool ok = false;
  bool budgetSpent = false;
  bool plainTimeout = false;
  QString error;
};

// Catch handlers are tried in order, so SaveTimeoutError is checked before the plainer
// TimeoutError and the two are recorded apart. Any other exception type becomes the text
// "unexpected error".
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
    outcome->ok = true;
  } catch (const SaveTimeoutError&) {
    outcome->budgetSpent = true;
  } catch (const TimeoutError&) {
    outcome->plainTimeout = true;
  } catch (const MessageError& e) {
    outcome->error = e.message();
  } catch (...) {
    outcome->error = QStringLiteral("unexpected error");
  }
  outcome->done = true;
}

}  // namespace

class SaveQueueTest final : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSaveClock> m_clock;
  // Does not own the target: it points into the target that m_queue owns, and is only valid until
  // m_queue is reset.
  FakeTarget* m_target = nullptr;
  std::unique_ptr<SaveQueue> m_queue;

  // The payload carries the fingerprint, so calls[i].payload shows which enqueue a save came from.
  // The default id puts every call on the same document unless a case passes another.
  std::shared_ptr<Outcome> enqueue(const QString& fingerprint, const QString& id = QStringLiteral("doc-1"),
                                   bool create = false) {
    auto outcome = std::make_shared<Outcome>();
    Value payload = {{"fingerprint", fingerprint.toStdString()}};
    // The tracking task is not kept; the case reads the returned Outcome, which track() fills
    // whenever the save ends.
    auto task = track(m_queue->enqueueSave(create, fingerprint, id, payload), outcome);
    Q_UNUSED(task)
    return outcome;
  }

private Q_SLOTS:
  void init() {
    m_clock = std::make_shared<FakeSaveClock>();
    auto target = std::make_unique<FakeTarget>();
    m_target = target.get();
    // m_target was taken before the move, because ownership of the target passes into the queue
    // here.
    m_queue = std::make_unique<SaveQueue>(std::move(target), m_clock);
  }
  void cleanup() {
    // Resetting the queue destroys the target, whose destructor queues a connection error for
    // every save still suspended. The settle that follows runs those resumptions.
    m_queue.reset();
    m_clock.reset();
    FakeSaveClock::settle();  // saves left running end now
  }

  // enqueueSave must call the target and register the document before it returns, with no event
  // loop turn in between.
  void startsAndRegistersBeforeReturning() {
    auto first = enqueue(QStringLiteral("a"), QStringLiteral("doc-1"), true);
    QCOMPARE(m_target->calls.size(), 1u);
    QCOMPARE(m_target->calls[0].documentId, QStringLiteral("doc-1"));
    QCOMPARE(m_target->calls[0].create, true);
    QCOMPARE(m_target->calls[0].payload, Value({{"fingerprint", "a"}}));
    QVERIFY(m_queue->hasInFlight(QStringLiteral("doc-1")));

    auto second = enqueue(QStringLiteral("b"));
    QCOMPARE(m_target->calls.size(), 1u);  // found the entry and waits
    QVERIFY(!first->done);
    QVERIFY(!second->done);
    // Nothing is left waiting when the case ends: the first save lands, the
    // second (another fingerprint) is sent after it and lands too.
    m_target->finish(0);
    // QTRY_COMPARE spins the event loop, because the second save starts after the first one lands,
    // not inside finish(0).
    QTRY_COMPARE(m_target->calls.size(), 2u);
    m_target->finish(1);
    QTRY_VERIFY(first->done && second->done);
  }

  // The second enqueue with the same fingerprint rides on the first save: one target call, both
  // succeed, and no entry remains afterwards.
  void sameFingerprintBackToBackSendsOnce() {
    auto first = enqueue(QStringLiteral("same"));
    auto second = enqueue(QStringLiteral("same"));
    m_target->finish(0);
    QVERIFY(first->ok);
    QVERIFY(second->ok);
    QCOMPARE(m_target->calls.size(), 1u);
    QCOMPARE(m_queue->inFlightCount(), 0);
  }

  void differentFingerprintsSendOneAfterTheOther() {
    auto first = enqueue(QStringLiteral("a"));
    auto second = enqueue(QStringLiteral("b"));
    // Even after settling, the second fingerprint is not sent while the first save is still
    // running.
    FakeSaveClock::settle();
    QCOMPARE(m_target->calls.size(), 1u);
    m_target->finish(0);
    QVERIFY(first->ok);
    QVERIFY(!second->done);
    QCOMPARE(m_target->calls.size(), 2u);
    QCOMPARE(m_target->calls[1].payload, Value({{"fingerprint", "b"}}));
    m_target->finish(1);
    QVERIFY(second->ok);
    QCOMPARE(m_queue->inFlightCount(), 0);
  }

  // A waiter with another fingerprint gets the running save's error instead of sending its own
  // save, and the failed entry is removed.
  void waiterWithOtherFingerprintGetsTheFirstSavesFailure() {
    auto first = enqueue(QStringLiteral("a"));
    auto second = enqueue(QStringLiteral("b"));
    m_target->finish(0, std::make_exception_ptr(MessageError(QStringLiteral("permission denied"))));
    QCOMPARE(first->error, QStringLiteral("permission denied"));
    QCOMPARE(second->error, QStringLiteral("permission denied"));
    QCOMPARE(m_target->calls.size(), 1u);  // the second sent nothing

    // The failed entry is gone: the next attempt sends again.
    auto retry = enqueue(QStringLiteral("a"));
    QCOMPARE(m_target->calls.size(), 2u);
    m_target->finish(1);
    QVERIFY(retry->ok);
  }

  // After a finishes, b1 starts save 1, and b2 (same fingerprint) waits on that save instead of
  // sending a third.
  void laterWaitersWaitForTheSaveTheFirstResumedOneStarted() {
    auto running = enqueue(QStringLiteral("a"));
    auto b1 = enqueue(QStringLiteral("b"));
    auto b2 = enqueue(QStringLiteral("b"));
    m_target->finish(0);
    QVERIFY(running->ok);
    QCOMPARE(m_target->calls.size(), 2u);  // b1 started, b2 waits for it
    QVERIFY(!b1->done);
    QVERIFY(!b2->done);
    m_target->finish(1);
    QVERIFY(b1->ok);
    QVERIFY(b2->ok);
    QCOMPARE(m_target->calls.size(), 2u);
  }

  // The budget is 15 s: at 15 s minus one unit the caller is still waiting, and at exactly 15 s it
  // gets SaveTimeoutError while the save keeps running. A retry at 16 s with the same fingerprint
  // joins that save. At 20 s it is 4 s into its own budget and still waiting, and finish(0)
  // completes it without a second send.
  void longSaveTimesOutItsCallerAndARetryCompletesWithoutSending() {
    auto first = enqueue(QStringLiteral("same"));
    m_clock->advance(15 * kSecond - 1);
    QVERIFY(!first->done);
    m_clock->advance(1);
    QVERIFY(first->budgetSpent);
    QVERIFY(m_queue->hasInFlight(QStringLiteral("doc-1")));  // a time-out leaves the save running

    m_clock->advance(1 * kSecond);  // 16 s
    auto retry = enqueue(QStringLiteral("same"));
    m_clock->advance(4 * kSecond);  // 20 s
    QVERIFY(!retry->done);
    m_target->finish(0);
    QVERIFY(retry->ok);
    QCOMPARE(m_target->calls.size(), 1u);
    QCOMPARE(m_queue->inFlightCount(), 0);
  }

  // Budgets start at each enqueue. first starts at 0 s and expires at 15 s; second starts at 14 s
  // and expires at 14 + 15 = 29 s, not at first's deadline.
  void eachCallHasItsOwnBudget() {
    auto first = enqueue(QStringLiteral("same"));
    m_clock->advance(14 * kSecond);
    auto second = enqueue(QStringLiteral("same"));
    m_clock->advance(1 * kSecond);  // 15 s
    QVERIFY(first->budgetSpent);
    QVERIFY(!second->done);
    m_clock->advance(14 * kSecond - 1);  // just before 29 s
    QVERIFY(!second->done);
    m_clock->advance(1);
    QVERIFY(second->budgetSpent);
    QCOMPARE(m_target->calls.size(), 1u);
  }

  // The retry starts at 16 s. When the shared save fails with TimeoutError at 25 s, the retry
  // still reports budgetSpent and never plainTimeout.
  void awaitedSavesOwnTimeOutBecomesSaveTimeout() {
    auto first = enqueue(QStringLiteral("same"));
    m_clock->advance(16 * kSecond);
    QVERIFY(first->budgetSpent);
    auto retry = enqueue(QStringLiteral("same"));
    m_clock->advance(9 * kSecond);  // 25 s: the media save's request time-out
    m_target->finish(0, std::make_exception_ptr(TimeoutError()));
    QVERIFY(retry->done);
    QVERIFY(retry->budgetSpent);
    QVERIFY(!retry->plainTimeout);
  }

  // A TimeoutError from the caller's own save at 2 s, well inside the 15 s budget, is still
  // reported as SaveTimeoutError.
  void ownSavesTimeOutBecomesSaveTimeout() {
    auto call = enqueue(QStringLiteral("a"));
    m_clock->advance(2 * kSecond);
    m_target->finish(0, std::make_exception_ptr(TimeoutError()));
    QVERIFY(call->budgetSpent);
  }

  // Each document gets its own save: finishing doc-2 leaves doc-1 running until its own 15 s
  // budget expires.
  void differentDocumentsNeverWaitForEachOther() {
    auto one = enqueue(QStringLiteral("same"), QStringLiteral("doc-1"));
    auto two = enqueue(QStringLiteral("same"), QStringLiteral("doc-2"));
    QCOMPARE(m_target->calls.size(), 2u);
    m_target->finish(1);
    QVERIFY(two->ok);
    QVERIFY(!one->done);
    m_clock->advance(15 * kSecond);
    QVERIFY(one->budgetSpent);
  }

  // A save that completes without suspending must leave no in-flight entry and no budget timer, so
  // the same fingerprint sends again.
  void saveThatCompletesWithoutSuspendingLeavesNoEntry() {
    m_target->mode = FakeTarget::Mode::immediate;
    auto call = enqueue(QStringLiteral("a"));
    FakeSaveClock::settle();
    QVERIFY(call->ok);
    QCOMPARE(m_queue->inFlightCount(), 0);
    QCOMPARE(m_clock->pendingTimers(), 0);
    auto again = enqueue(QStringLiteral("a"));  // nothing to wait for: sends again
    FakeSaveClock::settle();
    QVERIFY(again->ok);
    QCOMPARE(m_target->calls.size(), 2u);
  }

  // An exception thrown while starting the save becomes the caller's error, and no entry is left.
  void errorWhileStartingIsTheSavesFailure() {
    m_target->mode = FakeTarget::Mode::throwOnStart;
    auto call = enqueue(QStringLiteral("a"));
    FakeSaveClock::settle();
    QCOMPARE(call->error, QStringLiteral("target refused to start"));
    QCOMPARE(m_queue->inFlightCount(), 0);
  }

  // Each enqueue arms one budget timer on the clock, and the save's completion cancels it.
  void budgetTimerIsCancelledWhenTheSaveFinishes() {
    auto call = enqueue(QStringLiteral("a"));
    QCOMPARE(m_clock->pendingTimers(), 1);
    m_target->finish(0);
    QVERIFY(call->ok);
    QCOMPARE(m_clock->pendingTimers(), 0);
  }

  // The queue passes the request to the target, so the ids come from FakeTarget's counter.
  void reserveNewDocumentIdAsksTheTarget() {
    QCOMPARE(m_queue->reserveNewDocumentId(), QStringLiteral("new-1"));
    QCOMPARE(m_queue->reserveNewDocumentId(), QStringLiteral("new-2"));
  }

  // With the program's own clock: the wait does not block the event loop.
  void steadyClockKeepsTheEventLoopResponsive() {
    // save() waits 60 ms on a real single-shot QTimer.
    class DelayedTarget final : public SaveTarget {
    public:
      QString newDocumentId() override { return QStringLiteral("x"); }
      QCoro::Task<void> save(const QString&, const Value&, bool) override {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(60);
        co_await timer;
      }
    };
    // No clock is passed here, so the queue uses the clock it is given by default.
    SaveQueue queue(std::make_unique<DelayedTarget>());
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Ticks every 5 ms; ticks counts how often the event loop ran while waitFor blocked the test.
    ticker.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor(queue.enqueueSave(false, QStringLiteral("f"), QStringLiteral("d"), Value::object()));
    // 55 rather than 60 leaves a few milliseconds for the timer to fire early.
    QVERIFY(elapsed.elapsed() >= 55);
    // About 60 ms at one tick per 5 ms allows roughly twelve ticks, and a blocked loop would allow
    // none; 3 is a low floor.
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("event loop ticked only %1 times").arg(ticks)));
    QCOMPARE(queue.inFlightCount(), 0);
  }
};

QTEST_GUILESS_MAIN(SaveQueueTest)
#include "tst_savequeue.moc"
