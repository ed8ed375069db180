/*
 * Reads and writes the episode draft text. parseEpisodeDraft uses the structured JSON reader when
 * the first non-blank character is "{", and the line reader otherwise. encodeEpisodeDraft writes
 * the structured form, and draftFromStoredEpisodes builds rows from a stored episodes list before
 * encoding them. Season numbers from both directions go through readSeasonNumber, so every row has
 * a season of at least 1.
 */
#include "episodedraft.h"

#include <algorithm>
#include <limits>

#include <QtCore/QHash>

#include "core/errors.h"
#include "core/valuetext.h"
#include "episodemerge.h"

namespace velmora {

namespace {

// The JSON reader's message without its internal "[json.exception…] " tag.
QString jsonReaderMessage(const std::exception& error) {
  QString message = QString::fromUtf8(error.what());
  // Only a message that opens with "[" is trimmed, up to and including the first "] ".
  if (message.startsWith(u'[')) {
    const qsizetype end = message.indexOf(QStringLiteral("] "));
    if (end > 0) message.remove(0, end + 2);
  }
  return message;
}

bool isVersionTwo(const Value& version) {
  // Version 2 is accepted whether the reader holds it as an unsigned, signed or real number, so
  // "2.0" also passes.
  if (version.is_number_integer()) return version.is_number_unsigned() ? version.get<quint64>() == 2 : version.get<qint64>() == 2;
  return version.is_number_float() && version.get<double>() == 2.0;
}

std::optional<qint64> readOriginalIndex(const Value& value) {
  // An unsigned value above the qint64 maximum, a negative value or a non-integer gives no index,
  // so the row counts as new.
  if (value.is_number_unsigned()) {
    const quint64 index = value.get<quint64>();
    if (index <= static_cast<quint64>(std::numeric_limits<qint64>::max())) return static_cast<qint64>(index);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const qint64 index = value.get<qint64>();
    if (index >= 0) return index;
  }
  return std::nullopt;
}

ParsedEpisodeDraft parseStructured(const QString& text) {
  Value decoded;
  try {
    // The reader's own exceptions are rethrown as a FormatError that carries its message.
    decoded = parseJsonWithinNestingLimit(text.toStdString());
  } catch (const Value::exception& error) {
    // A syntax error, or a number the reader cannot hold (1e999).
    throw FormatError(jsonReaderMessage(error));
  }
  if (!decoded.is_object() || !isVersionTwo(valueAt(decoded, "version")) || !valueAt(decoded, "episodes").is_array())
    throw FormatError(QString::fromLatin1(drafttext::unsupportedFormat));

  ParsedEpisodeDraft result;
  result.structured = true;
  // Each element must be an object with a sources array; one bad row refuses the whole draft.
  for (const Value& element : valueAt(decoded, "episodes")) {
    const Value& sources = valueAt(element, "sources");
    if (!element.is_object() || !sources.is_array()) throw FormatError(QString::fromLatin1(drafttext::invalidRow));
    EpisodeDraft row;
    row.label = textForm(valueAt(element, "label"));
    row.sources.reserve(static_cast<qsizetype>(sources.size()));
    // Sources go through textForm, so a number source becomes its decimal text and a null source
    // the empty text.
    for (const Value& source : sources) row.sources.append(textForm(source));
    row.seasonNumber = readSeasonNumber(valueAt(element, "seasonNumber"));
    row.originalIndex = readOriginalIndex(valueAt(element, "originalIndex"));
    result.rows.append(std::move(row));
  }
  return result;
}

ParsedEpisodeDraft parseLines(const QString& text) {
  ParsedEpisodeDraft result;
  // Blank lines are skipped and take no number, because numbering uses the rows already read;
  // "a\n\nb" gives Episode 1 and Episode 2.
  for (const QStringView line : QStringView(text).split(u'\n')) {
    if (line.trimmed().isEmpty()) continue;
    QStringList parts;
    for (const QStringView part : line.split(u'|')) parts.append(part.trimmed().toString());
    const QString numbered = QStringLiteral("Episode ") + QString::number(result.rows.size() + 1);
    EpisodeDraft row;
    // A line without "|" is a single source with a numbered label. "Intro | u1 | u2" gives the
    // label Intro and two sources, and " | u1" gives a numbered label.
    if (parts.size() == 1) {
      row.label = numbered;
      row.sources = parts;
    } else {
      row.label = parts.front().isEmpty() ? numbered : parts.front();
      row.sources = parts.mid(1);
    }
    result.rows.append(std::move(row));
  }
  return result;
}

}  // namespace

QString encodeEpisodeDraft(const QList<EpisodeDraft>& rows) {
  Value episodes = Value::array();
  for (const EpisodeDraft& row : rows) {
    Value sources = Value::array();
    for (const QString& source : row.sources) sources.push_back(source.toStdString());
    Value object = Value::object();
    object["label"] = row.label.toStdString();
    object["sources"] = std::move(sources);
    // A season below 1 is written as 1.
    object["seasonNumber"] = std::max<qint64>(row.seasonNumber, 1);
    // A row with no original index writes null.
    object["originalIndex"] = row.originalIndex ? Value(*row.originalIndex) : Value();
    episodes.push_back(std::move(object));
  }
  Value draft = Value::object();
  draft["version"] = 2;
  draft["episodes"] = std::move(episodes);
  return compactJsonText(draft);
}

ParsedEpisodeDraft parseEpisodeDraft(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  qsizetype first = 0;
  while (first < text.size() && text[first].isSpace()) ++first;
  // first is in range here because the trimmed text is not empty, so at least one non-space
  // character exists.
  if (text[first] == u'{') return parseStructured(text);
  return parseLines(text);
}

QList<EpisodeDraft> episodeDraftRows(const QString& text) { return parseEpisodeDraft(text).rows; }

QString draftFromStoredEpisodes(const Value& value) {
  if (!value.is_array()) return QString();
  QList<EpisodeDraft> rows;
  // A missing label is numbered per season in stored order; stored seasons 1, 2, 1 give Episode 1,
  // Episode 1 and Episode 2.
  QHash<qint64, int> seenPerSeason;
  qint64 objectIndex = 0;
  for (const Value& element : value) {
    // Non-object elements are skipped and do not advance objectIndex, which matches the
    // object-only list that the merge indexes.
    if (!element.is_object()) continue;
    EpisodeDraft row;
    row.sources = episodeSourceLinks(element);
    row.seasonNumber = readSeasonNumber(valueAt(element, "seasonNumber"));
    const int n = ++seenPerSeason[row.seasonNumber];
    row.label = hasValueAt(element, "label") ? textForm(valueAt(element, "label"))
                                             : QStringLiteral("Episode ") + QString::number(n);
    row.originalIndex = objectIndex++;
    rows.append(std::move(row));
  }
  return encodeEpisodeDraft(rows);
}

qint64 readSeasonNumber(const Value& value) {
  std::optional<qint64> number;
  if (value.is_number_unsigned()) {
    const quint64 raw = value.get<quint64>();
    if (raw <= static_cast<quint64>(std::numeric_limits<qint64>::max())) number = static_cast<qint64>(raw);
  } else if (value.is_number_integer()) {
    number = value.get<qint64>();
  } else {
    // Any other value is read from its text form, so the text "3" gives 3, while a real 3.0 (text
    // "3.0") or true gives none.
    number = readInteger(textForm(value));
  }
  // A missing result, zero or a negative number gives 1.
  return number && *number >= 1 ? *number : 1;
}

}  // namespace velmora
