#pragma once
// The collection genre_sections: one document per row of the user app's home
// screen, shown by ascending `order`. The home-sections panel writes and lists
// it, the media editor's genre chooser reads it, and the document writer reads
// it through the back-end. This file holds what they share: the row kinds, the
// two built-in rows, the id rules and the default genre list.
//
// Document fields: title (text), order (integer), visible (false hides the row;
// anything else counts as shown), kind (HomeSectionKind text; none is
// "genre"), source ("media" on rows made by the media-genre sync), updatedAt.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/value.h"

namespace velmora {

inline constexpr const char* kGenreSectionsCollection = "genre_sections";

// The kind of a row. Only genre rows may be deleted by staff.
enum class HomeSectionKind { genre, newestMovies, newestSeries };

// "genre", "newestMovies" or "newestSeries".
QString homeSectionKindText(HomeSectionKind kind);

// The kind a stored `kind` value names: none or null is a genre row; the
// three kind texts their kinds; anything else (another text, a number) none,
// and such a document is no row of the console.
std::optional<HomeSectionKind> readHomeSectionKind(const cloud::Value& kind);

// The two rows that exist without a document. A stored document with the
// same id overrides title, order and visible, never the kind.
struct BuiltInHomeSection {
  QString id;
  QString title;
  int order = 0;
  bool visible = true;
  HomeSectionKind kind = HomeSectionKind::genre;
};

inline constexpr const char* kNewestMoviesSectionId = "__newest_movies";
inline constexpr const char* kNewestSeriesSectionId = "__newest_series";

// "__newest_movies" ("Newest Movies", order -2) and "__newest_series"
// ("Newest Series", order -1), in that order.
const QList<BuiltInHomeSection>& builtInHomeSections();

// The built-in row with this id (compared exactly), or none.
std::optional<BuiltInHomeSection> builtInHomeSection(const QString& id);

// The 35 default genre names, "Latest Movies" first and "Myanmar" last.
const QStringList& defaultGenreNames();

// The genre the media editor's genre chooser offers for a stored section
// (and stores when it is picked, trimmed): its `title` as text, else its id;
// none for a built-in row, a kind other than "genre", or a blank text.
std::optional<QString> genreOptionOfSection(const QString& documentId, const cloud::Value& data);

// The document id of a row made from a name: the trimmed name with every "/"
// replaced by U+FF0F (fullwidth solidus), so a name can never name a path.
QString homeSectionIdForName(const QString& name);

// Whether `id` may be written as a new row: not empty, not "." or "..", not
// one of the built-in ids, holding no "/", and not of the form "__name__"
// (the database keeps such ids for itself and refuses them).
bool isUsableNewHomeSectionId(const QString& id);

}  // namespace velmora
