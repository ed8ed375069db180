#pragma once
// Transient message bars: one plain text at the bottom of a page for 4 s,
// queued one after another per page. The 4 s run on a SaveClock (the
// program's steady clock unless a test gives its own).
//
// The host is a strip that the page's layout keeps below its scrolling part
// whether a bar shows or not, as a desktop program keeps its status line: a
// bar covers no control, and nothing on the page moves when one comes or
// goes. A text longer than the strip's two lines ends in an ellipsis there
// and stands whole in the bar's tooltip.

#include <memory>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "savequeue.h"

class QFrame;

namespace velmora {

class ElidingLabel;

class MessageBarHost final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MessageBarHost)

public:
  static constexpr int kDurationMs = 4000;
  static constexpr int kMaxLines = 2;
  static constexpr int kMaxBarWidth = 960;

  // `page` adds the host to its layout, below what scrolls.
  explicit MessageBarHost(QWidget* page, std::shared_ptr<SaveClock> clock = steadySaveClock());

  void showMessage(const QString& text);
  // The bar showing now, or empty; and the texts waiting behind it.
  QString currentText() const;
  QStringList queuedTexts() const;
  // The bar inside the strip, shown while a text stands.
  QFrame* bar() const { return m_bar; }

  // The host of the page that holds `context` (walking the parent chain), or null.
  static MessageBarHost* of(const QWidget* context);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void showNext();
  void placeBar();

  QStringList m_queue;
  QString m_current;
  QFrame* m_bar = nullptr;
  ElidingLabel* m_label = nullptr;
  std::shared_ptr<SaveClock> m_clock;
  std::unique_ptr<SaveClockTimer> m_shownUntil;  // while a bar shows
};

}  // namespace velmora
