#pragma once
// The Qt widget behind a window made by CreateWindowExW: turns Qt's window
// events into the window messages a Win32 window procedure receives.

#include <QtWidgets/QWidget>

namespace velmora::win32 {

class FrameWidget final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FrameWidget)

public:
  explicit FrameWidget(QWidget* parent);

  // True while one of this widget's events is being delivered, so that a
  // DestroyWindow from inside it defers the deletion.
  bool isDeliveringEvent() const { return m_eventDepth > 0; }

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void send(unsigned message, uintptr_t wParam, intptr_t lParam);

  int m_eventDepth = 0;
  qreal m_ratio = 1.0;
};

}  // namespace velmora::win32
