#pragma once
// The root application: the theme, the keyboard habits, the title and the
// console as home screen.

#include <QtWidgets/QWidget>

namespace velmora {

class StudioConsole;

class StudioAdminApp final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StudioAdminApp)

public:
  static constexpr const char* kTitle = "Velmora Studio";

  explicit StudioAdminApp(bool cloudReady, QWidget* parent = nullptr);

  bool cloudReady() const { return m_cloudReady; }
  StudioConsole* console() const { return m_console; }

protected:
  // Tab and Shift+Tab go through the console's controls in screen order.
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_cloudReady;
  bool m_firstPaintSeen = false;
  StudioConsole* m_console = nullptr;
};

}  // namespace velmora
