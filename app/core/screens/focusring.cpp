/*
 * Draws a rounded outline over the control it follows and takes no mouse input or focus itself.
 * follow() moves the ring into the new target as a child and installs an event filter there, after
 * removing the filter from the old target. The filter keeps the ring's geometry equal to the
 * target's rect and keeps it stacked on top. paintEvent() strokes that rect inset by half the pen
 * width.
 */
#include "focusring.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

#include "colorscheme.h"

namespace velmora {

FocusRing::FocusRing() {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

FocusRing::~FocusRing() = default;

void FocusRing::follow(QWidget* target) {
  if (target == m_target) return;
  if (m_target) m_target->removeEventFilter(this);
  m_target = target;
  // A null or top-level target hides the ring and detaches it, so it is not destroyed along with
  // the control it last marked.
  if (!target || target->isWindow()) {
    m_target = nullptr;
    hide();
    setParent(nullptr);
    return;
  }
  // Drawn inside the control, over its content, so that no neighbour or
  // clipping parent can hide it.
  setParent(target);
  target->installEventFilter(this);
  place();
  show();
  raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_target) {
    switch (event->type()) {
      case QEvent::Resize:
        place();
        break;
      case QEvent::ChildAdded:
      case QEvent::ZOrderChange:
        // A child added later, or a restacking, could cover the ring, so it is raised again.
        raise();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::place() {
  if (m_target) setGeometry(m_target->rect());
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (!m_target) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half the pen so the whole stroke lies inside the control: on a 100×40 control the
  // frame runs from 1,1 to 99,39.
  const QRectF frame = QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0);
  // Buttons are pills or circles in this theme; fields have small corners.
  const qreal half = frame.height() / 2.0;
  // On a 38-high frame half is 19, so a button gets radius 19 (a full pill) and a field gets 10.
  const qreal radius = qobject_cast<QAbstractButton*>(m_target.data()) ? qMin(half, 20.0) : qMin(half, 10.0);
  painter.setPen(QPen(QColor::fromRgba(kStudioColorScheme.onSurface), kWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(frame, radius, radius);
}

}  // namespace velmora
