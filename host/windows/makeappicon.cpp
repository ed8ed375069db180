// Build-time tool (Windows builds): the program's icon (icon group 101) from
// the application logo, at the sizes Windows shows.

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <logo.png> <icon.ico>\n", argv[0]);
    return 2;
  }
  QGuiApplication application(argc, argv);
  const QImage logo(QString::fromLocal8Bit(argv[1]));
  if (logo.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // The icon writer takes the largest image it is given; 256 pixels is the
  // size the shell scales from.
  const QImage icon = logo.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImageWriter writer(QString::fromLocal8Bit(argv[2]), "ico");
  if (!writer.write(icon)) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[2], qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}
