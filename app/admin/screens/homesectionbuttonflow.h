#pragma once
// Buttons side by side, left-aligned, wrapping onto further lines when the
// width does not hold them all.

#include <QtCore/QList>
#include <QtWidgets/QWidget>

namespace velmora {

class HomeSectionButtonFlow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeSectionButtonFlow)

public:
  explicit HomeSectionButtonFlow(int spacing, QWidget* parent = nullptr);

  void addButton(QWidget* button);
  // Whether the buttons take more than one line at the current width.
  bool isWrapped() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // Places the buttons for `width` (when `apply`); the height they take.
  int arrange(int width, bool apply) const;

  int m_spacing;
  QList<QWidget*> m_buttons;
};

}  // namespace velmora
