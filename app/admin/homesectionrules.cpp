/*
 * Turns the stored genre_sections documents into listed rows and those rows back into the field
 * maps the panel writes, with no state of its own. mergeHomeSections produces the listed rows that
 * the other functions take. moveSectionNewIndex and dropOnLatestSections turn a step or a drop
 * into indexes, reorderSections renumbers every row for them, and changedSectionOrders keeps only
 * the rows whose order differs. The order counters, genre readers and field builders serve adding,
 * showing, renaming and message texts.
 */
#include "homesectionrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QtCore/QSet>

#include "homesectioncollection.h"
#include "valuetext.h"

namespace velmora {

namespace {

// The integer part of a numeric value, truncated toward zero; none for any
// other value (and for a real that has no integer part in range).
std::optional<qint64> integerPartOf(const Value& value) {
  if (value.is_number_integer()) {
    // An unsigned integer above the qint64 maximum is clamped rather than refused, so 2^63 reads
    // as 9223372036854775807.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return std::numeric_limits<qint64>::max();
    return value.get<qint64>();
  }
  if (value.is_number_float()) {
    const double real = value.get<double>();
    // NaN and infinities have no integer part.
    if (!std::isfinite(real)) return std::nullopt;
    const double truncated = std::trunc(real);
    // The bound stays below the qint64 maximum (about 9.223e18), so the cast below is always in
    // range. For example, 3.9 gives 3, -3.9 gives -3, and 9.21e18 gives none.
    if (truncated >= 9.2e18 || truncated <= -9.2e18) return std::nullopt;
    return qint64(truncated);
  }
  return std::nullopt;
}

Value builtInFields(const BuiltInHomeSection& row) {
  Value fields = Value::object();
  fields["title"] = textValue(row.title);
  fields["order"] = row.order;
  fields["visible"] = row.visible;
  fields["kind"] = textValue(homeSectionKindText(row.kind));
  return fields;
}

Value rowFields(const HomeSection& section, qint64 order) {
  Value fields = Value::object();
  fields["title"] = textValue(section.title);
  fields["order"] = order;
  fields["visible"] = section.visible;
  fields["kind"] = textValue(section.kind);
  return fields;
}

}  // namespace

QList<HomeSection> mergeHomeSections(const Value& stored) {
  Value entries = Value::object();
  // Built-in rows go in first so that stored documents can lay their fields over these defaults.
  for (const BuiltInHomeSection& row : builtInHomeSections()) entries[row.id.toStdString()] = builtInFields(row);
  if (stored.is_object()) {
    for (auto it = stored.begin(); it != stored.end(); ++it) {
      const Value& fields = it.value();
      auto existing = entries.find(it.key());
      // A stored document with a built-in id overrides only the fields it has, and a non-object
      // document leaves the defaults whole. Any other id takes its document as it is, with a
      // non-object turned into an empty map so the row still lists under the defaults below.
      if (existing != entries.end() && builtInHomeSection(QString::fromStdString(it.key()))) {
        if (fields.is_object()) {
          for (auto field = fields.begin(); field != fields.end(); ++field) (*existing)[field.key()] = field.value();
        }
      } else {
        entries[it.key()] = fields.is_object() ? fields : Value::object();
      }
    }
  }

  QList<HomeSection> sections;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const QString id = QString::fromStdString(it.key());
    const Value& fields = it.value();
    const std::optional<BuiltInHomeSection> builtIn = builtInHomeSection(id);
    HomeSection section;
    section.id = id;
    if (builtIn) {
      section.kind = homeSectionKindText(builtIn->kind);
    } else {
      const Value& kind = valueAt(fields, "kind");
      // A row with no stored kind counts as a genre row.
      section.kind = kind.is_null() ? QStringLiteral("genre") : textForm(kind);
    }
    const Value& title = valueAt(fields, "title");
    // The title falls back to the built-in title, then to the id itself.
    section.title = !title.is_null() ? textForm(title) : builtIn ? builtIn->title : id;
    section.order = integerPartOf(valueAt(fields, "order")).value_or(0);
    const Value& visible = valueAt(fields, "visible");
    // Only a stored boolean false hides a row; a missing value, the text "false" or 0 leave it
    // visible.
    section.visible = !(visible.is_boolean() && !visible.get<bool>());
    // Fields are read before this test, but rows of any other kind are dropped here.
    if (section.kind != u"genre" && section.kind != u"newestMovies" && section.kind != u"newestSeries") continue;
    sections.append(section);
  }
  // Ids are unique keys, so equal orders still sort the same way every time.
  std::stable_sort(sections.begin(), sections.end(), [](const HomeSection& a, const HomeSection& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.id < b.id;
  });
  return sections;
}

Value reorderSections(const QList<HomeSection>& sections, int oldIndex, int newIndex) {
  QList<HomeSection> rows = sections;
  Value writes = Value::object();
  if (oldIndex < 0 || oldIndex >= rows.size()) return writes;
  const HomeSection moved = rows.takeAt(oldIndex);
  // `newIndex` counts the moved row still in place, so a downward move loses one. Moving index 0
  // to 3 in A,B,C,D takes A out, leaving B,C,D, and inserts it at 2, giving B,C,A,D.
  int place = newIndex > oldIndex ? newIndex - 1 : newIndex;
  // An out-of-range target lands at the nearest end instead of failing.
  place = std::clamp(place, 0, int(rows.size()));
  rows.insert(place, moved);
  // Every row is written with its new position as order, unchanged rows included;
  // changedSectionOrders trims them.
  for (int j = 0; j < rows.size(); ++j) writes[rows[j].id.toStdString()] = rowFields(rows[j], j);
  return writes;
}

