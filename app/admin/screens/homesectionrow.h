#pragma once
// One row of the home-section list: a drag handle, the title in bold with
// "Order <n>" under it, the visibility switch and the icon actions "Move up",
// "Move down", "Rename" and "Delete" (an absent action shows disabled).
// Narrower than 390 units the title may take two lines and the actions move
// to a line of their own under it, aligned to the end.

#include <QtWidgets/QFrame>

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace velmora {

class ElidingLabel;
class HomeSectionSwitch;

class HomeSectionRow final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeSectionRow)

public:
  static constexpr int kNarrowWidth = 390;

  explicit HomeSectionRow(QWidget* parent = nullptr);

  // The row's place, title, order text, switch state and which of the
  // optional actions are present.
  void setRow(int index, const QString& title, const QString& orderText, bool visible, bool canMoveUp,
              bool canMoveDown, bool canDelete);

  int index() const { return m_index; }
  QString title() const { return m_titleText; }
  bool isNarrow() const { return m_narrow; }
  QWidget* dragHandle() const;

Q_SIGNALS:
  void visibilityToggled(bool visible);
  void moveUpClicked();
  void moveDownClicked();
  void renameClicked();
  void deleteClicked();
  // The handle was pressed, moved with the button down, released (global positions).
  void dragPressed(QPoint globalPos);
  void dragMoved(QPoint globalPos);
  void dragReleased(QPoint globalPos);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void arrange(bool narrow);

  int m_index = 0;
  QString m_titleText;
  bool m_narrow = false;
  bool m_arranged = false;
  QGridLayout* m_grid = nullptr;
  QLabel* m_handle = nullptr;
  QWidget* m_textColumn = nullptr;
  ElidingLabel* m_title = nullptr;
  QLabel* m_order = nullptr;
  HomeSectionSwitch* m_switch = nullptr;
  QWidget* m_actions = nullptr;
  QToolButton* m_up = nullptr;
  QToolButton* m_down = nullptr;
  QToolButton* m_rename = nullptr;
  QToolButton* m_delete = nullptr;
};

}  // namespace velmora
