/*
 * Runs the media editor's save: it checks the form, rewrites the Telegram fields, builds the
 * document, guards an edit against a change made elsewhere, and hands the payload and a form
 * fingerprint to the console's lazily made SaveQueue. saveMedia sets mediaSaving before its first
 * suspension, so repeated clicks are ignored. Edits compare the stored item with
 * mediaOpenedContent and mediaSentContent, which the save path updates as it goes.
 * describeSaveFailure turns every failure into a single message-bar text.
 */
#include "mediasave.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "cloud/errors.h"
#include "core/cloudservices.h"
#include "core/errors.h"
#include "core/httpclient.h"
#include "core/savequeue.h"
#include "core/settings.h"
#include "core/studioclient.h"
#include "core/studioconsolestate.h"
#include "core/valuetext.h"
#include "episodemerge.h"
#include "mediadocument.h"
#include "mediaform.h"
#include "mediasavetarget.h"
#include "telegramlinks.h"

namespace velmora {

namespace {

const QString kSaveTimeoutText = QStringLiteral(
    "Save confirmation is taking longer than expected. Your draft is kept. Check your connection and retry; "
    "the same record will be used.");
const QString kSignInAgainText = QStringLiteral("Save failed. Sign in again with an administrator account.");
const QString kConnectionText = QStringLiteral("Save failed. Check your connection and try again; your form has been kept.");
const QString kDeletedElsewhereText =
    QStringLiteral("This media item was deleted elsewhere. Cancel editing and add it again if needed.");
const QString kTooLargeText = QStringLiteral("Save failed. Check the media fields and choose a smaller poster image.");
const QString kGeneralText = QStringLiteral("Save failed. Your form has been kept; please try again.");

// Access codes ask for a new sign-in and transport codes ask for a retry. Any code not listed here
// gets the general text.
QString describeCloudCode(const QString& code) {
  if (code == u"permission-denied" || code == u"unauthenticated") {
    return kSignInAgainText;
  }
  if (code == u"unavailable" || code == u"deadline-exceeded") {
    return kConnectionText;
  }
  if (code == u"not-found") {
    return kDeletedElsewhereText;
  }
  if (code == u"resource-exhausted" || code == u"invalid-argument") {
    return kTooLargeText;
  }
  return kGeneralText;
}

// Whitespace alone counts as empty, so a field of spaces holds no link.
bool hasTrimmedText(const TextField& field) { return !field.text().trimmed().isEmpty(); }

bool consoleShown(const StudioConsoleState& console, const MediaSaveView& view) {
  return console.mounted() && view.isShown();
}

}  // namespace

// Copied byte for byte; do not retype.
QString seriesNeedsEpisodeLinkText() { return QStringLiteral("Series အတွက် episode link အနည်းဆုံး ၁ ခုထည့်ပါ။"); }

QString movieNeedsLinkText() { return QStringLiteral("Movie အတွက် Telegram link သို့မဟုတ် direct server link ထည့်ပါ။"); }

QString invalidTelegramLinkText() { return QStringLiteral("Paste a valid Telegram post link"); }

QString mediaSavedText() { return QStringLiteral("Media saved"); }

QString mediaChangedMeanwhileText() {
  return QStringLiteral("This media item was changed meanwhile, so it was not saved. Your form has been kept: "
                        "\"Update media\" saves it over that change.");
}

// For example, 1 adds the singular sentence and 3 adds "3 episodes without a link were left out."
// Zero or a negative count gives plain "Media saved".
QString mediaSavedText(qsizetype episodesLeftOut) {
  if (episodesLeftOut <= 0) return mediaSavedText();
  if (episodesLeftOut == 1) return mediaSavedText() + QStringLiteral(". 1 episode without a link was left out.");
  return mediaSavedText() + QStringLiteral(". %1 episodes without a link were left out.").arg(episodesLeftOut);
}

// Dispatches on type by rethrowing, trying types in the same order as the reference overload
// below, so both give the same text. A non-standard exception gets the general text.
QString describeSaveFailure(std::exception_ptr error) {
  if (!error) {
    return kGeneralText;
  }
  try {
    std::rethrow_exception(error);
  } catch (const StudioApiError& e) {
    return e.message();
  } catch (const SaveTimeoutError&) {
    return kSaveTimeoutText;
  } catch (const FormatError& e) {
    return e.message();
  } catch (const ChangedMeanwhileError& e) {
    return e.message();
  } catch (const cloud::CloudError& e) {
    return describeCloudCode(e.code());
  } catch (...) {
    return kGeneralText;
  }
}

QString describeSaveFailure(const std::exception& error) {
  if (const auto* api = dynamic_cast<const StudioApiError*>(&error)) {
    return api->message();
  }
  if (dynamic_cast<const SaveTimeoutError*>(&error)) {
    return kSaveTimeoutText;
  }
  if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
    return format->message();
  }
  if (const auto* changed = dynamic_cast<const ChangedMeanwhileError*>(&error)) {
    return changed->message();
  }
  if (const auto* cloudError = dynamic_cast<const cloud::CloudError*>(&error)) {
    return describeCloudCode(cloudError->code());
  }
  return kGeneralText;
}

