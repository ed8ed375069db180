/*
 * Converts between a multi-line link text and a list of link strings. Reading drops blank lines
 * but keeps the spaces inside each line; writing trims each entry and drops the empty ones.
 */
#include "videolinklines.h"

#include <QtCore/QRegularExpression>

namespace velmora {

QStringList readVideoLinkLines(const QString& text) {
  static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
  QStringList lines;
  // A run of breaks counts as one: "a\r\n\r\nb" gives "a" and "b".
  for (const QString& part : text.split(lineBreaks)) {
    if (!part.trimmed().isEmpty()) lines.append(part);
  }
  return lines;
}

QString writeVideoLinkLines(const QStringList& fields) {
  QStringList kept;
  for (const QString& field : fields) {
    const QString trimmed = field.trimmed();
    if (!trimmed.isEmpty()) kept.append(trimmed);
  }
  return kept.join(QLatin1Char('\n'));
}

}  // namespace velmora
