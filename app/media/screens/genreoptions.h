#pragma once
// What the genre chooser offers: the genre rows of the home-screen sections
// (collection genre_sections, in their order), else the default genre names,
// without the genres already selected. Plain functions, no widgets; they sit
// beside the chooser because they read the home-section vocabulary.

#include <optional>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/database.h"

namespace velmora {

// Whether the text holds a character of the Myanmar blocks: U+1000 to U+109F,
// U+A9E0 to U+A9FF or U+AA60 to U+AA7F.
bool containsMyanmarScript(const QString& text);

// A genre_sections document that offers a genre: neither built-in row's id,
// and `kind` missing, null or "genre".
bool isGenreSectionOption(const QString& documentId, const cloud::Value& data);

// The texts of the option documents, in order: `title` when present and not
// null, else the document id; texts that are empty after trimming are dropped,
// the others kept untrimmed.
QStringList genreSectionOptions(const std::vector<cloud::DocumentSnapshot>& documents);

// The chooser's options: `stored` (none while no data has arrived or after a
// stream error), or the default genre names when that holds nothing, less
// the selected genres (exact text).
QStringList genreChooserOptions(const std::optional<QStringList>& stored, const QStringList& selected);

// The drop-down's entries: the options without repeats, in first-seen order.
QStringList genreDropdownEntries(const QStringList& options);

}  // namespace velmora
