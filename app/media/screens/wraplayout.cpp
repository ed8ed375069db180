/*
 * A flow layout. arrange walks the non-empty items in order and places each at its size hint from
 * left to right, starting a new row when an item would pass the right edge. setGeometry runs
 * arrange to move the items, and heightForWidth runs it without moving anything to measure the
 * height. minimumSize and sizeHint are computed from the items without wrapping, and sizeHint
 * depends on the Preferred mode. The layout owns its items and deletes them when it is destroyed.
 */
#include "wraplayout.h"

#include <QtWidgets/QWidget>

namespace velmora {

WrapLayout::WrapLayout(QWidget* parent, int spacing, Preferred preferred)
    : QLayout(parent), m_gap(spacing), m_preferred(preferred) {
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
  if (m_preferred == Preferred::Compact) return minimumSize();
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_items) {
    const QSize hint = item->sizeHint();
    // The gap is added only between items. Example: hints 100 and 60 with gap 8 give width 168.
    width += hint.width() + (width ? m_gap : 0);
    height = qMax(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return QSize(width, height) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The x > area.x() test keeps the first item of a row on that row even when it is wider than
    // the area; that item is clipped to the area width below. Example: area from x 0 and 300 wide,
    // hints 120, gap 8. The third item would start at 256 and end at 376, so it wraps to a new
    // row.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + m_gap;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height())));
    x += hint.width() + m_gap;
    rowHeight = qMax(rowHeight, hint.height());
  }
  // Measured from the top of rect, so the result does not depend on where rect sits. The top
  // margin is already in y, and the bottom margin is added here.
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace velmora
