#pragma once
// The pure rules of the home-sections panel: listing the stored rows with the
// two built-in ones, renumbering after a drag or a step, the next free order,
// the genres a media document names, and the field maps every write sends.

#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "cloud/value.h"
#include "homesection.h"

namespace velmora {

using Value = cloud::Value;

// The rows to list: the built-in rows with the stored documents (an object
// Value from document id to fields) laid over them, only the kinds "genre",
// "newestMovies" and "newestSeries", sorted by order and then by id (code
// units). A built-in id keeps its kind whatever its document says.
QList<HomeSection> mergeHomeSections(const Value& stored);

// The writes of moving the row at `oldIndex` to `newIndex` (counted before the
// row is taken out): an object Value from id to {title, order, visible, kind},
// every row renumbered 0..n-1 in its new place, built-in rows included.
Value reorderSections(const QList<HomeSection>& sections, int oldIndex, int newIndex);

// `writes` (see reorderSections) without the rows whose order stays as
// `sections` lists it: what a reorder has to write.
Value changedSectionOrders(const Value& writes, const QList<HomeSection>& sections);

// The `newIndex` that reorderSections needs to step the row at `index` by
// `step` (-1 up, +1 down); none when the step leaves the list.
std::optional<int> moveSectionNewIndex(int count, int index, int step);

// A row dragged from `oldIndex` of `shown` (the list on screen while it was
// dragged) and dropped at `place` of it (counted before the row is taken
// out), told against `latest`, the rows as the last snapshot lists them: the
// old and new index that reorderSections needs on `latest`, the row landing
// just before the first row below the drop that is still listed (at the end
// when there is none). None when the dragged row is no longer listed or the
// drop leaves it where it is.
std::optional<std::pair<int, int>> dropOnLatestSections(const QList<HomeSection>& shown, int oldIndex, int place,
                                                        const QList<HomeSection>& latest);

// One more than the largest order among `documents` (their field maps),
// starting from -1: an integer counts as it is, any other value when its text
// form reads as a decimal integer; anything else counts as -1.
qint64 nextSectionOrder(const std::vector<Value>& documents);

// One more than the largest integer part of every numeric `order` among
// `rows`, starting from -1; texts are ignored (the order of a row added by name).
qint64 orderAfterNumericOrders(const std::vector<Value>& rows);

// The genres a media document names: its `genres` list (each item's text
// form, trimmed, when not empty), then its `genre` text split at ",", each
// part trimmed, when not empty. Repeats stay.
QStringList readMediaGenres(const Value& fields);

// `genres` without repeats, comparing trimmed texts without regard to case;
// the first form met wins.
QStringList uniqueGenres(const QStringList& genres);

// Fields of a row added by name: {title, order, visible: true, kind: "genre",
// updatedAt: the ISO-8601 UTC text}.
Value addedSectionFields(const QString& title, qint64 order, const QString& updatedAt);
// Fields of the visibility switch: {title, order, visible, kind} of the row.
Value visibilityFields(const HomeSection& section, bool visible);
// Fields of a rename: {title, order, visible, kind, updatedAt: server time}.
Value renameFields(const HomeSection& section, const QString& title);

// Texts of the panel's outcomes.
QString reservedSectionNameText();  // "Use the existing Newest section controls for this section."
QString unusableSectionNameText();  // a name that cannot name a document ("." or "..", "__x__")
QString defaultGenresAddedText(int count);  // "Added <count> genres"
QString defaultGenresExistText();           // "Genres already exist"
QString mediaGenresLoadedText(int count);   // "Loaded <count> existing genres"
QString mediaGenresListedText();            // "Current media genres are already listed"
QString genreSyncFailedText(const QString& errorText);  // "Genre sync failed: " + text

}  // namespace velmora
