#pragma once
// The episode draft text: a series' seasons and episodes as one editable text.
//
// Two forms are read. The structured form, which every writer here produces,
// is compact JSON {"version":2,"episodes":[{"label":…,"sources":[…],
// "seasonNumber":…,"originalIndex":…}]} and remembers which stored episode
// each row came from. The line form holds one episode per line: a single
// source, or a label and sources separated by "|"; all its rows are season 1.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/value.h"

namespace velmora {

using Value = cloud::Value;

// One row of a draft.
struct EpisodeDraft {
  QString label;          // may be empty: the merge numbers the episode then
  QStringList sources;    // as typed, empty ones included
  qint64 seasonNumber = 1;
  // Position of the stored episode this row came from, counted among the
  // object elements of the stored `episodes` list; none for a new row and for
  // every row of the line form.
  std::optional<qint64> originalIndex;

  bool operator==(const EpisodeDraft&) const = default;
};

struct ParsedEpisodeDraft {
  QList<EpisodeDraft> rows;
  bool structured = false;  // the text was the structured form
};

namespace drafttext {
inline constexpr const char* unsupportedFormat = "Episode draft format is not supported.";
inline constexpr const char* invalidRow = "Episode draft contains an invalid row.";
}  // namespace drafttext

// The structured form of `rows` (a season below 1 is written as 1).
QString encodeEpisodeDraft(const QList<EpisodeDraft>& rows);

// Reads either form. Throws FormatError for a structured text that is not
// JSON (the JSON reader's message), that is not version 2 with an episodes
// array, or that holds a row which is not an object with a sources array.
ParsedEpisodeDraft parseEpisodeDraft(const QString& text);

// The rows of parseEpisodeDraft.
QList<EpisodeDraft> episodeDraftRows(const QString& text);

// A stored `episodes` value as draft text: the empty text for a value that is
// not a list, else the structured form of its object elements.
QString draftFromStoredEpisodes(const Value& value);

// An integer unchanged, anything else read from its text form; a result that
// is missing or below 1 gives 1.
qint64 readSeasonNumber(const Value& value);

}  // namespace velmora
