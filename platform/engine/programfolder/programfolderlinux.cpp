#include "veneer/programfolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace veneer {

// The program as it was started: a link to the program counts as the
// program, as Windows sees a program's own path.
QString programFolder() {
  // The program's first argument, before any application object exists.
  QString started;
  QFile commandLine(QStringLiteral("/proc/self/cmdline"));
  if (commandLine.open(QIODevice::ReadOnly)) started = QFile::decodeName(commandLine.readAll().split('\0').value(0));
  if (started.contains(QLatin1Char('/'))) return QFileInfo(QDir::current(), started).absolutePath();
  // Found through PATH, or no command line: the program file itself.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

}  // namespace veneer
