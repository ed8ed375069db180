/*
 * Draws a 270° accent-coloured arc that advances 6° every 16 ms, a full turn in 60 ticks, about
 * 0.96 s. The timer runs only while the widget is shown.
 */
#include "progressspinner.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

namespace velmora {

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this)) {
  setFixedSize(diameter, diameter);
  m_timer->setInterval(16);
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_angle = (m_angle + 6) % 360;
    update();
  });
}

QSize ProgressSpinner::sizeHint() const { return {m_diameter, m_diameter}; }

void ProgressSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A 36 px spinner gets a 4 px stroke; small ones never drop below 2 px.
  const qreal stroke = qMax(2.0, m_diameter / 9.0);
  // Inset by half the stroke so the pen's width stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen pen(QColor(78, 230, 168), stroke, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  // Qt measures arcs in sixteenths of a degree; the negative start angle moves the arc clockwise
  // as m_angle grows.
  painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*) { m_timer->start(); }

void ProgressSpinner::hideEvent(QHideEvent*) { m_timer->stop(); }

}  // namespace velmora
