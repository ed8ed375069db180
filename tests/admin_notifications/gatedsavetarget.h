#pragma once
// A notification save target whose saves finish when the test says so: for
// the publish steps around the queue (pending id, flag, form, messages).

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

#include <QtCore/QCoreApplication>

#include "savequeue.h"

namespace velmora::testing {

class GatedSaveTarget final : public SaveTarget {
public:
  struct Call {
    QString documentId;
    Value payload;
    struct State {
      bool done = false;
      std::exception_ptr error;
      std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
  };

  QString newDocumentId() override { return QStringLiteral("n-%1").arg(++m_ids); }

  QCoro::Task<void> save(const QString& documentId, const Value& payload, bool) override {
    Call call{documentId, payload};
    calls.push_back(call);
    if (immediate) call.state->done = true;
    return waitFor(call.state);
  }

  void finish(int index, std::exception_ptr error = nullptr) {
    auto& state = *calls.at(index).state;
    state.done = true;
    state.error = std::move(error);
    if (state.waiter) state.waiter.resume();
    for (int i = 0; i < 20; ++i) QCoreApplication::sendPostedEvents();
  }

  bool immediate = false;
  std::vector<Call> calls;

private:
  // A plain pointer: an awaiter whose await_resume() throws must be trivially
  // destructible under GCC 12.
  struct Gate {
    Call::State* state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
    }
  };
  static QCoro::Task<void> waitFor(std::shared_ptr<Call::State> state) { co_await Gate{state.get()}; }

  int m_ids = 0;
};

}  // namespace velmora::testing
