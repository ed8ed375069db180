#pragma once
// The ring that shows which control has the keyboard focus: 2 units wide in
// a light colour that stands out on the dark theme, on the fills of filled
// buttons and on the accent, drawn over the focused control's edge. It
// follows the focus from control to control and takes no input itself.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velmora {

class FocusRing final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FocusRing)

public:
  static constexpr int kWidth = 2;

  FocusRing();
  ~FocusRing() override;

  // The control the ring is drawn on, or null while no control has the focus.
  QWidget* target() const { return m_target; }
  void follow(QWidget* target);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void place();

  QPointer<QWidget> m_target;
};

}  // namespace velmora
