/*
 * Maps home-row kinds to and from their stored text, defines the two built-in rows and the default
 * genre names as function-local constants built once, and applies the id rules that decide which
 * documents and names may become genre rows.
 */
#include "homesectioncollection.h"

#include "valuetext.h"

namespace velmora {

QString homeSectionKindText(HomeSectionKind kind) {
  switch (kind) {
    case HomeSectionKind::newestMovies: return QStringLiteral("newestMovies");
    case HomeSectionKind::newestSeries: return QStringLiteral("newestSeries");
    // Breaks out so the text after the switch also covers a value outside the three enumerators.
    case HomeSectionKind::genre: break;
  }
  return QStringLiteral("genre");
}

std::optional<HomeSectionKind> readHomeSectionKind(const cloud::Value& kind) {
  // A null kind reads as genre; a text matches only exactly, so "Genre" or "genre " gives none.
  if (kind.is_null()) return HomeSectionKind::genre;
  if (!kind.is_string()) return std::nullopt;
  const std::string& text = kind.get_ref<const std::string&>();
  if (text == "genre") return HomeSectionKind::genre;
  if (text == "newestMovies") return HomeSectionKind::newestMovies;
  if (text == "newestSeries") return HomeSectionKind::newestSeries;
  return std::nullopt;
}

const QList<BuiltInHomeSection>& builtInHomeSections() {
  // Orders -2 and -1 put both built-in rows before any stored row numbered from 0 upwards.
  static const QList<BuiltInHomeSection> rows{
      {QString::fromLatin1(kNewestMoviesSectionId), QStringLiteral("Newest Movies"), -2, true,
       HomeSectionKind::newestMovies},
      {QString::fromLatin1(kNewestSeriesSectionId), QStringLiteral("Newest Series"), -1, true,
       HomeSectionKind::newestSeries},
  };
  return rows;
}

std::optional<BuiltInHomeSection> builtInHomeSection(const QString& id) {
  for (const BuiltInHomeSection& row : builtInHomeSections()) {
    if (row.id == id) return row;
  }
  return std::nullopt;
}

const QStringList& defaultGenreNames() {
  static const QStringList names{
      QStringLiteral("Latest Movies"), QStringLiteral("Latest Series"), QStringLiteral("Ongoing Series"),
      QStringLiteral("Completed Series"), QStringLiteral("Action"), QStringLiteral("Adventure"),
      QStringLiteral("Animation"), QStringLiteral("Biography"), QStringLiteral("Comedy"),
      QStringLiteral("Crime"), QStringLiteral("Documentary"), QStringLiteral("Drama"),
      QStringLiteral("Family"), QStringLiteral("Fantasy"), QStringLiteral("Historical"),
      QStringLiteral("Horror"), QStringLiteral("Investigation"), QStringLiteral("Martial Arts"),
      QStringLiteral("Medical"), QStringLiteral("Mystery"), QStringLiteral("Political"),
      QStringLiteral("Romance"), QStringLiteral("Sci-Fi"), QStringLiteral("Sport"),
      QStringLiteral("Supernatural"), QStringLiteral("Thriller"), QStringLiteral("War"),
      QStringLiteral("Western"), QStringLiteral("Chinese"), QStringLiteral("Korean"),
      QStringLiteral("Thai"), QStringLiteral("Japanese"), QStringLiteral("Indian"),
      QStringLiteral("Hollywood"), QStringLiteral("Myanmar"),
  };
  return names;
}

QString homeSectionIdForName(const QString& name) {
  QString id = name.trimmed();
  // Example: " Action/Drama " becomes "Action", U+FF0F, "Drama", with the spaces trimmed and no
  // slash left to split a path.
  id.replace(QLatin1Char('/'), QChar(0xFF0F));
  return id;
}

bool isUsableNewHomeSectionId(const QString& id) {
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) return false;
  if (id.contains(QLatin1Char('/'))) return false;
  // Needs four characters so the two ends are separate: "___" passes, while "____" and "__x__" are
  // refused.
  if (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__"))) return false;
  // "__newest_movies" does not end in "__", so the rule above misses the built-in ids and this
  // check refuses them.
  return !builtInHomeSection(id).has_value();
}

std::optional<QString> genreOptionOfSection(const QString& documentId, const cloud::Value& data) {
  if (builtInHomeSection(documentId)) return std::nullopt;
  // An unknown kind reads as none, which also differs from genre, so such documents offer no
  // genre.
  if (readHomeSectionKind(valueAt(data, "kind")) != HomeSectionKind::genre) return std::nullopt;
  // A title that is present wins over the id even when blank, which then yields none.
  const QString text = hasValueAt(data, "title") ? textForm(valueAt(data, "title")) : documentId;
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

}  // namespace velmora
