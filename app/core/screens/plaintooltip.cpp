/*
 * Escapes text for a tool tip only when Qt would read it as markup.
 */
#include "plaintooltip.h"

#include <QtGui/QTextDocument>

namespace velmora {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

}  // namespace velmora
