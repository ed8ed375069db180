/*
 * Returns the platform face when the font database has it, otherwise registers and returns the
 * bundled sans family, and otherwise returns an empty string.
 */
#include "uifontfamily.h"

#include <QtGui/QFontDatabase>

#include "bundledfonts.h"

namespace velmora {

QString chooseUiFontFamily(const QString& platformFace, const QStringList& bundledFiles) {
  if (!platformFace.isEmpty() && QFontDatabase::hasFamily(platformFace)) return platformFace;
  const QString bundled = QString::fromLatin1(kBundledSansFamily);
  if (ensureFontFamily(bundled, bundledFiles)) return bundled;
  return {};
}

}  // namespace velmora
