/*
 * Loads bundled font files into the application font database only when the requested family is
 * not already known.
 */
#include "bundledfonts.h"

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>

namespace velmora {

bool ensureFontFamily(const QString& family, const QStringList& files) {
  if (QFontDatabase::families().contains(family)) return true;
  bool added = false;
  for (const QString& file : files) {
    // Files that do not exist are skipped, and every existing file is tried, so the result is true
    // if any one of them loaded.
    if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) added = true;
  }
  return added;
}

}  // namespace velmora
