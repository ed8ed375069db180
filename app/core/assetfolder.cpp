#include "assetfolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace velmora {

namespace {

QString& overrideFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QString assetFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  const QString relative = QStringLiteral("data/veneer_assets");
  const QString fromWorkingFolder = QDir::current().absoluteFilePath(relative);
  if (QFileInfo(fromWorkingFolder).isDir()) return fromWorkingFolder;
  if (QCoreApplication::instance()) {
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
    if (QFileInfo(besideProgram).isDir()) return besideProgram;
  }
  return fromWorkingFolder;
}

void setAssetFolder(const QString& folder) { overrideFolder() = folder; }

QString assetFilePath(const QString& key) { return QDir(assetFolder()).absoluteFilePath(key); }

}  // namespace velmora
