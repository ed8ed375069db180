#pragma once
// The console's drop-down. Its entry changes only by a pick from the open
// list (a click, or Enter in the list): the wheel over the closed box scrolls
// the page around it, and arrow keys, typed letters or composed text on the
// closed box choose nothing. `activated` therefore always means the operator
// chose. The list opens as usual (a click, Space, F4, Alt+Down). Its arrow
// stands inside the field's rounded border; the entry under the pointer or
// the keys shows in the theme's on-container colours.

#include <QtWidgets/QComboBox>

namespace velmora {

class DropDownBox final : public QComboBox {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DropDownBox)

public:
  explicit DropDownBox(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace velmora
