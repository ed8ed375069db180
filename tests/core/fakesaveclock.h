/*
 * A SaveClock whose time stands still until advance() is called, for tests that need exact control
 * over save timing. Each startTimer call stores a deadline and callback in an id-keyed map and
 * returns a Handle that erases that entry when it is destroyed. advance() fires due timers
 * earliest deadline first, setting the clock to each deadline before its callback, and delivers
 * posted Qt events after every callback and again at the end. Handles share a State with the
 * clock, so a handle that outlives the clock finds a null map and does nothing.
 */
#pragma once
// A save-queue clock that moves only when the test says so.

#include <algorithm>
#include <map>
#include <memory>

#include <QtCore/QCoreApplication>

#include "savequeue.h"

namespace velmora::testing {

class FakeSaveClock final : public SaveClock {
public:
  static constexpr qint64 kSecond = 1'000'000;

  FakeSaveClock() = default;
  // Nulls the shared map pointer so any Handle still alive after the clock skips the erase instead
  // of touching a destroyed map.
  ~FakeSaveClock() override { m_state->timers = nullptr; }
  FakeSaveClock(const FakeSaveClock&) = delete;
  FakeSaveClock& operator=(const FakeSaveClock&) = delete;

  qint64 nowMicroseconds() override { return m_now; }

  std::unique_ptr<SaveClockTimer> startTimer(qint64 microseconds, std::function<void()> expired) override {
    // Ids only grow, so a destroyed handle can never erase a timer started later.
    const int id = m_nextId++;
    m_timers[id] = Pending{m_now + microseconds, std::move(expired)};
    return std::make_unique<Handle>(m_state, id);
  }

  // Moves the clock to `now + microseconds`, firing every timer that falls due
  // on the way in order of its deadline, and delivers the queued resumptions.
  void advance(qint64 microseconds) {
    const qint64 target = m_now + microseconds;
    for (;;) {
      auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                  [](const auto& a, const auto& b) { return a.second.deadline < b.second.deadline; });
      // min_element returns the first of equal deadlines, and the map is ordered by id, so timers
      // due at the same instant fire in the order they were started.
      if (due == m_timers.end() || due->second.deadline > target)
        break;
      // A deadline already behind the clock (a negative delay) leaves the clock where it is, so
      // time never runs backwards.
      m_now = std::max(m_now, due->second.deadline);
      // The callback is moved out and its entry erased before the call, because the callback may
      // start or destroy timers and change the map under `due`.
      auto callback = std::move(due->second.expired);
      m_timers.erase(due);
      callback();
      settle();
    }
    m_now = target;
    settle();
  }

  int pendingTimers() const { return int(m_timers.size()); }

  // Runs 20 rounds, so events posted while earlier posted events are handled are still delivered,
  // up to 20 rounds deep.
  static void settle() {
    for (int i = 0; i < 20; ++i)
      QCoreApplication::sendPostedEvents();
  }

private:
  struct Pending {
    qint64 deadline;
    std::function<void()> expired;
  };
  struct State {
    std::map<int, Pending>* timers;
  };
  class Handle final : public SaveClockTimer {
  public:
    Handle(std::shared_ptr<State> state, int id) : m_state(std::move(state)), m_id(id) {}
    ~Handle() override {
      if (m_state->timers)
        m_state->timers->erase(m_id);
    }

  private:
    std::shared_ptr<State> m_state;
    int m_id;
  };

  // The clock starts at 1000 s (1'000'000'000 microseconds), not at zero.
  qint64 m_now = 1'000 * kSecond;
  int m_nextId = 1;
  std::map<int, Pending> m_timers;
  // Declared after m_timers, so the map already exists when its address is stored here.
  std::shared_ptr<State> m_state = std::make_shared<State>(State{&m_timers});
};

}  // namespace velmora::testing
