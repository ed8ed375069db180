#pragma once
// The engine's view: the container of the application's root screen, and the
// source of the engine's frames.

#include <functional>
#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace veneer {

class EngineView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EngineView)

public:
  explicit EngineView(std::function<void()> frameRendered);

  void setRoot(std::unique_ptr<QWidget> root);
  QWidget* root() const { return m_root; }

  // Renders the root into an offscreen image on the event loop (once, however
  // often it is asked before that happens) and reports the frame. Nothing
  // happens without a root.
  void requestFrame();

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  void renderOffscreen();

  std::function<void()> m_frameRendered;
  QPointer<QWidget> m_root;
  bool m_renderQueued = false;
  bool m_reportQueued = false;
};

}  // namespace veneer
