#pragma once
// Waiting for a task that may fail, for the cloud kit's tests: built on the
// shared awaitTask(), since QCoro::waitFor() of QCoro 0.8 never returns when
// the task throws.

#include <optional>

#include <QtCore/QtGlobal>

#include <qcoro/qcorotask.h>

#include "cloud/errors.h"
#include "core/awaittask.h"

namespace testing {

// The error that `task` fails with; none when it succeeds. A failure of any
// other kind, or a task that never ends, stops the test program.
template <typename T>
std::optional<cloud::CloudError> failureOf(QCoro::Task<T> task) {
  const auto outcome = velmora::testing::awaitTask(std::move(task), 120000);
  if (outcome.ok())
    return std::nullopt;
  if (auto error = outcome.template errorAs<cloud::CloudError>())
    return error;
  qFatal("unexpected outcome: %s", qPrintable(outcome.describe()));
}

// The code of that error; empty when the task succeeds.
template <typename T>
QString failureCode(QCoro::Task<T> task) {
  const auto error = failureOf(std::move(task));
  return error ? error->code() : QString();
}

// The result of a task that must succeed; an unexpected failure ends the test
// program with the error instead of leaving it waiting.
template <typename T>
T valueOf(QCoro::Task<T> task) {
  auto outcome = velmora::testing::awaitTask(std::move(task), 120000);
  if (!outcome.ok())
    qFatal("unexpected failure: %s", qPrintable(outcome.describe()));
  if constexpr (!std::is_void_v<T>)
    return std::move(*outcome.value);
}

}  // namespace testing