Value changedSectionOrders(const Value& writes, const QList<HomeSection>& sections) {
  Value changed = Value::object();
  for (auto it = writes.begin(); it != writes.end(); ++it) {
    const QString id = QString::fromStdString(it.key());
    const auto row = std::find_if(sections.begin(), sections.end(), [&id](const HomeSection& s) { return s.id == id; });
    const std::optional<qint64> order = integerPartOf(valueAt(it.value(), "order"));
    // A row is kept when it is no longer listed, when its written order cannot be read, or when
    // the order differs.
    if (row == sections.end() || !order || row->order != *order) changed[it.key()] = it.value();
  }
  return changed;
}

std::optional<int> moveSectionNewIndex(int count, int index, int step) {
  const int target = index + step;
  if (target < 0 || target >= count) return std::nullopt;
  // The added one undoes reorderSections' subtraction for downward moves. Index 1 with step +1
  // gives target 2 and newIndex 3, which places the row at 2, swapping it with the row below.
  return target > index ? target + 1 : target;
}

std::optional<std::pair<int, int>> dropOnLatestSections(const QList<HomeSection>& shown, int oldIndex, int place,
                                                        const QList<HomeSection>& latest) {
  if (oldIndex < 0 || oldIndex >= shown.size()) return std::nullopt;
  const auto indexIn = [&latest](const QString& id) {
    for (int i = 0; i < latest.size(); ++i)
      if (latest.at(i).id == id) return i;
    return -1;
  };
  const int from = indexIn(shown.at(oldIndex).id);
  if (from < 0) return std::nullopt;
  int to = int(latest.size());
  // The anchor is the first row at or after the drop point, skipping the dragged row, that the
  // latest snapshot still lists.
  for (int j = std::max(place, 0); j < shown.size(); ++j) {
    if (j == oldIndex) continue;
    const int anchor = indexIn(shown.at(j).id);
    if (anchor >= 0) {
      to = anchor;
      break;
    }
  }
  // Landing just before itself or just before its next row leaves the row where it is.
  if (to == from || to == from + 1) return std::nullopt;
  return std::make_pair(from, to);
}

qint64 nextSectionOrder(const std::vector<Value>& documents) {
  qint64 largest = -1;
  for (const Value& document : documents) {
    const Value& order = valueAt(document, "order");
    qint64 counted = -1;
    if (order.is_number_integer()) {
      counted = integerPartOf(order).value_or(-1);
    } else if (const std::optional<qint64> parsed = readInteger(textForm(order).trimmed())) {
      counted = *parsed;
    }
    largest = std::max(largest, counted);
  }
  // A largest order already at the qint64 maximum is returned as is, so the sum cannot overflow.
  return largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
}

qint64 orderAfterNumericOrders(const std::vector<Value>& rows) {
  qint64 largest = -1;
  for (const Value& row : rows) {
    if (const std::optional<qint64> order = integerPartOf(valueAt(row, "order"))) largest = std::max(largest, *order);
  }
  // Same overflow guard as nextSectionOrder.
  return largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
}

QStringList readMediaGenres(const Value& fields) {
  QStringList genres;
  const Value& list = valueAt(fields, "genres");
  if (list.is_array()) {
    for (const Value& item : list) {
      const QString text = textForm(item).trimmed();
      if (!text.isEmpty()) genres.append(text);
    }
  }
  // The comma-separated `genre` text adds its parts after the list's items, so a genre named in
  // both appears twice.
  const QStringList parts = textForm(valueAt(fields, "genre")).split(QLatin1Char(','));
  for (const QString& part : parts) {
    const QString text = part.trimmed();
    if (!text.isEmpty()) genres.append(text);
  }
  return genres;
}

QStringList uniqueGenres(const QStringList& genres) {
  QStringList unique;
  QSet<QString> seen;
  for (const QString& genre : genres) {
    // Only the comparison key is trimmed and lowered; the first original text is kept, so "Drama"
    // then " drama " yields just "Drama".
    const QString key = genre.trimmed().toLower();
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique.append(genre);
  }
  return unique;
}

Value addedSectionFields(const QString& title, qint64 order, const QString& updatedAt) {
  Value fields = Value::object();
  fields["title"] = textValue(title);
  fields["order"] = order;
  fields["visible"] = true;
  // A row added by name is always a genre row.
  fields["kind"] = "genre";
  fields["updatedAt"] = textValue(updatedAt);
  return fields;
}

Value visibilityFields(const HomeSection& section, bool visible) {
  HomeSection changed = section;
  changed.visible = visible;
  // The row keeps its listed order; only visibility changes.
  return rowFields(changed, section.order);
}

Value renameFields(const HomeSection& section, const QString& title) {
  HomeSection changed = section;
  changed.title = title;
  Value fields = rowFields(changed, section.order);
  // Only a rename stamps the server time; the visibility switch sends no updatedAt.
  fields["updatedAt"] = cloud::serverTimestamp();
  return fields;
}

QString reservedSectionNameText() { return QStringLiteral("Use the existing Newest section controls for this section."); }

QString unusableSectionNameText() {
  return QStringLiteral("This name cannot be used for a home section. Choose another name.");
}

QString defaultGenresAddedText(int count) { return QStringLiteral("Added %1 genres").arg(count); }

QString defaultGenresExistText() { return QStringLiteral("Genres already exist"); }

QString mediaGenresLoadedText(int count) { return QStringLiteral("Loaded %1 existing genres").arg(count); }

QString mediaGenresListedText() { return QStringLiteral("Current media genres are already listed"); }

QString genreSyncFailedText(const QString& errorText) { return QStringLiteral("Genre sync failed: ") + errorText; }

}  // namespace velmora
