#pragma once
// The media editor's actions on the console state, as the section switch
// binds them to the editor form: each does its work, then refreshes the open
// section page, except "Check link" and "Choose image", which refresh
// nothing (a refresh reloads the library beside the editor). The library's "Edit" opens an item through
// openMediaForEditing.

#include <optional>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"
#include "sectionbodies.h"

namespace velmora {

class MediaEditorForm;

// Adds the trimmed genre and refreshes; an empty or already selected genre
// changes nothing and refreshes nothing.
void addGenre(const SectionBodyContext& context, const QString& text);
void removeGenre(const SectionBodyContext& context, const QString& genre);
// A chosen status becomes the series status (none is ignored); refreshes in every case.
void setSeriesStatus(const SectionBodyContext& context, const std::optional<QString>& status);
// Switches the type while no save runs (see changeFormMediaType); refreshes in every case.
void changeMediaType(const SectionBodyContext& context, const QString& type);
// Returns the form to a new, empty item; an open still waiting for its reply
// is dropped.
void resetMediaForm(const SectionBodyContext& context);
// "Cancel": resetMediaForm, then a refresh.
void cancelMediaEditing(const SectionBodyContext& context);
// "Check link": rewrites the Telegram link in canonical form (or shows why
// it cannot); no refresh.
void checkTelegramLink(const SectionBodyContext& context);
// The save button: the media save road with the editor as its screen.
void saveMediaFromEditor(const SectionBodyContext& context, MediaEditorForm* form);
// "Choose image" of the poster: picks and optimises an image into posterBase64;
// no refresh.
void pickPosterImage(const SectionBodyContext& context);

// The library's "Edit" action for the item `id` whose library row is `item`:
// ignored while a media save runs; fills the editor from the row when it holds
// the poster, else fetches the full item first; then refreshes the page and
// scrolls the editor into view after the next frame.
void openMediaForEditing(const SectionBodyContext& context, const QString& id, const cloud::Value& item);

// Reads the item and fills the editor with it, or shows "Could not open this
// media item: " and the error; a reply that arrives after another open, a
// reset, "Cancel" or a save started is dropped. Never throws.
QCoro::Task<void> fetchAndOpenMedia(const SectionBodyContext& context, const QString& id);

// Scrolls the scroll areas around `editor` so that it is visible, animated
// over 250 ms; nothing when it is not on screen.
void scrollEditorIntoView(QWidget* editor);

}  // namespace velmora
