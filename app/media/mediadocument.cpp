/*
 * Moves media records between storage and the console form, and builds the document that is saved.
 * fillMediaForm copies a stored record into the form fields and keeps the record as the loaded
 * one. buildMediaDocument takes a MediaFormSnapshot and the signed-in user before its only wait,
 * re-encodes a data-URL poster on a worker thread, and hands both to assembleMediaDocument. That
 * function builds the document from the snapshot alone: it merges links and episodes with the
 * loaded record, keeps the stored creator fields, and finally checks every playable source and the
 * serialized size, throwing FormatError when a check fails.
 */
#include "mediadocument.h"

#include <exception>
#include <memory>

#include <QtCore/QPromise>
#include <QtCore/QThreadPool>

#include <qcoro/qcorofuture.h>

#include "cloud/identity.h"
#include "core/cloudservices.h"
#include "core/errors.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "episodedraft.h"
#include "episodemerge.h"
#include "posterpipeline.h"
#include "telegramlinks.h"

namespace velmora {

namespace {

// Only the exact stored value "ongoing", or no stored value together with the genre "Ongoing
// Series", counts as ongoing. A stored "paused" gives "completed" even with that genre.
QString seriesStatusOf(const Value& record, const QStringList& genres) {
  const QString stored = textForm(valueAt(record, "seriesStatus"));
  if (stored == u"ongoing") return QStringLiteral("ongoing");
  if (stored.isEmpty() && genres.contains(QStringLiteral("Ongoing Series"))) return QStringLiteral("ongoing");
  return QStringLiteral("completed");
}

void appendGenres(QStringList& genres, const QString& text) {
  const QString genre = text.trimmed();
  // Duplicates are compared exactly after trimming, so "Drama" and "drama" both stay.
  if (!genre.isEmpty() && !genres.contains(genre)) genres.append(genre);
}

struct PosterResult {
  QString text;
  // The worker cannot throw into the coroutine, so its exception travels back in failure.
  std::exception_ptr failure;
};

// Re-encodes a data-URL poster on a worker thread so that the editor stays
// responsive; any other text comes back unchanged at once.
QCoro::Task<QString> reencodePosterOffThread(QString poster) {
  // An empty poster, a plain URL or any other text returns at once without a thread hop.
  if (!poster.startsWith(QStringLiteral("data:image/"))) co_return poster;
  // The promise is shared with the worker lambda, which keeps it alive until the result has been
  // added.
  auto promise = std::make_shared<QPromise<PosterResult>>();
  QFuture<PosterResult> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, poster]() {
    PosterResult result;
    try {
      result.text = reencodeStoredPoster(poster);
    } catch (...) {
      result.failure = std::current_exception();
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
  PosterResult result = co_await future;
  // The worker's own exception is rethrown here, so callers see the same error as if the encode
  // had run inline.
  if (result.failure) std::rethrow_exception(result.failure);
  co_return result.text;
}

// The source rule over every playable source of the document.
void checkSources(const MediaDocument& document, bool series) {
  const auto check = [](const QString& source) {
    // The first source that validateMediaSource rejects throws with its message, and no later
    // source is checked.
    if (const std::optional<QString> error = validateMediaSource(source)) throw FormatError(*error);
  };
  if (series) {
    // Every source of every episode, as the episode draft lists them; the
    // series' own top-level links are not looked at.
    for (const Value& episode : document["episodes"]) {
      for (const QString& source : episodeSourceLinks(episode)) check(source);
    }
    return;
  }
  check(textForm(document["telegramUrl"]));
  for (const char* key : {"watchLinks", "downloadLinks"}) {
    for (const Value& entry : document[key]) check(textForm(valueAt(entry, "url")));
  }
}

}  // namespace

// The array form wins when it yields any genre. Otherwise the comma text is split, so genres []
// with genre "Action, Drama, Action" gives ["Action", "Drama"]. When both give nothing, the list
// is the default genre.
QStringList readGenreList(const Value& genresValue, const Value& genreValue) {
  QStringList genres;
  if (genresValue.is_array()) {
    for (const Value& element : genresValue) appendGenres(genres, textForm(element));
  }
  if (genres.isEmpty()) {
    for (const QString& part : textForm(genreValue).split(u',')) appendGenres(genres, part);
  }
  if (genres.isEmpty()) genres.append(QString::fromLatin1(mediatext::defaultGenre));
  return genres;
}

Value mediaStoredContent(const Value& record) {
  Value content = Value::object();
  // Copies only this fixed key set. The creator and updater fields and updatedAt are not among the
  // keys.
  for (const char* key : {"title", "type", "genre", "genres", "quality", "description", "posterUrl", "posterBase64",
                          "telegramChat", "telegramMessageId", "seriesStatus", "streamUrl", "downloadUrl",
                          "watchLinks", "downloadLinks", "telegramUrl", "ingestBaseUrl", "episodes"}) {
    content[key] = valueAt(record, key);
  }
  return content;
}

void fillMediaForm(StudioConsoleState& state, const QString& id, const Value& record) {
  // Does nothing while a save is running, so the form being saved is not replaced halfway.
  if (state.mediaSaving) return;
  const auto text = [&](const char* key) { return textForm(valueAt(record, key)); };

  state.mediaEditingId = id;
  state.pendingNewMediaId.reset();
  // A record that is not a map is kept as an empty map, so later merges find no stored fields in
  // it.
  state.loadedMediaRecord = record.is_object() ? record : Value::object();
  state.mediaOpenedContent = mediaStoredContent(record);
  state.mediaSentContent.reset();
  state.title.setText(text("title"));
  // Any type other than "series", including an empty one, opens as a movie.
  state.mediaType = text("type") == u"series" ? QStringLiteral("series") : QStringLiteral("movie");
  const QStringList genres = readGenreList(valueAt(record, "genres"), valueAt(record, "genre"));
  state.selectedGenres = genres;
  state.genreText.setText(genres.join(QStringLiteral(", ")));
  state.seriesStatus = seriesStatusOf(record, genres);
  state.quality.setText(text("quality"));
  state.description.setText(text("description"));
  state.posterUrl.setText(text("posterUrl"));
  state.posterBase64.setText(text("posterBase64"));
  state.streamUrl.setText(text("streamUrl"));
  state.downloadUrl.setText(text("downloadUrl"));
  state.telegramUrl.setText(text("telegramUrl"));
  state.telegramChat.setText(text("telegramChat"));
  state.telegramMessageId.setText(text("telegramMessageId"));
  state.ingestBaseUrl.setText(text("ingestBaseUrl"));
  // An empty stored list falls back to the single streamUrl, and the same applies to downloadUrl
  // on the next line.
  state.watchLinks.setText(joinLinkLines(valueAt(record, "watchLinks"), valueAt(record, "streamUrl")));
  state.downloadLinks.setText(joinLinkLines(valueAt(record, "downloadLinks"), valueAt(record, "downloadUrl")));
  state.episodes.setText(draftFromStoredEpisodes(valueAt(record, "episodes")));
  // Listeners are told once, after every field has been set.
  state.notifyChanged();
}

MediaFormSnapshot MediaFormSnapshot::fromState(const StudioConsoleState& state) {
  MediaFormSnapshot form;
  form.title = state.title.text();
  form.mediaType = state.mediaType;
  form.seriesStatus = state.seriesStatus;
  form.selectedGenres = state.selectedGenres;
  form.quality = state.quality.text();
  form.description = state.description.text();
  form.posterUrl = state.posterUrl.text();
  form.posterBase64 = state.posterBase64.text();
  form.watchLinks = state.watchLinks.text();
  form.downloadLinks = state.downloadLinks.text();
  form.telegramUrl = state.telegramUrl.text();
  form.telegramChat = state.telegramChat.text();
  form.telegramMessageId = state.telegramMessageId.text();
  form.ingestBaseUrl = state.ingestBaseUrl.text();
  form.episodes = state.episodes.text();
  // A loaded record that is missing or not a map leaves loadedRecord at the snapshot's default.
  if (state.loadedMediaRecord && state.loadedMediaRecord->is_object()) form.loadedRecord = *state.loadedMediaRecord;
  return form;
}

QCoro::Task<MediaDocument> buildMediaDocument(const StudioConsoleState& state) {
  // Everything is read before the first wait.
  const MediaFormSnapshot form = MediaFormSnapshot::fromState(state);
  cloud::IdentityClient* identity = identityClient();
  const cloud::UserPtr user = identity ? identity->currentUser() : nullptr;
  // Saving stops before any work when no user is signed in.
  if (!user) throw MessageError(QString::fromLatin1(mediatext::signInRequired));
  const MediaAuthor author{user->uid(), user->email().value_or(QString())};

  const QString typedPoster = form.posterBase64.trimmed();
  auto reencoding = reencodePosterOffThread(typedPoster);
  // The state may change during this wait, and that is why the form and the user were copied
  // first.
  const QString poster = co_await std::move(reencoding);
  co_return assembleMediaDocument(form, author, poster);
}

// Reads no console state, so the same snapshot and author always give the same fields apart from
// updatedAt.
MediaDocument assembleMediaDocument(const MediaFormSnapshot& form, const MediaAuthor& author, const QString& poster) {
  const Value& loaded = form.loadedRecord;
  const bool series = form.mediaType == u"series";
  const auto trimmed = [](const QString& text) { return textValue(text.trimmed()); };

  MediaDocument document = Value::object();
  document["title"] = trimmed(form.title);
  document["type"] = series ? "series" : "movie";
  // With no genre selected, both genre and genres hold the default genre. Otherwise genre is the
  // first selected genre.
  if (form.selectedGenres.isEmpty()) {
    document["genre"] = mediatext::defaultGenre;
    document["genres"] = Value::array({mediatext::defaultGenre});
  } else {
    document["genre"] = textValue(form.selectedGenres.front());
    Value genres = Value::array();
    for (const QString& genre : form.selectedGenres) genres.push_back(genre.toStdString());
    document["genres"] = std::move(genres);
  }
  document["quality"] = trimmed(form.quality);
  document["description"] = trimmed(form.description);
  document["posterUrl"] = trimmed(form.posterUrl);
  document["posterBase64"] = textValue(poster);
  document["telegramChat"] = trimmed(form.telegramChat);
  const std::optional<qint64> messageId = readInteger(form.telegramMessageId.trimmed());
  // Text that readInteger does not accept, such as "abc" or an empty field, is stored as null.
  document["telegramMessageId"] = messageId ? Value(*messageId) : Value();
  document["updatedAt"] = cloud::serverTimestamp();

  Value links = buildTopLevelLinks(form.watchLinks, form.downloadLinks, form.telegramUrl, loaded);
  // The draft's FormatError propagates from here, and the count of left-out rows is not requested.
  Value episodes = mergeEpisodes(form.episodes, isTelegramPostLink, valueAt(loaded, "episodes"));

  const auto storedOr = [&](const char* key, const QString& fallback) {
    // A stored creator is kept whenever the loaded record has the key. A new record gets the
    // saving author, while the updatedBy fields always name the saving author.
    return hasValueAt(loaded, key) ? textValue(textForm(valueAt(loaded, key))) : textValue(fallback);
  };
  document["createdByUid"] = storedOr("createdByUid", author.uid);
  document["createdByEmail"] = storedOr("createdByEmail", author.email);
  document["updatedByUid"] = textValue(author.uid);
  document["updatedByEmail"] = textValue(author.email);
  // Movies get no seriesStatus key at all.
  if (series) document["seriesStatus"] = form.seriesStatus == u"ongoing" ? "ongoing" : "completed";
  document["streamUrl"] = std::move(links["streamUrl"]);
  document["downloadUrl"] = std::move(links["downloadUrl"]);
  document["watchLinks"] = std::move(links["watchLinks"]);
  document["downloadLinks"] = std::move(links["downloadLinks"]);
  document["telegramUrl"] = std::move(links["telegramUrl"]);
  document["ingestBaseUrl"] = textValue(normalizeBaseUrl(form.ingestBaseUrl));
  document["episodes"] = std::move(episodes);

  // Both checks run on the finished document and throw rather than return a partial one.
  checkSources(document, series);
  checkMediaDocumentSize(document);
  return document;
}

void checkMediaDocumentSize(const MediaDocument& document) {
  MediaDocument measured = document;
  // updatedAt is removed before measuring, so only the remaining fields count toward
  // kMediaDocumentByteLimit.
  measured.erase("updatedAt");
  if (compactJson(measured).size() > kMediaDocumentByteLimit) throw FormatError(QString::fromLatin1(mediatext::tooLarge));
}

}  // namespace velmora
