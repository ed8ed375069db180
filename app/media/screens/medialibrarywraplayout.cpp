/*
 * Places its items like words in a paragraph: left to right m_gap apart, starting a new line m_gap
 * lower when the next item would pass the right edge. heightForWidth and setGeometry share
 * arrange, one only measuring and one placing, so the height measured is the height filled. The
 * layout owns its items and deletes them when destroyed.
 */
#include "medialibrarywraplayout.h"

#include <QtWidgets/QWidget>

namespace velmora {

MediaLibraryWrapLayout::MediaLibraryWrapLayout(QWidget* parent, int spacing) : QLayout(parent), m_gap(spacing) {
  // With no margins, arrange works on the given rect directly.
  setContentsMargins(0, 0, 0, 0);
}

MediaLibraryWrapLayout::~MediaLibraryWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void MediaLibraryWrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* MediaLibraryWrapLayout::takeAt(int index) {
  return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int MediaLibraryWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize MediaLibraryWrapLayout::sizeHint() const {
  // Preferred: everything on one line.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_items) {
    const QSize hint = item->sizeHint();
    width += hint.width() + (width ? m_gap : 0);
    height = std::max(height, hint.height());
  }
  return {width, height};
}

// At its narrowest each line holds one item, so the largest minimum in each dimension bounds it.
QSize MediaLibraryWrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  return size;
}

void MediaLibraryWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int MediaLibraryWrapLayout::arrange(const QRect& rect, bool apply) const {
  int x = rect.x();
  int y = rect.y();
  int lineHeight = 0;
  for (QLayoutItem* item : m_items) {
    // Hidden items take no space and start no line.
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The first item on a line is placed even if too wide; at width 300 with 120-wide items and
    // gap 8, they go at 0 and 128, then 256+120 > 300 wraps.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += lineHeight + m_gap;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + m_gap;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y();
}

}  // namespace velmora
