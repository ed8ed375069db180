#pragma once
// A loader of upload totals that the test finishes by hand, in any order.

#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include "admin/moderatoruploadsservice.h"
#include "studioclient.h"

namespace velmora::testing {

// A loader the test finishes by hand, in any order.
class ManualLoads final : public QObject {
  Q_OBJECT
public:
  struct Pending {
    std::vector<cloud::DocumentSnapshot> documents;
    std::optional<ModeratorUploadTotalsMap> result;  // none: fail
    bool done = false;
    std::coroutine_handle<> waiter;
  };

  ManualLoads() = default;
  // A load the test left unfinished fails now, as the program's loads end at
  // their request deadline: the service that started it is gone by then (it
  // is declared after this object) or has replaced it, so nothing resumed
  // here comes back to this object.
  ~ManualLoads() override {
    for (const std::shared_ptr<Pending>& pending : m_pending) {
      if (pending->done) continue;
      pending->done = true;
      if (std::coroutine_handle<> waiter = std::exchange(pending->waiter, {})) waiter.resume();
    }
  }

  ModeratorUploadsService::Loader loader() {
    return [this](std::vector<cloud::DocumentSnapshot> documents) -> QCoro::Task<ModeratorUploadTotalsMap> {
      m_pending.push_back(std::make_shared<Pending>(Pending{std::move(documents), std::nullopt, false, {}}));
      const std::shared_ptr<Pending> pending = m_pending.back();
      co_await Gate{pending.get()};
      if (!pending->result) throw StudioApiError(QStringLiteral("Could not load media totals."), 500);
      co_return *pending->result;
    };
  }
  void finish(int index, std::optional<ModeratorUploadTotalsMap> result) {
    const std::shared_ptr<Pending> pending = m_pending.at(index);
    pending->result = std::move(result);
    pending->done = true;
    // The awaiting coroutine resumes through the event loop.
    QMetaObject::invokeMethod(
        this,
        [pending] {
          if (std::coroutine_handle<> waiter = std::exchange(pending->waiter, {})) waiter.resume();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  int started() const { return int(m_pending.size()); }

private:
  struct Gate {
    Pending* pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    void await_resume() const noexcept {}
  };

  std::vector<std::shared_ptr<Pending>> m_pending;
};

}  // namespace velmora::testing
