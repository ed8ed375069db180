#pragma once
// An indeterminate circular progress indicator in the accent colour.

#include <QtWidgets/QWidget>

class QTimer;

namespace velmora {

class ProgressSpinner final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ProgressSpinner)

public:
  explicit ProgressSpinner(int diameter = 36, QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int m_diameter;
  int m_angle = 0;
  QTimer* m_timer;
};

}  // namespace velmora