bool hasPlayableLinks(const StudioConsoleState& console) {
  if (console.mediaType == u"series") {
    // For a series, one episode surviving the merge of the state with the typed draft is enough.
    // An unparsable draft throws out of here. Without merged episodes, any top-level link field
    // still counts.
    const Value episodes = mergeEditorEpisodes(console, console.episodes.text());
    if (episodes.is_array() && !episodes.empty()) {
      return true;
    }
    return hasTrimmedText(console.watchLinks) || hasTrimmedText(console.downloadLinks) ||
           hasTrimmedText(console.streamUrl) || hasTrimmedText(console.downloadUrl);
  }
  // A movie ignores streamUrl and downloadUrl.
  return hasTrimmedText(console.telegramUrl) || hasTrimmedText(console.watchLinks) ||
         hasTrimmedText(console.downloadLinks);
}

bool applyTelegramLinkFields(StudioConsoleState& console, ConsoleView& view) {
  const QString text = console.telegramUrl.text();
  // A link of only whitespace is accepted and clears the derived fields, leaving the link text as
  // typed.
  if (text.trimmed().isEmpty()) {
    console.telegramChat.clear();
    console.telegramMessageId.clear();
    return true;
  }
  const std::optional<TelegramPostLink> link = parseTelegramPostLink(text);
  if (!link) {
    view.showMessage(invalidTelegramLinkText());
    return false;
  }
  console.telegramUrl.setText(canonicalTelegramLink(text));
  // A chat already starting with "-100" is kept as it is; any other chat gets an '@' prefix, so a
  // parsed chat "news" is stored as "@news".
  console.telegramChat.setText(link->chat.startsWith(QLatin1StringView("-100")) ? link->chat
                                                                                : QLatin1Char('@') + link->chat);
  console.telegramMessageId.setText(QString::number(link->messageId));
  console.notifyChanged();
  return true;
}

// Field order is fixed by the list below, so equal ids, types, statuses, genres and typed texts
// give equal strings. saveMedia compares the string before and after the save to decide whether to
// reset the form.
QString mediaFormFingerprint(const StudioConsoleState& console) {
  Value genres = Value::array();
  for (const QString& genre : console.selectedGenres) {
    genres.push_back(textValue(genre));
  }
  Value fields = Value::array();
  for (const TextField* field :
       {&console.title, &console.quality, &console.description, &console.posterUrl, &console.posterBase64,
        &console.telegramUrl, &console.telegramChat, &console.telegramMessageId, &console.ingestBaseUrl,
        &console.watchLinks, &console.downloadLinks, &console.episodes}) {
    fields.push_back(textValue(field->text()));
  }
  Value fingerprint = Value::object();
  // A new item has a null id, so its fingerprint never equals that of an edit with the same texts.
  fingerprint["id"] = console.mediaEditingId ? textValue(*console.mediaEditingId) : Value(nullptr);
  fingerprint["type"] = textValue(console.mediaType);
  fingerprint["seriesStatus"] = textValue(console.seriesStatus);
  fingerprint["genres"] = std::move(genres);
  fingerprint["fields"] = std::move(fields);
  return compactJsonText(fingerprint);
}

SaveQueue& ensureMediaSaveQueue(StudioConsoleState& console) {
  // Made once and kept on the console, so every later save of this console goes through the same
  // queue.
  if (!console.mediaSaveQueue) {
    auto target = std::make_unique<MediaSaveTarget>(documentDatabase(), identityClient(), std::make_unique<HttpClient>(),
                                                    settings().studioApiBaseUrl);
    console.mediaSaveQueue = std::make_unique<SaveQueue>(std::move(target));
  }
  return *console.mediaSaveQueue;
}

namespace {

// Before an edit is sent: the item as stored now against what the form was
// opened from (or last sent: a save of this form that landed after its
// caller stopped waiting). Another operator's save in between refuses this
// one with ChangedMeanwhileError, and the form then counts as opened from
// the stored item, so saving again writes over that change knowingly. While
// a save of this item still runs, what is stored is about to change
// anyway: no check. An item gone meanwhile is left to the save, which the
// back-end refuses. What remains open is the back-end round trip between
// this read and the write.
QCoro::Task<void> checkUnchangedSinceOpened(StudioConsoleState& console, QString documentId, SaveQueue& queue) {
  // Without recorded opened content there is nothing to compare against, so the check passes.
  if (!console.mediaOpenedContent || queue.hasInFlight(documentId)) co_return;
  const QPointer<StudioConsoleState> alive(&console);
  Value stored;
  try {
    auto reading = fetchMediaItem(documentId);
    stored = co_await std::move(reading);
  } catch (const StudioApiError& error) {
    // A 404 means the item is gone. Any other API error propagates and fails the save.
    if (error.statusCode() == std::optional<int>(404)) co_return;
    throw;
  }
  // The read suspended, so the console may be destroyed or its opened content cleared meanwhile;
  // the check is then dropped.
  if (!alive || !console.mediaOpenedContent) co_return;
  const Value content = mediaStoredContent(stored);
  if (content == *console.mediaOpenedContent || (console.mediaSentContent && content == *console.mediaSentContent))
    co_return;
  console.mediaOpenedContent = content;
  console.mediaSentContent.reset();
  throw ChangedMeanwhileError(mediaChangedMeanwhileText());
}

}  // namespace

