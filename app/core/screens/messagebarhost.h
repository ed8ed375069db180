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
class QScrollArea;

namespace velmora {

class MessageBarHost final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MessageBarHost)

public:
  static constexpr int kDurationMs = 4000;

  explicit MessageBarHost(QWidget* page, std::shared_ptr<SaveClock> clock = steadySaveClock());

  void showMessage(const QString& text);
  // While a bar shows, the content of `scroll` (the page's scrolling part)
  // keeps room below its last control for the bar, and a page scrolled down
  // to that control keeps it in view above the bar.
  void keepRoomIn(QScrollArea* scroll);
  // The bar showing now, or empty; and the texts waiting behind it.
  QString currentText() const;
  QStringList queuedTexts() const;

  // The host of the page that holds `context` (walking the parent chain), or null.
  static MessageBarHost* of(const QWidget* context);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void buildBar();
  void showNext();
  void updateRoom();

  QStringList m_queue;
  QString m_current;
  QLabel* m_label = nullptr;
  QPointer<QScrollArea> m_scroll;
  int m_room = 0;  // the room added below the content now
  std::shared_ptr<SaveClock> m_clock;
  std::unique_ptr<SaveClockTimer> m_shownUntil;  // while a bar shows
};

}  // namespace velmora
