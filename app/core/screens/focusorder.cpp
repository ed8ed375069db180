#include "focusorder.h"

#include <algorithm>

#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

namespace velmora {

namespace {

void addLayoutWidgets(QLayout* layout, QList<QWidget*>& out) {
  QList<QLayoutItem*> items;
  for (int i = 0; i < layout->count(); ++i) items.append(layout->itemAt(i));
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    const auto cell = [grid](QLayoutItem* item) {
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
      return std::pair{row, column};
    };
    std::stable_sort(items.begin(), items.end(), [&](QLayoutItem* a, QLayoutItem* b) { return cell(a) < cell(b); });
  }
  for (QLayoutItem* item : items) {
    if (QWidget* widget = item->widget()) out.append(widget);
    else if (QLayout* inner = item->layout()) addLayoutWidgets(inner, out);
  }
}

// The children of `widget` in screen order: those its layout places, then
// the rest in the order they were added.
QList<QWidget*> childrenOnScreen(QWidget* widget) {
  QList<QWidget*> ordered;
  if (QLayout* layout = widget->layout()) addLayoutWidgets(layout, ordered);
  ordered.erase(std::remove_if(ordered.begin(), ordered.end(), [widget](QWidget* w) { return w->parentWidget() != widget; }),
                ordered.end());
  for (QObject* object : widget->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && !child->isWindow() && !ordered.contains(child)) ordered.append(child);
  }
  return ordered;
}

bool takesTab(QWidget* widget, QWidget* root) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(root) &&
         !qobject_cast<QScrollArea*>(widget);
}

void collect(QWidget* widget, QWidget* root, QList<QWidget*>& out) {
  for (QWidget* child : childrenOnScreen(widget)) {
    if (child->isHidden()) continue;
    if (takesTab(child, root)) {
      QWidget* target = child;
      while (target->focusProxy()) target = target->focusProxy();
      if (!out.contains(target) && target->isEnabled() && target->isVisibleTo(root)) out.append(target);
    }
    collect(child, root, out);
  }
}

}  // namespace

QList<QWidget*> focusOrderOnScreen(QWidget* root) {
  QList<QWidget*> order;
  if (root) collect(root, root, order);
  return order;
}

bool moveFocusOnScreen(QWidget* root, bool next) {
  const QList<QWidget*> order = focusOrderOnScreen(root);
  if (order.isEmpty()) return false;
  qsizetype at = -1;
  for (QWidget* w = QApplication::focusWidget(); w && at < 0 && w != root; w = w->parentWidget()) at = order.indexOf(w);
  const qsizetype count = order.size();
  const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
  QWidget* target = order[to];
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  for (QWidget* w = target->parentWidget(); w && w != root; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(target);
  }
  return true;
}

void orderTabsOnScreen(QWidget* root) {
  const QList<QWidget*> order = focusOrderOnScreen(root);
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace velmora
