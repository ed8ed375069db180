#pragma once
// A centred card telling the staff member why the console cannot be opened
// (no role, lookup failed, ...), with an optional "Try again" button.

#include <functional>

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace velmora {

class AccessProblemCard final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccessProblemCard)

public:
  // `retry` empty: the card shows no retry button.
  AccessProblemCard(QString message, std::function<void()> retry, QWidget* parent = nullptr);

  QString message() const;
  bool hasRetry() const;

private:
  std::function<void()> m_retry;
  QLabel* m_messageLabel = nullptr;
  QPushButton* m_retryButton = nullptr;
};

}  // namespace velmora
