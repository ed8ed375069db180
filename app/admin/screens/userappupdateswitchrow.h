#pragma once
// A switch row of the update form: the label taking the free width and an
// on/off switch at the end of the line. The whole row toggles.

#include <QtWidgets/QAbstractButton>

namespace velmora {

class UserAppUpdateSwitchRow final : public QAbstractButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UserAppUpdateSwitchRow)

public:
  explicit UserAppUpdateSwitchRow(const QString& label, QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
