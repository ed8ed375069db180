#pragma once
// The one road by which a media item leaves the editor: the save action, its
// pre-save checks, the form fingerprint that makes saves idempotent, the
// console's media save queue and the texts of failed saves.

#include <exception>
#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "consoleview.h"
#include "mediasaveview.h"

namespace velmora {

class SaveQueue;
class StudioConsoleState;

// Texts of the save road.
QString seriesNeedsEpisodeLinkText();  // Burmese: at least one episode link for a series
QString movieNeedsLinkText();          // Burmese: a Telegram link or a direct server link for a movie
QString invalidTelegramLinkText();     // "Paste a valid Telegram post link"
QString mediaSavedText();              // "Media saved"
// An edit refused because the stored item changed since the form was
// opened; the form is kept and saving again writes over that change.
QString mediaChangedMeanwhileText();
// "Media saved", followed, when the merge left episodes out for want of a
// link, by a sentence that says how many.
QString mediaSavedText(qsizetype episodesLeftOut);

// The body of the editor's save button. Ignored while a save runs or with
// the cloud not ready; shows its outcome in a 4-second message bar (which
// tells how many typed episodes were not stored for want of a link); clears
// the form after a save of an unchanged form. Never throws.
QCoro::Task<void> saveMedia(StudioConsoleState& console, std::shared_ptr<MediaSaveView> view);

// The save button's action: saveMedia, with a refresh of the open section at
// once (which shows "Saving...") and another when the save has ended.
QCoro::Task<void> runMediaSaveAction(StudioConsoleState& console, std::shared_ptr<MediaSaveView> view);

// Whether the form holds a source the user app can play: for a series the
// merged episode list or any of the top-level link fields, for a movie its
// Telegram link or a link list. Throws the episode draft's FormatError.
bool hasPlayableLinks(const StudioConsoleState& console);

// Rewrites the Telegram link in canonical form and derives telegramChat and
// telegramMessageId from it; an empty link clears both. An unparseable link
// shows "Paste a valid Telegram post link" and gives false, changing nothing.
bool applyTelegramLinkFields(StudioConsoleState& console, ConsoleView& view);

// Compact JSON of {id, type, seriesStatus, genres, fields: [12 texts as typed]}:
// every value the document is built from, so that a changed form is never
// taken for the save still in flight.
QString mediaFormFingerprint(const StudioConsoleState& console);

// The console's media save queue, made on first use over a MediaSaveTarget
// with the process-wide cloud clients, an HTTP client of its own and the
// studio back-end's base URL.
SaveQueue& ensureMediaSaveQueue(StudioConsoleState& console);

// The text shown for a failed save (media, device removal, home-section
// order, notifications). Never fails; a null error gives the general text.
QString describeSaveFailure(std::exception_ptr error);
QString describeSaveFailure(const std::exception& error);

}  // namespace velmora
