#include "focusorder.h"
#include "focusparking.h"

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

// Every widget under `widget` in screen order, hidden ones included.
void collectAll(QWidget* widget, QList<QWidget*>& out) {
  for (QWidget* child : childrenOnScreen(widget)) {
    out.append(child);
    collectAll(child, out);
  }
}

// The index in `order` of the stop that follows (or precedes) `from`, a
// widget under `root` that is no stop itself; -1 when none is found.
qsizetype stopBeside(QWidget* root, QWidget* from, const QList<QWidget*>& order, bool next) {
  QList<QWidget*> all;
  collectAll(root, all);
  const qsizetype at = all.indexOf(from);
  if (at < 0) return -1;
  const qsizetype count = all.size();
  for (qsizetype step = 1; step < count; ++step) {
    const qsizetype i = next ? (at + step) % count : (at - step + count) % count;
    if (const qsizetype stop = order.indexOf(all[i]); stop >= 0) return stop;
  }
  return -1;
}

}  // namespace

QList<QWidget*> focusOrderOnScreen(QWidget* root) {
  QList<QWidget*> order;
  if (root) collect(root, root, order);
  return order;
}

bool moveFocusOnScreen(QWidget* root, bool next) {
  QWidget* focused = QApplication::focusWidget();
  const bool inside = focused && (focused == root || root->isAncestorOf(focused));
  // Qt asks for the next control because the focused one was disabled or
  // hidden: that is no Tab of the operator's, and the focus stays put.
  if (inside && (!focused->isEnabled() || !focused->isVisible()) && parkFocus(focused)) return true;

  const QList<QWidget*> order = focusOrderOnScreen(root);
  if (order.isEmpty()) return false;
  const qsizetype count = order.size();
  qsizetype to = -1;
  qsizetype at = -1;
  for (QWidget* w = focused; inside && w && at < 0 && w != root; w = w->parentWidget()) at = order.indexOf(w);
  if (at >= 0) {
    to = (at + (next ? 1 : count - 1)) % count;
  } else if (inside) {
    // Focus resting on a container goes on from where it stands on screen
    // (from the control whose focus rests there, when there is one).
    QWidget* from = parkedControlAt(focused);
    to = stopBeside(root, from ? from : focused, order, next);
  }
  if (to < 0) to = next ? 0 : count - 1;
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
