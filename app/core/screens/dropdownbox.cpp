#include "dropdownbox.h"

#include "colorscheme.h"

#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyledItemDelegate>

namespace velmora {

DropDownBox::DropDownBox(QWidget* parent) : QComboBox(parent) {
  // The wheel passing over the box while the page scrolls does not take the focus.
  setFocusPolicy(Qt::StrongFocus);
  // Entries painted by the style sheet's rules (the theme's on-container
  // colours for the entry under the pointer or the keys), not as menu items
  // in the accent colour.
  setItemDelegate(new QStyledItemDelegate(this));
}

void DropDownBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  // The arrow, drawn here: the style sheet's drop-down part is a bare
  // region inside the field's padding, so that nothing of it covers the
  // rounded border.
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect box = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  if (box.isEmpty()) return;
  QColor colour = QColor::fromRgba(kStudioColorScheme.onSurfaceVariant);
  if (!isEnabled()) colour.setAlphaF(0.38f);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF centre = QRectF(box).center();
  constexpr qreal kHalfWidth = 5;
  constexpr qreal kHalfHeight = 2.5;
  const QPointF chevron[] = {centre + QPointF(-kHalfWidth, -kHalfHeight), centre + QPointF(0, kHalfHeight),
                             centre + QPointF(kHalfWidth, -kHalfHeight)};
  painter.drawPolyline(chevron, 3);
}

void DropDownBox::wheelEvent(QWheelEvent* event) {
  // Left to the parents: the page's scroll area scrolls.
  event->ignore();
}

void DropDownBox::keyPressEvent(QKeyEvent* event) {
  const bool opensList = event->key() == Qt::Key_Space || event->key() == Qt::Key_F4 ||
                         (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
  if (opensList) {
    QComboBox::keyPressEvent(event);
    return;
  }
  // Every other key would step or search the entries of the closed box.
  event->ignore();
}

void DropDownBox::inputMethodEvent(QInputMethodEvent* event) {
  // Composed text would search the entries like typed letters.
  event->ignore();
}

}  // namespace velmora