QCoro::Task<void> saveMedia(StudioConsoleState& console, std::shared_ptr<MediaSaveView> view) {
  // These returns come before mediaSaving is set, so nothing needs undoing.
  if (console.mediaSaving || !console.cloudReady()) {
    co_return;
  }
  if (!view->validateForm()) {
    co_return;
  }
  // The link rule merges the episode draft, which may not parse: that ends the
  // save with the draft's own text, the form kept.
  try {
    if (!hasPlayableLinks(console)) {
      view->showMessage(console.mediaType == u"series" ? seriesNeedsEpisodeLinkText() : movieNeedsLinkText());
      co_return;
    }
  } catch (...) {
    view->showMessage(describeSaveFailure(std::current_exception()));
    co_return;
  }
  if (!applyTelegramLinkFields(console, *view)) {
    co_return;
  }
  view->clearFocus();

  // Set before this task's first suspension, so a second click while the save runs returns at the
  // top.
  console.mediaSaving = true;
  console.notifyChanged();

  const std::shared_ptr<MessageSink> host = view->messageHost();
  // Captured now because the form may be reset or switched to another item while the save awaits.
  const std::optional<QString> editingId = console.mediaEditingId;
  const QString fingerprint = mediaFormFingerprint(console);
  // The episodes that the stored list will lack: rows typed without a link.
  qsizetype episodesLeftOut = 0;
  try {
    // Run only for the count; the merged list is discarded.
    mergeEditorEpisodes(console, console.episodes.text(), &episodesLeftOut);
  } catch (...) {
    // The payload build below reports the draft's own error.
  }

  std::exception_ptr failure;
  try {
    SaveQueue& queue = ensureMediaSaveQueue(console);
    QString documentId;
    // An edit writes to its own id. A new item reuses the id reserved by an earlier attempt, so a
    // retry after a timeout writes the same record. Only the first attempt reserves an id and
    // remembers it on the console.
    if (editingId) {
      documentId = *editingId;
    } else if (console.pendingNewMediaId) {
      documentId = *console.pendingNewMediaId;
    } else {
      documentId = queue.reserveNewDocumentId();
      console.pendingNewMediaId = documentId;
    }
    auto reading = buildMediaDocument(console);
    Value payload = co_await std::move(reading);
    // create follows editingId alone, so a retry that reuses the pending id still asks for a
    // create.
    const bool create = !editingId.has_value();
    const Value content = mediaStoredContent(payload);
    if (editingId) {
      auto checking = checkUnchangedSinceOpened(console, documentId, queue);
      co_await std::move(checking);
    }
    // Recorded before the write so that a later check accepts this content even if the write lands
    // after its caller stopped waiting. It is skipped when the form has moved to another item.
    if (console.mediaEditingId == editingId) console.mediaSentContent = content;
    auto saving = queue.enqueueSave(create, fingerprint, documentId, std::move(payload));
    co_await std::move(saving);
    // A form kept after the save (changed meanwhile) was opened from what was
    // just written.
    if (editingId && console.mediaEditingId == editingId) console.mediaOpenedContent = content;
  } catch (...) {
    failure = std::current_exception();
  }

  if (!failure) {
    // With the console unmounted or the view hidden, nothing further is done.
    if (!consoleShown(console, *view)) {
      co_return;
    }
    // Reset only if the form is unchanged since the save began, so anything typed during the save
    // is kept.
    if (mediaFormFingerprint(console) == fingerprint) {
      resetMediaForm(console);
    }
    // The message goes to the page that started the save, and only while that page is still shown.
    if (host && host->isShown()) {
      host->showMessage(mediaSavedText(episodesLeftOut));
    }
  } else if (consoleShown(console, *view) && host && host->isShown()) {
    host->showMessage(describeSaveFailure(failure));
  }

  if (consoleShown(console, *view)) {
    console.mediaSaving = false;
    console.notifyChanged();
    console.sectionRefreshCounter.increment();
  }
}

QCoro::Task<void> runMediaSaveAction(StudioConsoleState& console, std::shared_ptr<MediaSaveView> view) {
  // A QCoro task starts eagerly, so saveMedia runs to its first suspension here and mediaSaving is
  // already set when the section is refreshed.
  QCoro::Task<void> save = saveMedia(console, view);
  view->refreshOpenSection();
  try {
    co_await std::move(save);
  } catch (...) {
    // saveMedia reports its own failures.
  }
  view->refreshOpenSection();
}

}  // namespace velmora
