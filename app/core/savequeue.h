#pragma once
// Single-flight saves per document id with a 15-second wait budget.

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

class SaveTimeoutError : public std::exception {
public:
  const char* what() const noexcept override { return "save budget exceeded"; }
};

class SaveTarget {
public:
  virtual ~SaveTarget() = default;
  virtual QString newDocumentId() = 0;
  virtual QCoro::Task<void> save(const QString& documentId, const Value& payload, bool create) = 0;
};

// Monotonic time source in microseconds; replaceable in tests.
using MonotonicClock = std::function<qint64()>;

class SaveQueue final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SaveQueue)

public:
  static constexpr qint64 kBudgetMicroseconds = 15'000'000;

  explicit SaveQueue(std::unique_ptr<SaveTarget> target, QObject* parent = nullptr);
  ~SaveQueue() override;

  QCoro::Task<void> enqueueSave(bool create, QString fingerprint, QString documentId, Value payload);
  QString reserveNewDocumentId();
  SaveTarget& target() { return *m_target; }

  // Number of saves in flight (tests and diagnostics).
  int inFlightCount() const;

private:
  struct Entry;
  std::unique_ptr<SaveTarget> m_target;
  std::unordered_map<QString, std::shared_ptr<Entry>> m_inFlight;
};

}  // namespace velmora
