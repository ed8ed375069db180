#include "engineview.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QBackingStore>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

namespace veneer {

EngineView::EngineView(std::function<void()> frameRendered) : m_frameRendered(std::move(frameRendered)) {
  setObjectName(QStringLiteral("veneer_view"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void EngineView::setRoot(std::unique_ptr<QWidget> root) {
  if (m_root) delete m_root.data();
  m_root = root.release();
  if (!m_root) return;
  layout()->addWidget(m_root);
  m_root->show();
  update();
}

void EngineView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The view takes the window's focus only to hand it to the application:
  // to the control that had it last, else to the root, where Tab starts.
  if (!m_root) return;
  QWidget* last = m_root->focusWidget();
  if (last && last != this && last->isVisible() && last->isEnabled()) {
    last->setFocus(event->reason());
    return;
  }
  m_root->setFocus(event->reason());
  // Reached with Tab: the application's first (or last) control takes it,
  // so that no Tab ends on the view itself.
  const bool tab = event->reason() == Qt::TabFocusReason;
  if (tab || event->reason() == Qt::BacktabFocusReason) {
    QKeyEvent key(QEvent::KeyPress, tab ? Qt::Key_Tab : Qt::Key_Backtab, tab ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(m_root, &key);
  }
}

void EngineView::requestFrame() {
  if (m_renderQueued) return;
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_renderQueued = false;
    renderFrame();
  });
}

void EngineView::renderFrame() {
  if (!m_root) return;
  layout()->activate();
  if (paintHiddenWindow()) {
    reportWithoutRepaint();
    return;
  }
  renderOffscreen();
  m_frameRendered();
}

// A window that is still hidden gets no paint events, yet the host shows it
// only once it has a frame. The frame is painted where the window will show
// it: into the window's own backing store, which the window system's first
// expose of the window then only copies to the screen. Where the view sits in
// a native window of its own that its system does not paint while its host
// is hidden (Windows), the view counts as shown and the frame is rendered
// offscreen instead.
bool EngineView::paintHiddenWindow() {
  QWidget* top = window();
  if (top->isVisible()) return false;
  top->ensurePolished();
  top->winId();  // the native window, and with it the backing store
  QBackingStore* store = top->backingStore();
  if (!store) return false;
  const QRegion whole(top->rect());
  store->resize(top->size());
  store->beginPaint(whole);
  top->render(store->paintDevice(), QPoint(), whole, QWidget::DrawWindowBackground | QWidget::DrawChildren);
  store->endPaint();
  return true;
}

void EngineView::renderOffscreen() {
  // The frame is not kept: it goes before the frame is reported, so that a
  // window shown on that report does not hold its backing store and a
  // second full-size image at once.
  const qreal ratio = devicePixelRatioF();
  QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(ratio);
  frame.fill(Qt::transparent);
  render(&frame);
}

// Showing a widget asks for a repaint of all of it, at once and once more
// from the event loop. The backing store already holds the frame, so while
// the report runs (the host shows its window then) and until those requests
// have come through, the window's widgets take no repaint requests. Widgets
// that refused them before keep refusing.
void EngineView::reportWithoutRepaint() {
  QWidget* top = window();
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets.prepend(top);
  std::vector<QPointer<QWidget>> held;
  for (QWidget* widget : widgets) {
    if (widget->isWindow() && widget != top) continue;
    if (widget->testAttribute(Qt::WA_UpdatesDisabled)) continue;
    widget->setAttribute(Qt::WA_UpdatesDisabled, true);
    held.emplace_back(widget);
  }
  const QPointer<QWidget> shown(top);
  const auto release = [held = std::move(held), shown] {
    for (const QPointer<QWidget>& widget : held) {
      if (widget) widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    // An expose that came in meanwhile found the window refusing: copy the
    // frame to the screen now.
    if (shown && shown->isVisible() && shown->windowHandle() && shown->windowHandle()->isExposed()) {
      if (QBackingStore* store = shown->backingStore()) store->flush(QRegion(shown->rect()), shown->windowHandle());
    }
  };
  m_frameRendered();
  // Queued after the show's own requests: they are refused before this runs.
  QTimer::singleShot(0, QCoreApplication::instance(), release);
}

void EngineView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!m_root || m_reportQueued) return;
  // The children paint after this widget in the same pass: report the frame
  // once the pass is over.
  m_reportQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_reportQueued = false;
    m_frameRendered();
  });
}

}  // namespace veneer
