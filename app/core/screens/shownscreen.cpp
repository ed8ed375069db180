#include "shownscreen.h"

#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

namespace velmora {

namespace {

// Where a widget stands inside `root`: its object name, the document id of
// the nearest row above it (the row itself included), and its position
// among the widgets of that name under that row.
struct FocusPlace {
  QString objectName;
  QVariant documentId;
  qsizetype ordinal = -1;
};

QWidget* rowOf(QWidget* widget, QWidget* root) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->property("documentId").isValid()) return w;
    if (w == root) break;
  }
  return root;
}

FocusPlace placeOf(QWidget* widget, QWidget* root) {
  FocusPlace place;
  place.objectName = widget->objectName();
  QWidget* row = rowOf(widget, root);
  place.documentId = row->property("documentId");
  place.ordinal = row->findChildren<QWidget*>(place.objectName).indexOf(widget);
  return place;
}

QWidget* widgetAt(const FocusPlace& place, QWidget* root) {
  QList<QWidget*> named = root->findChildren<QWidget*>(place.objectName);
  if (root->objectName() == place.objectName) named.prepend(root);
  for (QWidget* candidate : named) {
    QWidget* row = rowOf(candidate, root);
    if (row->property("documentId") != place.documentId) continue;
    if (row->findChildren<QWidget*>(place.objectName).indexOf(candidate) == place.ordinal) return candidate;
  }
  return nullptr;
}

}  // namespace

void carryFocusOver(QWidget* old, const std::vector<QWidget*>& successors) {
  QWidget* focused = QApplication::focusWidget();
  if (!old || !focused || (focused != old && !old->isAncestorOf(focused))) return;
  // A place only an object name cannot tell apart is not worth guessing.
  if (!focused->objectName().isEmpty()) {
    const FocusPlace place = placeOf(focused, old);
    for (QWidget* root : successors) {
      QWidget* same = root ? widgetAt(place, root) : nullptr;
      if (same && same->isVisible() && same->isEnabled() && same->focusPolicy() != Qt::NoFocus) {
        same->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
  }
  focused->clearFocus();
}

void replaceShownScreen(QWidget* holder, QWidget*& current, QWidget* screen) {
  QWidget* old = current;
  current = screen;
  holder->layout()->addWidget(screen);
  screen->show();
  if (old) {
    carryFocusOver(old, {screen});
    holder->layout()->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
}

}  // namespace velmora
