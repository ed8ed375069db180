#include "dropdownbox.h"

#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>

namespace velmora {

DropDownBox::DropDownBox(QWidget* parent) : QComboBox(parent) {
  // The wheel passing over the box while the page scrolls does not take the focus.
  setFocusPolicy(Qt::StrongFocus);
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
