#pragma once
// Waiting for a task that may fail. QCoro::waitFor() does not hand a task's
// exception back (the nested event loop would never end), so failing tasks are
// awaited inside a coroutine that catches the error.

#include <optional>

#include <QtCore/QtGlobal>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"

namespace testing {

template <typename T>
QCoro::Task<std::optional<cloud::CloudError>> catchCloudError(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const cloud::CloudError& error) {
    co_return error;
  }
  co_return std::nullopt;
}

// The error that `task` fails with; none when it succeeds.
template <typename T>
std::optional<cloud::CloudError> failureOf(QCoro::Task<T> task) {
  return QCoro::waitFor(catchCloudError(std::move(task)));
}

// The code of that error; empty when the task succeeds.
template <typename T>
QString failureCode(QCoro::Task<T> task) {
  const auto error = failureOf(std::move(task));
  return error ? error->code() : QString();
}

template <typename T>
QCoro::Task<T> orAbort(QCoro::Task<T> task) {
  try {
    co_return co_await std::move(task);
  } catch (const cloud::CloudError& error) {
    qFatal("unexpected failure: %s", error.what());
  }
}

inline QCoro::Task<void> orAbort(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const cloud::CloudError& error) {
    qFatal("unexpected failure: %s", error.what());
  }
}

// The result of a task that must succeed; an unexpected failure ends the test
// program with the error instead of leaving it waiting.
template <typename T>
T valueOf(QCoro::Task<T> task) {
  return QCoro::waitFor(orAbort(std::move(task)));
}

}  // namespace testing
