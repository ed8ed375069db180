/*
 * Plain helpers behind the genre chooser: a script test that picks an entry's line height, a
 * filter for genre section documents, and list operations that turn stored section options into
 * drop-down entries.
 */
#include "genreoptions.h"

#include "core/homesectioncollection.h"
#include "core/valuetext.h"

namespace velmora {

bool containsMyanmarScript(const QString& text) {
  // toUcs4 yields whole code points, so characters outside the basic plane are tested as one value
  // rather than as surrogate halves.
  for (const char32_t c : text.toUcs4()) {
    if ((c >= 0x1000 && c <= 0x109F) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F)) return true;
  }
  return false;
}

bool isGenreSectionOption(const QString& documentId, const cloud::Value& data) {
  if (documentId == QLatin1String(kNewestMoviesSectionId) || documentId == QLatin1String(kNewestSeriesSectionId)) {
    return false;
  }
  return readHomeSectionKind(valueAt(data, "kind")) == HomeSectionKind::genre;
}

QStringList genreSectionOptions(const std::vector<cloud::DocumentSnapshot>& documents) {
  QStringList options;
  for (const cloud::DocumentSnapshot& document : documents) {
    if (const std::optional<QString> text = genreOptionOfSection(document.id, document.data)) options.append(*text);
  }
  return options;
}

QStringList genreChooserOptions(const std::optional<QStringList>& stored, const QStringList& selected) {
  // An empty stored list counts as no data. For example, with no stored list and Drama selected,
  // the result is the default names less Drama.
  const QStringList& source = stored && !stored->isEmpty() ? *stored : defaultGenreNames();
  QStringList options;
  for (const QString& option : source) {
    if (!selected.contains(option)) options.append(option);
  }
  return options;
}

QStringList genreDropdownEntries(const QStringList& options) {
  QStringList entries;
  for (const QString& option : options) {
    // For example, Action, Drama, Action gives Action, Drama.
    if (!entries.contains(option)) entries.append(option);
  }
  return entries;
}

}  // namespace velmora
