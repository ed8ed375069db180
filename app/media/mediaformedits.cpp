/*
 * Small edits of the console's media form, each answering whether the form changed and calling
 * notifyChanged only in that case, followed by the title validator.
 */
#include "mediaformedits.h"

#include "core/studioconsolestate.h"

namespace velmora {

bool addSelectedGenre(StudioConsoleState& console, const QString& text) {
  const QString genre = text.trimmed();
  // Matching uses the trimmed text and is case-sensitive: " Drama " is refused while "Drama" is
  // selected, but "drama" is added.
  if (genre.isEmpty() || console.selectedGenres.contains(genre)) return false;
  QStringList genres = console.selectedGenres;
  genres.append(genre);
  console.selectedGenres = genres;
  console.notifyChanged();
  return true;
}

bool removeSelectedGenre(StudioConsoleState& console, const QString& genre) {
  QStringList kept;
  for (const QString& selected : std::as_const(console.selectedGenres)) {
    if (selected != genre) kept.append(selected);
  }
  // Every copy is removed, and the size comparison tells whether any was: removing "Action" from
  // [Action, Drama, Action] leaves [Drama] and answers true.
  const bool changed = kept.size() != console.selectedGenres.size();
  console.selectedGenres = kept;
  if (changed) console.notifyChanged();
  return changed;
}

bool setFormSeriesStatus(StudioConsoleState& console, const std::optional<QString>& status) {
  if (!status || *status == console.seriesStatus) return false;
  console.seriesStatus = *status;
  console.notifyChanged();
  return true;
}

bool changeFormMediaType(StudioConsoleState& console, const QString& type) {
  if (console.mediaSaving || type == console.mediaType) return false;
  console.mediaType = type;
  // Only a switch to series resets the status; a switch to movie keeps the old one.
  if (type == u"series") console.seriesStatus = QStringLiteral("ongoing");
  // Title, description, poster, quality, genres and ingest base URL survive the switch.
  for (TextField* field : {&console.streamUrl, &console.downloadUrl, &console.watchLinks, &console.downloadLinks,
                           &console.telegramUrl, &console.telegramChat, &console.telegramMessageId,
                           &console.episodes}) {
    field->clear();
  }
  console.notifyChanged();
  return true;
}

}  // namespace velmora

namespace velmora {

std::optional<QString> validateMediaTitle(const QString& title) {
  if (title.trimmed().isEmpty()) return QStringLiteral("Title is required");
  return std::nullopt;
}

}  // namespace velmora
