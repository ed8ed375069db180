#pragma once
// Runs a task to its end on a nested event loop and hands back its value or
// its error. QCoro::waitFor() of QCoro 0.8 never returns when the task
// throws, so tests of failures use this instead.

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

namespace velmora::testing {

template <typename T>
struct TaskOutcome {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::optional<Stored> value;  // set when the task completed normally
  std::exception_ptr error;     // set when it failed
  bool finished = false;        // false: still running when the wait gave up

  bool ok() const { return finished && !error; }

  // The error as E, or null when it failed otherwise (or did not fail).
  template <typename E>
  std::optional<E> errorAs() const {
    if (!error)
      return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  template <typename E>
  bool failedWith() const {
    return errorAs<E>().has_value();
  }
  // what() of the error, for failure messages.
  QString describe() const {
    if (!finished)
      return QStringLiteral("still running");
    if (!error)
      return QStringLiteral("completed normally");
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QStringLiteral("failed: %1 (%2)").arg(QString::fromUtf8(e.what()), QString::fromLatin1(typeid(e).name()));
    } catch (...) {
    }
    return QStringLiteral("failed with a non-standard exception");
  }
};

namespace detail {
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome,
                          std::shared_ptr<QEventLoop> loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value = true;
    } else {
      outcome->value = co_await std::move(task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->finished = true;
  loop->quit();
}
}  // namespace detail

template <typename T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 15000) {
  // Shared with the runner, which may outlive a wait that gave up.
  auto outcome = std::make_shared<TaskOutcome<T>>();
  auto loop = std::make_shared<QEventLoop>();
  QCoro::Task<void> runner = detail::runInto<T>(std::move(task), outcome, loop);
  if (!outcome->finished) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, loop.get(), &QEventLoop::quit);
    guard.start(timeoutMs);
    loop->exec();
  }
  return *outcome;
}

// The task's value, or its error thrown again. A task still running after
// `timeoutMs` fails the wait with std::runtime_error.
template <typename T>
T awaitResult(QCoro::Task<T> task, int timeoutMs = 120000) {
  TaskOutcome<T> outcome = awaitTask(std::move(task), timeoutMs);
  if (!outcome.finished)
    throw std::runtime_error("the task was still running when the wait gave up");
  if (outcome.error)
    std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>)
    return std::move(*outcome.value);
}

}  // namespace velmora::testing
