#include "messagebarhost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "colorscheme.h"
#include "studiotheme.h"

namespace velmora {

namespace {

constexpr int kBarMargin = 16;
constexpr int kBarMaxWidth = 640;

// Keeps the bar at the bottom of its page while the page is resized.
class BarPlacement final : public QObject {
public:
  explicit BarPlacement(MessageBarHost* host) : QObject(host), m_host(host) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_host->parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
      place(m_host);
    }
    return false;
  }

  static void place(QWidget* bar) {
    QWidget* page = bar->parentWidget();
    if (!page) return;
    const int width = qMin(page->width() - 2 * kBarMargin, kBarMaxWidth);
    const int height = bar->heightForWidth(width) > 0 ? bar->heightForWidth(width) : bar->sizeHint().height();
    bar->setGeometry((page->width() - width) / 2, page->height() - height - kBarMargin, width, height);
    bar->raise();
  }

private:
  MessageBarHost* m_host;
};

}  // namespace

MessageBarHost::MessageBarHost(QWidget* page, std::shared_ptr<SaveClock> clock)
    : QWidget(page), m_clock(std::move(clock)) {
  setObjectName(QStringLiteral("messageBar"));
  if (page) page->installEventFilter(new BarPlacement(this));
  hide();
}

// The bar's look and label are made with its first message: most pages (the
// sign-in screen among them) never show one.
void MessageBarHost::buildBar() {
  if (m_label) return;
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#messageBar { background: %1; border-radius: 6px; }"
                               "QLabel { color: %2; background: transparent; }")
                    .arg(QColor::fromRgba(kStudioColorScheme.inverseSurface).name(),
                         QColor::fromRgba(kStudioColorScheme.inverseOnSurface).name()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  m_label = new QLabel(this);
  m_label->setTextFormat(Qt::PlainText);
  m_label->setWordWrap(true);
  m_label->setFont(studioFont(14));
  row->addWidget(m_label);
}

void MessageBarHost::keepRoomIn(QScrollArea* scroll) {
  m_scroll = scroll;
  updateRoom();
}

void MessageBarHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateRoom();
}

void MessageBarHost::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateRoom();
}

void MessageBarHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateRoom();
}

void MessageBarHost::updateRoom() {
  QWidget* content = m_scroll ? m_scroll->widget() : nullptr;
  QLayout* layout = content ? content->layout() : nullptr;
  if (!layout) return;
  const int room = isVisible() && !m_current.isEmpty() ? height() + kBarMargin : 0;
  if (room == m_room) return;
  QScrollBar* scrollBar = m_scroll->verticalScrollBar();
  // A page that shows its end (or has nothing to scroll) keeps its last
  // control in view above the bar.
  const bool showsEnd = scrollBar->value() >= scrollBar->maximum();
  QMargins margins = layout->contentsMargins();
  margins.setBottom(margins.bottom() - m_room + room);
  m_room = room;
  layout->setContentsMargins(margins);
  layout->activate();
  // The scroll range follows the content's new size at once.
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(m_scroll, &request);
  if (room > 0 && showsEnd) scrollBar->setValue(scrollBar->maximum());
}

void MessageBarHost::showMessage(const QString& text) {
  m_queue.append(text);
  if (!m_shownUntil) showNext();
}

QString MessageBarHost::currentText() const { return m_current; }

QStringList MessageBarHost::queuedTexts() const { return m_queue; }

void MessageBarHost::showNext() {
  if (m_queue.isEmpty()) {
    m_shownUntil.reset();
    m_current.clear();
    if (m_label) m_label->clear();
    hide();
    return;
  }
  m_current = m_queue.takeFirst();
  buildBar();
  m_label->setText(m_current);
  BarPlacement::place(this);
  show();
  raise();
  const QPointer<MessageBarHost> self(this);
  m_shownUntil = m_clock->startTimer(qint64(kDurationMs) * 1000, [self] {
    if (self) self->showNext();
  });
}

MessageBarHost* MessageBarHost::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* self = qobject_cast<MessageBarHost*>(const_cast<QWidget*>(w))) return self;
    if (auto* host = w->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  }
  return nullptr;
}

}  // namespace velmora
