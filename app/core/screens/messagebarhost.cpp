/*
 * Shows queued plain-text messages one at a time in a bar inside a fixed-height strip at the
 * bottom of a page. showMessage appends to m_queue and starts showNext only when no timer is
 * running. showNext takes the first text, places and shows the bar, and starts a clock timer whose
 * callback calls showNext again. When the queue runs dry, the bar hides and the timer is dropped.
 * placeBar sizes the bar for the current text whenever the strip resizes or the text changes, and
 * of() finds the host for any widget on a page.
 */
#include "messagebarhost.h"

#include <cmath>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>

#include "colorscheme.h"
#include "elidinglabel.h"
#include "studiotheme.h"

namespace velmora {

namespace {

constexpr int kStripMarginX = 16;
constexpr int kStripMarginTop = 6;
constexpr int kStripMarginBottom = 10;
constexpr int kBarPaddingX = 16;
constexpr int kBarPaddingY = 10;

}  // namespace

MessageBarHost::MessageBarHost(QWidget* page, std::shared_ptr<SaveClock> clock)
    : QWidget(page), m_clock(std::move(clock)) {
  setObjectName(QStringLiteral("messageBarStrip"));
  m_bar = new QFrame(this);
  m_bar->setObjectName(QStringLiteral("messageBar"));
  m_bar->setStyleSheet(QStringLiteral("QFrame#messageBar { background: %1; border-radius: 6px; }")
                           .arg(QColor::fromRgba(kStudioColorScheme.inverseSurface).name()));
  auto* row = new QHBoxLayout(m_bar);
  row->setContentsMargins(kBarPaddingX, kBarPaddingY, kBarPaddingX, kBarPaddingY);
  m_label = new ElidingLabel(QString(), kMaxLines, m_bar);
  m_label->setFont(studioFont(14));
  m_label->setColor(QColor::fromRgba(kStudioColorScheme.inverseOnSurface));
  row->addWidget(m_label);
  m_bar->hide();

  // Room for the longest bar whether one shows or not.
  const int lines = int(std::ceil(QFontMetricsF(m_label->font()).lineSpacing() * kMaxLines));
  setFixedHeight(kStripMarginTop + 2 * kBarPaddingY + lines + kStripMarginBottom);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MessageBarHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBar();
}

void MessageBarHost::placeBar() {
  // A 1200 px strip gives min(1168, 960) = 960 px; a 300 px strip gives 268 px, never below 0.
  const int width = qMax(0, qMin(this->width() - 2 * kStripMarginX, kMaxBarWidth));
  // At least 1 so heightForWidth never gets zero or a negative width.
  const int textWidth = qMax(1, width - 2 * kBarPaddingX);
  // Capped by the strip's inner height, so a text that needs more lines than the strip holds is
  // cut to the strip.
  const int height = qMin(m_label->heightForWidth(textWidth) + 2 * kBarPaddingY,
                          this->height() - kStripMarginTop - kStripMarginBottom);
  // Centred in the strip, resting on its bottom margin.
  m_bar->setGeometry((this->width() - width) / 2, this->height() - kStripMarginBottom - height, width, height);
  // Activated now so the label gets its width at once, and isElided below answers for that width.
  m_bar->layout()->activate();
  m_bar->setToolTip(m_label->isElided() ? m_current : QString());
}

void MessageBarHost::showMessage(const QString& text) {
  m_queue.append(text);
  // A non-null timer means a bar is showing; the new text then waits behind it until that timer
  // fires.
  if (!m_shownUntil) showNext();
}

QString MessageBarHost::currentText() const { return m_current; }

QStringList MessageBarHost::queuedTexts() const { return m_queue; }

void MessageBarHost::showNext() {
  if (m_queue.isEmpty()) {
    // Resetting the timer marks the host idle, so the next showMessage shows its text at once.
    m_shownUntil.reset();
    m_current.clear();
    m_label->setText(QString());
    m_bar->setToolTip(QString());
    m_bar->hide();
    return;
  }
  m_current = m_queue.takeFirst();
  m_label->setText(m_current);
  placeBar();
  m_bar->show();
  // The clock may outlive this host; the guarded pointer turns a late callback into a no-op.
  const QPointer<MessageBarHost> self(this);
  m_shownUntil = m_clock->startTimer(qint64(kDurationMs) * 1000, [self] {
    if (self) self->showNext();
  });
}

MessageBarHost* MessageBarHost::of(const QWidget* context) {
  // Each ancestor is checked as the host itself and for a host among its direct children, so any
  // widget inside a page finds the host the page created as its own child.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* self = qobject_cast<MessageBarHost*>(const_cast<QWidget*>(w))) return self;
    if (auto* host = w->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  }
  return nullptr;
}

}  // namespace velmora
