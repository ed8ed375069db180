/*
 * Paints a checkable button as a pill-shaped track with a round thumb. On shows a larger thumb at
 * the right end in the accent colours; off shows a smaller outline-coloured thumb at the left.
 * Disabled fades the colours, and focus adds a faint ring. setCheckedSilently changes the state
 * with signals blocked.
 */
#include "homesectionswitch.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>

#include "colorscheme.h"
#include "studiotheme.h"

namespace velmora {

HomeSectionSwitch::HomeSectionSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Fixed policy keeps the switch at its 52×32 hint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HomeSectionSwitch::sizeHint() const { return {52, 32}; }

void HomeSectionSwitch::setCheckedSilently(bool checked) {
  const QSignalBlocker blocker(this);
  setChecked(checked);
}

void HomeSectionSwitch::paintEvent(QPaintEvent*) {
  const StudioColorScheme& s = kStudioColorScheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by 1 so the 2-pixel border stays inside the widget.
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal radius = track.height() / 2;
  const bool on = isChecked();
  QColor trackFill = on ? QColor::fromRgba(s.primary) : QColor::fromRgba(s.surfaceContainerHighest);
  QColor border = on ? QColor::fromRgba(s.primary) : QColor::fromRgba(s.outline);
  QColor thumb = on ? QColor::fromRgba(s.onPrimary) : QColor::fromRgba(s.outline);
  if (!isEnabled()) {
    trackFill.setAlphaF(0.3);
    border.setAlphaF(0.3);
    thumb.setAlphaF(0.5);
  }
  painter.setPen(QPen(border, 2));
  painter.setBrush(trackFill);
  painter.drawRoundedRect(track, radius, radius);
  // For the 52×32 hint the track is 50×30 from (1,1) with radius 15. On gives diameter 22 centred
  // at x = 36; off gives diameter 16 centred at x = 16.
  const qreal thumbDiameter = on ? track.height() - 8 : track.height() - 14;
  const qreal centerX = on ? track.right() - radius : track.left() + radius;
  painter.setPen(Qt::NoPen);
  painter.setBrush(thumb);
  painter.drawEllipse(QPointF(centerX, track.center().y()), thumbDiameter / 2, thumbDiameter / 2);
  if (hasFocus()) {
    QColor ring = QColor::fromRgba(s.primary);
    ring.setAlphaF(0.5);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(Qt::NoBrush);
    // The ring sits half a pixel in, just outside the track border, with a radius one larger.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
  }
}

}  // namespace velmora
