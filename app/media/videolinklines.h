#pragma once
// The text of a link list field (watchLinks, downloadLinks): one source link
// per line. The video links editor reads it into one field per link and
// writes its fields back into it; the save road reads the same text.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmora {

// The parts of `text` between runs of carriage returns and line feeds that
// are not empty after trimming, in order and untrimmed.
QStringList readVideoLinkLines(const QString& text);

// The trimmed, non-empty texts of `fields` joined by single line feeds (a line
// break inside a field passes through).
QString writeVideoLinkLines(const QStringList& fields);

}  // namespace velmora
