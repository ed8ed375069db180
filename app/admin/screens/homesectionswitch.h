#pragma once
// An on/off switch in the console's dark style: a rounded track with a round
// thumb, accent-coloured when on. Checkable; click or Space toggles it.

#include <QtWidgets/QAbstractButton>

namespace velmora {

class HomeSectionSwitch final : public QAbstractButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeSectionSwitch)

public:
  explicit HomeSectionSwitch(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Sets the state without emitting toggled() or clicked().
  void setCheckedSilently(bool checked);

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
