#include "assetfolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmora {

namespace {

QString& overrideFolder() {
  static QString folder;
  return folder;
}

// The folder of the program as it was started (a link to the program counts
// as the program, as Windows sees a program's own path).
QString programFolder() {
  // The program's first argument, before any application object exists.
  QString started;
  QFile commandLine(QStringLiteral("/proc/self/cmdline"));
  if (commandLine.open(QIODevice::ReadOnly)) started = QFile::decodeName(commandLine.readAll().split('\0').value(0));
  if (started.contains(QLatin1Char('/'))) return QFileInfo(QDir::current(), started).absolutePath();
  // Found through PATH, or no command line: the program file itself.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

}  // namespace

QString assetFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  // Beside the program, wherever it was started from (not the working folder).
  return QDir(programFolder()).absoluteFilePath(QStringLiteral("data/veneer_assets"));
}

void setAssetFolder(const QString& folder) { overrideFolder() = folder; }

QString assetFilePath(const QString& key) { return QDir(assetFolder()).absoluteFilePath(key); }

}  // namespace velmora
