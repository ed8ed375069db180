#include "shownscreen.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

namespace velmora {

void replaceShownScreen(QWidget* holder, QWidget*& current, QWidget* screen) {
  QWidget* old = current;
  current = screen;
  holder->layout()->addWidget(screen);
  screen->show();
  if (old) {
    holder->layout()->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
}

}  // namespace velmora
