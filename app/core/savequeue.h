#pragma once
// Single-flight saves per document id with a 15-second wait budget.

#include <functional>
#include <memory>
#include <unordered_map>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

// A caller's wait budget ran out; the save itself may still land.
class SaveTimeoutError : public std::exception {
public:
  const char* what() const noexcept override { return "save budget exceeded"; }
};

class SaveTarget {
public:
  virtual ~SaveTarget() = default;
  // A fresh, never used document id (immediate).
  virtual QString newDocumentId() = 0;
  // Completes when the write is confirmed; fails with the write's error.
  virtual QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) = 0;
};

// A pending expiry of a SaveClock; destroying it cancels the expiry.
class SaveClockTimer {
public:
  virtual ~SaveClockTimer() = default;
};

// The queue's monotonic time source and its timers, in microseconds. The
// program uses the steady clock of the event loop; tests drive a fake one.
class SaveClock {
public:
  virtual ~SaveClock() = default;
  virtual qint64 nowMicroseconds() = 0;
  // Calls `expired` on the event loop once `microseconds` have passed, unless
  // the returned timer is destroyed first.
  virtual std::unique_ptr<SaveClockTimer> startTimer(qint64 microseconds, std::function<void()> expired) = 0;
};

// The steady clock (QElapsedTimer) with QTimer expiries.
std::shared_ptr<SaveClock> steadySaveClock();

class SaveQueue final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SaveQueue)

public:
  static constexpr qint64 kBudgetMicroseconds = 15'000'000;

  explicit SaveQueue(std::unique_ptr<SaveTarget> target, QObject* parent = nullptr);
  SaveQueue(std::unique_ptr<SaveTarget> target, std::shared_ptr<SaveClock> clock, QObject* parent = nullptr);
  ~SaveQueue() override;

  // Completes when this call's save, or a save of the same document with the
  // same fingerprint that was running when the call came, finished within the
  // budget; fails with SaveTimeoutError when the budget runs out first (a
  // TimeoutError of the awaited save counts as that too); otherwise fails with
  // the save's own error.
  QCoro::Task<void> enqueueSave(bool create, QString fingerprint, QString documentId, Value payload);
  QString reserveNewDocumentId();
  SaveTarget& target() { return *m_target; }

  // Number of saves in flight (tests and diagnostics).
  int inFlightCount() const;
  bool hasInFlight(const QString& documentId) const { return m_inFlight.count(documentId) != 0; }

private:
  struct Entry;
  struct BudgetWait;
  struct BudgetAwaiter;
  BudgetAwaiter waitWithinSaveBudget(std::shared_ptr<Entry> entry, qint64 startedAt);
  static void checkOutcome(const Entry& entry, bool budgetSpent);
  QCoro::Task<void> runSave(std::shared_ptr<Entry> entry, QString documentId, Value payload, bool create);
  void finishSave(const std::shared_ptr<Entry>& entry, const QString& documentId, std::exception_ptr error);

  std::unique_ptr<SaveTarget> m_target;
  std::shared_ptr<SaveClock> m_clock;
  std::unordered_map<QString, std::shared_ptr<Entry>> m_inFlight;
};

}  // namespace velmora
