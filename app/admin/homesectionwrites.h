#pragma once
// The writes of the home-sections panel on genre_sections: adding a row by
// name (through the back-end's mirrored write, with a direct write as
// fallback), renumbering as one batch, the default list, the media-genre
// sync, the visibility switch, renaming and deleting. Each reports its outcome
// through the panel's message sink, and only while the panel is shown.

#include <chrono>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"
#include "homesection.h"
#include "messagesink.h"

namespace velmora {

class StudioConsoleState;
using Value = cloud::Value;

// The wait for a reorder's commit.
inline constexpr std::chrono::milliseconds kSectionOrderCommitWait{15000};

// Adds the row named by the console's new-genre field: nothing for an empty
// name; the reserved built-in names and names that cannot be a document id
// are refused with a message. The id is homeSectionIdForName(name), the title
// the trimmed name; the order follows the back-end's copy of the collection,
// or the database's own when the back-end is down (a status of 500 or more,
// a time-out, a connection failure), as the write then goes there too.
// The field is cleared after the write (unless it was edited meanwhile).
// Failures show describeSaveFailure's text. Never throws.
QCoro::Task<void> addGenreSection(StudioConsoleState& console, std::shared_ptr<MessageSink> messages);

// Writes the orders of `writes` (id -> fields, see reorderSections) in one
// transaction that reads every row first: a row deleted meanwhile is not
// written (no stub comes back; a built-in row is never gone), and title,
// visible and kind are the row's as stored then, so a rename made meanwhile
// stays. updatedAt = server time; set with merge. Waits at most `wait` for
// the commit. A failure, the time-out included, shows describeSaveFailure's
// text. Nothing for no writes. Never throws.
QCoro::Task<void> saveSectionOrder(Value writes, std::shared_ptr<MessageSink> messages,
                                   std::chrono::milliseconds wait = kSectionOrderCommitWait);

// "Move up" (-1) / "Move down" (+1) of the row at `index` of `shown`, told
// against the rows as stored now (read afresh): the row swaps places with
// its neighbour there, and only the rows whose order changes are written.
// Nothing when the row is gone or has no neighbour on that side.
QCoro::Task<void> moveSection(QList<HomeSection> shown, int index, int step, std::shared_ptr<MessageSink> messages);

// A finished drag of the row at `oldIndex` of `shown` to `place` of it
// (counted before the row is taken out), told against the rows as stored now
// (dropOnLatestSections); only the rows whose order changes are written.
QCoro::Task<void> dropSection(QList<HomeSection> shown, int oldIndex, int place,
                              std::shared_ptr<MessageSink> messages);

// Adds the default genre names that have no row yet, in one batch, and says
// how many ("Added <n> genres" / "Genres already exist"). Never throws.
QCoro::Task<void> addDefaultGenres(std::shared_ptr<MessageSink> messages);

// Adds a row for every genre the stored media name that has none yet (a
// genre has its row when a row's id is the genre's id, or when the genre is
// what the genre chooser offers and stores for a row: its title), in one
// batch, and says how many ("Loaded <n> existing genres", "Current media
// genres are already listed", "Genre sync failed: ..."). Never throws; the
// caller guards against running it twice.
QCoro::Task<void> syncMediaGenreSections(std::shared_ptr<MessageSink> messages);

// The visibility switch: {title, order, visible, kind} with merge; whether
// the write succeeded. Never throws.
QCoro::Task<bool> setHomeSectionVisible(HomeSection section, bool visible, std::shared_ptr<MessageSink> messages);

// A rename: {title, order, visible, kind, updatedAt} with merge. Throws the
// write's error (the rename dialog shows it and stays open).
QCoro::Task<void> renameHomeSection(HomeSection section, QString title);

// Deletes the row's document (genre rows only). Never throws.
QCoro::Task<void> deleteHomeSection(HomeSection section, std::shared_ptr<MessageSink> messages);

}  // namespace velmora
