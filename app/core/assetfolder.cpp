#include "assetfolder.h"

#include <QtCore/QDir>

#include "veneer/programfolder.h"

namespace velmora {

namespace {

QString& overrideFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QString assetFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  // Beside the program, wherever it was started from (not the working folder).
  return QDir(veneer::programFolder()).absoluteFilePath(QStringLiteral("data/veneer_assets"));
}

void setAssetFolder(const QString& folder) { overrideFolder() = folder; }

QString assetFilePath(const QString& key) { return QDir(assetFolder()).absoluteFilePath(key); }

}  // namespace velmora
