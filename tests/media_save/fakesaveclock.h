/*
 * Gives the save queue a manual clock: time starts at zero and changes only through advance, and
 * each started timer becomes a pending deadline. The clock keeps only weak references to timers,
 * so a timer whose handle was dropped, or whose callback already fired, is skipped.
 */
#pragma once
// A save-queue clock that moves only when the test says so.

#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/savequeue.h"

class FakeSaveClock final : public velmora::SaveClock, public std::enable_shared_from_this<FakeSaveClock> {
public:
  qint64 nowMicroseconds() override { return m_now; }

  std::unique_ptr<velmora::SaveClockTimer> startTimer(qint64 microseconds, std::function<void()> expired) override {
    // The deadline is absolute: with the clock at 1'000'000 and a 500'000 request, the timer is
    // due once time reaches 1'500'000.
    auto pending = std::make_shared<Pending>(Pending{m_now + microseconds, std::move(expired)});
    m_pending.push_back(pending);
    return std::make_unique<Timer>(pending);
  }

  // Moves the clock on and fires every timer that came due, in order.
  void advance(qint64 microseconds) {
    m_now += microseconds;
    std::vector<std::shared_ptr<Pending>> due;
    for (auto& weak : m_pending) {
      if (auto pending = weak.lock(); pending && pending->deadline <= m_now && pending->expired) {
        due.push_back(pending);
      }
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
    for (auto& pending : due) {
      // Clearing the callback before calling it makes each timer fire at most once, even if a
      // later advance passes its deadline again.
      auto expired = std::exchange(pending->expired, nullptr);
      if (expired) {
        expired();
      }
    }
  }

private:
  struct Pending {
    qint64 deadline;
    std::function<void()> expired;
  };
  class Timer final : public velmora::SaveClockTimer {
  public:
    explicit Timer(std::shared_ptr<Pending> pending) : m_pending(std::move(pending)) {}
    // Destroying the handle disarms the timer, so a wait the queue has cancelled never fires.
    ~Timer() override { m_pending->expired = nullptr; }

  private:
    std::shared_ptr<Pending> m_pending;
  };

  qint64 m_now = 0;
  std::vector<std::weak_ptr<Pending>> m_pending;
};
