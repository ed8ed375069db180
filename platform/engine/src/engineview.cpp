#include "engineview.h"

#include <QtCore/QTimer>
#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QImage>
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
    renderOffscreen();
  });
}

void EngineView::renderOffscreen() {
  if (!m_root) return;
  layout()->activate();
  {
    // The frame is not kept: it goes before the frame is reported, so that a
    // window shown on that report does not hold its backing store and a
    // second full-size image at once.
    const qreal ratio = devicePixelRatioF();
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    render(&frame);
  }
  m_frameRendered();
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
