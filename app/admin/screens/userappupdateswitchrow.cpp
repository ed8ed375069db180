/*
 * Paints a checkable button as one row: the label on the left, cut with an ellipsis when it does
 * not fit, and a rounded on/off track fixed at the right edge. The knob grows and moves to the
 * right end when the row is checked. The size hint and the paint geometry both use the two track
 * constants, so they stay in step.
 */
#include "userappupdateswitchrow.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "colorscheme.h"
#include "studiotheme.h"

namespace velmora {

namespace {
constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;
}  // namespace

UserAppUpdateSwitchRow::UserAppUpdateSwitchRow(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  // Being checkable, a click or key press anywhere on the row flips isChecked(), which paintEvent
  // reads to draw the switch state.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize UserAppUpdateSwitchRow::sizeHint() const {
  // Example: a 100 px label gives 100 + 52 + 24 = 176 px wide, and with an 18 px font max(32, 18)
  // + 16 = 48 px tall.
  return {fontMetrics().horizontalAdvance(text()) + kTrackWidth + 24, qMax(kTrackHeight, fontMetrics().height()) + 16};
}

void UserAppUpdateSwitchRow::paintEvent(QPaintEvent*) {
  const StudioColorScheme& s = kStudioColorScheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The track sits 2 px in from the right edge, centred vertically; at width 300 its left is 246,
  // so the label gets 234 px.
  const QRect track(width() - kTrackWidth - 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);

  painter.setPen(QColor::fromRgba(s.onSurface));
  painter.setFont(font());
  painter.drawText(QRect(0, 0, track.left() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, track.left() - 12));

  const bool on = isChecked();
  QPainterPath path;
  path.addRoundedRect(QRectF(track).adjusted(1, 1, -1, -1), kTrackHeight / 2.0 - 1, kTrackHeight / 2.0 - 1);
  painter.setPen(on ? Qt::NoPen : QPen(QColor::fromRgba(s.outline), 2));
  painter.setBrush(on ? QColor::fromRgba(s.primary) : QColor::fromRgba(s.surfaceContainerHighest));
  painter.drawPath(path);
  // Checked draws a 24 px knob 16 px in from the track's right end on a filled track. Unchecked
  // draws a 16 px knob 16 px in from its left end on an outlined track.
  const int knob = on ? 24 : 16;
  const QPoint centre(on ? track.right() - 16 : track.left() + 16, track.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(on ? QColor::fromRgba(s.onPrimary) : QColor::fromRgba(s.outline));
  painter.drawEllipse(centre, knob / 2, knob / 2);
  if (hasFocus()) {
    painter.setPen(QPen(QColor::fromRgba(s.primary), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(track).adjusted(-3, -3, 3, 3), kTrackHeight / 2.0 + 3, kTrackHeight / 2.0 + 3);
  }
}

}  // namespace velmora
