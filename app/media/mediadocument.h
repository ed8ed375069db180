#pragma once
// The `media` document of one movie or series: the reader that fills the
// media editor from a stored record and the writer that builds the document
// from the editor at save time.
//
// Document keys, in this order: title, type, genre, genres, quality,
// description, posterUrl, posterBase64, telegramChat, telegramMessageId,
// updatedAt, createdByUid, createdByEmail, updatedByUid, updatedByEmail,
// seriesStatus (series only), streamUrl, downloadUrl, watchLinks,
// downloadLinks, telegramUrl, ingestBaseUrl, episodes.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"

namespace velmora {

class StudioConsoleState;
using Value = cloud::Value;

// A `media` document (string-keyed map in the key order above).
using MediaDocument = Value;
// One element of `episodes`: label, seasonNumber, telegramUrl, watchLinks,
// downloadLinks and whatever the stored episode carried and the merge kept.
using MediaEpisode = Value;
// One entry of a `watchLinks` or `downloadLinks` list: label, url and any
// field carried over from the stored entry.
using ServerLink = Value;

namespace mediatext {
inline constexpr const char* signInRequired = "Sign in before saving media.";
inline constexpr const char* tooLarge =
    "This media entry is too large to save. Use a smaller poster or shorten/remove duplicate episode links.";
inline constexpr const char* defaultGenre = "General";
}  // namespace mediatext

// Upper bound of a document's compact UTF-8 JSON, updatedAt left out (900 KiB).
inline constexpr qsizetype kMediaDocumentByteLimit = 921'600;

// The fields of a stored record (or of a payload) that the form holds and a
// save writes, audit fields left out: what tells whether somebody else
// changed the item since the form was opened from it.
Value mediaStoredContent(const Value& record);

// Loads a stored record into the editor as one state change; does nothing
// while a media save runs.
void fillMediaForm(StudioConsoleState& state, const QString& id, const Value& record);

// The genres of a stored record (the `genres` list, else the comma-separated
// `genre` text), trimmed, without empty ones and repeats; never empty.
QStringList readGenreList(const Value& genresValue, const Value& genreValue);

// What the document is built from: the editor's values at the moment the
// save starts.
struct MediaFormSnapshot {
  QString title;
  QString mediaType;     // "movie" or "series"
  QString seriesStatus;  // "ongoing" or "completed"
  QStringList selectedGenres;
  QString quality;
  QString description;
  QString posterUrl;
  QString posterBase64;
  QString watchLinks;
  QString downloadLinks;
  QString telegramUrl;
  QString telegramChat;
  QString telegramMessageId;
  QString ingestBaseUrl;
  QString episodes;
  Value loadedRecord = Value::object();  // the record opened for editing, or an empty map

  static MediaFormSnapshot fromState(const StudioConsoleState& state);
};

// The signed-in staff account that saves.
struct MediaAuthor {
  QString uid;
  QString email;  // empty when the account has none
};

// Builds the document from the editor. Fails with MessageError "Sign in before
// saving media." without a signed-in user (nothing else runs), with the
// draft's FormatError for an unusable episode draft, with a FormatError
// carrying the source rule's text for a source that is not playable, and with
// a FormatError for a document above kMediaDocumentByteLimit, in this order.
// A data-URL poster is re-encoded on a worker thread; the editor's values are
// taken before that, so typing during the wait does not change the document.
QCoro::Task<MediaDocument> buildMediaDocument(const StudioConsoleState& state);

// The build after the sign-in check and the poster re-encoding: `poster` is the
// re-encoded poster text.
MediaDocument assembleMediaDocument(const MediaFormSnapshot& form, const MediaAuthor& author, const QString& poster);

// Throws the size FormatError when the compact UTF-8 JSON of `document`
// without updatedAt exceeds kMediaDocumentByteLimit.
void checkMediaDocumentSize(const MediaDocument& document);

}  // namespace velmora
