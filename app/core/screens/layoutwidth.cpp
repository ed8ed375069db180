#include "layoutwidth.h"

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollArea>

namespace velmora {

int layoutWidth(const QWidget* widget) {
  for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent);
    if (!area) continue;
    // The list's full inner width less what lies between the list's content
    // and `widget` (margins), whether or not a scroll bar takes a strip of it.
    // Both widths come from the same layout pass, so they agree even while
    // the viewport is being resized for a scroll bar that just appeared.
    const auto* scroll = qobject_cast<const QScrollArea*>(area);
    if (scroll && scroll->widgetResizable() && scroll->widget()) {
      return area->contentsRect().width() - (scroll->widget()->width() - widget->width());
    }
    return widget->width() + qMax(0, area->contentsRect().width() - area->viewport()->width());
  }
  return widget->width();
}

}  // namespace velmora
