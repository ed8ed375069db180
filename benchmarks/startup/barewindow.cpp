// The floor to compare the console's start-up with: a Qt Widgets main window
// of 1280x720 with one label, built with the same compiler and flags.

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setCentralWidget(new QLabel(QStringLiteral("Velmora Admin Panel")));
  window.resize(1280, 720);
  window.show();
  return application.exec();
}
