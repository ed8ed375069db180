#pragma once
// Transient message bars: one plain text at the bottom of a page for 4 s,
// queued one after another per page. The 4 s run on a SaveClock (the
// program's steady clock unless a test gives its own).

#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "savequeue.h"

class QLabel;

namespace velmora {

class MessageBarHost final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MessageBarHost)

public:
  static constexpr int kDurationMs = 4000;

  explicit MessageBarHost(QWidget* page, std::shared_ptr<SaveClock> clock = steadySaveClock());

  void showMessage(const QString& text);
  // The bar showing now, or empty; and the texts waiting behind it.
  QString currentText() const;
  QStringList queuedTexts() const;

  // The host of the page that holds `context` (walking the parent chain), or null.
  static MessageBarHost* of(const QWidget* context);

private:
  void showNext();

  QStringList m_queue;
  QString m_current;
  QLabel* m_label = nullptr;
  std::shared_ptr<SaveClock> m_clock;
  std::unique_ptr<SaveClockTimer> m_shownUntil;  // while a bar shows
};

}  // namespace velmora
