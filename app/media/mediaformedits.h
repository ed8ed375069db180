#pragma once
// The media editor's changes of the console state's form: genres, series
// status and media type. Each answers whether it changed anything; the
// editor's actions refresh the open section page after them.

#include <optional>

#include <QtCore/QString>

namespace velmora {

class StudioConsoleState;

// Appends the trimmed genre; an empty text or one already selected changes nothing.
bool addSelectedGenre(StudioConsoleState& console, const QString& text);
// Keeps the selected genres that differ from `genre`.
bool removeSelectedGenre(StudioConsoleState& console, const QString& genre);
// A chosen status ("ongoing" or "completed") becomes the series status; none is ignored.
bool setFormSeriesStatus(StudioConsoleState& console, const std::optional<QString>& status);
// While no save runs and `type` differs from the current one: the type
// changes, a series starts "ongoing", and the link fields, the Telegram fields
// and the episode draft are cleared.
bool changeFormMediaType(StudioConsoleState& console, const QString& type);

}  // namespace velmora

namespace velmora {

// The title's validator: "Title is required" when it is empty after trimming.
std::optional<QString> validateMediaTitle(const QString& title);

}  // namespace velmora
