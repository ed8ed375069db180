// The floor to compare the console's start-up with: a Qt Widgets main window
// of 1280x720 with one label, built with the same compiler and flags. It
// reports the same start-up phases as the console (veneer/startuptrace.h);
// its first frame is its first paint, which comes after the window is shown.

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include "veneer/startuptrace.h"

namespace {

class FrameLabel final : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    // The label is the last widget of the window to paint.
    if (!m_painted) veneer::traceStartupPhase("frame");
    m_painted = true;
  }

private:
  bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
  veneer::traceStartupPhase("main");
  QApplication application(argc, argv);
  veneer::traceStartupPhase("application");
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setCentralWidget(new FrameLabel(QStringLiteral("Velmora Admin Panel")));
  window.resize(1280, 720);
  veneer::traceStartupPhase("screen");
  window.show();
  return application.exec();
}
