/*
 * Drives the library's searches, paging, totals and deletes through the calls of a
 * MediaLibraryBackend and keeps the result rows in a MediaLibraryModel. Each asynchronous reply is
 * checked against a generation counter and a QPointer, so a reply that arrives after a newer
 * request, or after the state is destroyed, changes nothing. Typing restarts a single-shot timer
 * that loads the first page, start and panelUpdated load totals and then the first page, and a
 * successful delete removes its rows and reloads totals.
 */
#include "medialibrarystate.h"

#include "mediaopening.h"


#include "errors.h"
#include "valuetext.h"

namespace velmora {

namespace {

// A reply's count: a number made an integer within int's range; 0 when
// missing, null or not a number.
int countOf(const Value& reply, std::string_view key) { return clampedInt(valueAt(reply, key)); }

// Parameters are taken by value, so the query lives in the coroutine frame for the whole call.
QCoro::Task<Value> studioSearch(int offset, bool ongoingOnly, QString query) {
  auto reading = searchMedia(offset, ongoingOnly, query);
  co_return co_await std::move(reading);
}

QCoro::Task<MediaTotals> studioTotals() {
  auto reading = loadMediaTotals();
  co_return co_await std::move(reading);
}

QCoro::Task<void> studioRemove(QString id) {
  auto removing = deleteMediaItem(id);
  co_await std::move(removing);
}

}  // namespace

MediaLibraryBackend MediaLibraryBackend::studio() {
  return MediaLibraryBackend{&studioSearch, &studioTotals, &studioRemove};
}

QList<MediaLibraryRow> searchPageRows(const Value& reply) {
  QList<MediaLibraryRow> rows;
  const Value& items = valueAt(reply, "items");
  // Entries that are not maps are skipped: items [{…}, 5, {…}] give two rows.
  if (!items.is_array()) return rows;
  rows.reserve(qsizetype(items.size()));
  for (const Value& item : items) {
    if (item.is_object()) rows.append(MediaLibraryRow::fromItem(item));
  }
  return rows;
}

QString deleteConfirmationText(const QString& title) {
  return QStringLiteral("Delete \"%1\" from the library? This removes its movie or episode listing for all users.")
      .arg(title);
}

QString deletedMessageText(const QString& title) { return QStringLiteral("Deleted \"%1\".").arg(title); }

QString failureText(std::exception_ptr error) {
  return error ? errorTextForm(error) : QStringLiteral("Unknown error");
}

MediaLibraryState::MediaLibraryState(bool ongoingOnly, MediaLibraryBackend backend, QObject* parent)
    : QObject(parent), m_ongoingOnly(ongoingOnly), m_backend(std::move(backend)) {
  m_debounceTimer.setSingleShot(true);
  // Each restart in onSearchTextChanged postpones the load until typing pauses for kSearchDelayMs.
  m_debounceTimer.setInterval(kSearchDelayMs);
  connect(&m_debounceTimer, &QTimer::timeout, this, [this] { loadSearchPage(); });
}

MediaLibraryState::~MediaLibraryState() { m_debounceTimer.stop(); }

void MediaLibraryState::start(int refreshValue, const std::optional<QString>& ownerUid) {
  if (m_started) return;
  m_started = true;
  m_refreshValue = refreshValue;
  m_ownerUid = ownerUid;
  reloadTotals();
  loadSearchPage();
}

void MediaLibraryState::panelUpdated(int refreshValue, const std::optional<QString>& ownerUid) {
  if (!m_started) {
    start(refreshValue, ownerUid);
    return;
  }
  // The same refresh value and the same owner reload nothing.
  if (refreshValue == m_refreshValue && ownerUid == m_ownerUid) return;
  m_refreshValue = refreshValue;
  m_ownerUid = ownerUid;
  reloadTotals();
  startFirstPage();
}

void MediaLibraryState::resetResults() {
  // Clearing loading lets the next loadSearchPage run even while an older request is still out;
  // that request's reply is then dropped by its generation.
  m_loading = false;
  m_items.clear();
  m_nextOffset = 0;
  m_total = 0;
  m_hasMore = false;
  m_searchError.reset();
}

void MediaLibraryState::startFirstPage() {
  // A first page of its own, of a new generation: whatever request still
  // runs (a first page or a further one) is dropped on arrival and leaves
  // `loading` alone. The pending typed search is covered by this request.
  m_debounceTimer.stop();
  ++m_searchGeneration;
  m_loading = false;
  m_items.clear();
  m_nextOffset = 0;
  Q_EMIT changed();
  loadSearchPage();
}

void MediaLibraryState::onSearchTextChanged(const QString& text) {
  m_searchText = text;
  // The raw text is kept for the field, while the trimmed text becomes the query.
  const QString q = text.trimmed();
  m_debounceTimer.stop();
  // The results empty at once, and no request is sent until the timer fires.
  ++m_searchGeneration;
  m_query = q;
  resetResults();
  Q_EMIT changed();
  m_debounceTimer.start();
}

void MediaLibraryState::clearSearch() {
  m_searchText.clear();
  Q_EMIT searchTextReset();
  m_debounceTimer.stop();
  ++m_searchGeneration;
  m_query.clear();
  resetResults();
  Q_EMIT changed();
  loadSearchPage();
}

QCoro::Task<void> MediaLibraryState::loadSearchPage(bool append) {
  // Two quick "Load more results" clicks therefore send only one request.
  if (m_loading) co_return;
  // The request owns the new generation: from 4 it takes 5, and any typing or refresh moves the
  // counter past 5, so this reply is dropped.
  const int generation = ++m_searchGeneration;
  const QString q = m_query;
  const int offset = append ? m_nextOffset : 0;
  m_loading = true;
  m_searchError.reset();
  Q_EMIT changed();

  // The state may be destroyed while the back-end call runs, so self is checked before any member
  // is touched.
  QPointer<MediaLibraryState> self(this);
  try {
    auto reading = m_backend.search(offset, m_ongoingOnly, q);
    const Value reply = co_await std::move(reading);
    if (!self) co_return;
    if (m_searchGeneration == generation && m_query == q) applySearchPage(reply, searchPageRows(reply), append);
  } catch (...) {
    if (!self) co_return;
    // A failure keeps the rows already shown and records its text only for the current generation.
    if (m_searchGeneration == generation) m_searchError = failureText(std::current_exception());
  }
  // A dropped request leaves loading as the newer request set it.
  if (!self || m_searchGeneration != generation) co_return;
  m_loading = false;
  Q_EMIT changed();
}

void MediaLibraryState::applySearchPage(const Value& reply, QList<MediaLibraryRow> newItems, bool append) {
  if (append) {
    m_items.appendNewRows(std::move(newItems));
  } else {
    // The listed ids are those of an emptied list: every row is kept.
    m_items.replaceRows(std::move(newItems));
  }
  m_total = countOf(reply, "total");
  m_nextOffset = countOf(reply, "next_offset");
  const Value& hasMore = valueAt(reply, "has_more");
  // Only a real boolean true counts: a string "true" or the number 1 gives false.
  m_hasMore = hasMore.is_boolean() && hasMore.get<bool>();
  Q_EMIT changed();
}

void MediaLibraryState::reloadTotals() {
  const int generation = ++m_totalsGeneration;
  runTotals(generation);
}

QCoro::Task<void> MediaLibraryState::runTotals(int generation) {
  QPointer<MediaLibraryState> self(this);
  std::optional<MediaTotals> result;
  try {
    auto reading = m_backend.totals();
    result = co_await std::move(reading);
  } catch (...) {
  }
  // Only the latest request is shown; an older one that ends later is dropped.
  if (!self || generation != m_totalsGeneration) co_return;
  // On failure the previous totals stay stored but are shown as failed.
  if (result) {
    m_totals.shown = MediaLibraryTotals::Shown::ready;
    m_totals.totals = *result;
  } else {
    m_totals.shown = MediaLibraryTotals::Shown::failed;
  }
  Q_EMIT totalsChanged();
}

QCoro::Task<MediaLibraryState::DeleteOutcome> MediaLibraryState::deleteMedia(QString id) {
  if (m_deletingIds.contains(id)) co_return DeleteOutcome::gone;
  m_deletingIds.insert(id);
  Q_EMIT deletingChanged();

  QPointer<MediaLibraryState> self(this);
  bool ok = false;
  try {
    auto writing = m_backend.remove(id);
    co_await std::move(writing);
    ok = true;
  } catch (...) {
  }
  if (!self) co_return DeleteOutcome::gone;
  if (ok) {
    // The rows leave the list at once, before the totals and list reloads finish.
    if (m_items.removeId(id) > 0) Q_EMIT changed();
    reloadTotals();
    // Only the unfiltered list is refilled; the call is ignored while a page request runs.
    if (m_query.isEmpty()) loadSearchPage();
  }
  // The id is released after success and failure alike, so a failed delete can be retried.
  m_deletingIds.remove(id);
  Q_EMIT deletingChanged();
  co_return ok ? DeleteOutcome::deleted : DeleteOutcome::failed;
}

}  // namespace velmora

namespace velmora {

MediaLibraryRowActions mediaLibraryRowActions(const MediaLibraryRow& row, bool saving, bool isModerator,
                                              const QSet<QString>& deletingIds) {
  MediaLibraryRowActions actions;
  const bool hasId = !row.id.isEmpty();
  actions.editEnabled = !saving && hasId;
  actions.deleteShown = !isModerator;
  // Rows without an id can be neither edited nor deleted, and moderators never see Delete.
  actions.deleteEnabled = actions.deleteShown && !saving && hasId && !deletingIds.contains(row.id);
  return actions;
}

}  // namespace velmora
