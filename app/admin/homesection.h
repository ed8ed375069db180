#pragma once
// One listed row of the home-sections panel, rebuilt from every snapshot of
// genre_sections (see homesectioncollection.h for the stored fields).

#include <QtCore/QString>

namespace velmora {

struct HomeSection {
  QString id;
  QString title;
  qint64 order = 0;
  bool visible = true;
  QString kind;  // "genre", "newestMovies" or "newestSeries"

  bool operator==(const HomeSection&) const = default;
};

}  // namespace velmora
