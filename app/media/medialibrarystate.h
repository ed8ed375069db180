#pragma once
// The media library's search, paging, totals and delete state, kept while its
// section page stays open. The panel shows it and forwards the staff's
// actions; everything here runs without a window.
//
// searchGeneration decides whether a reply may still be applied: every page
// request and every typing advances it, and so does a page refresh, which
// starts a first-page request of its own (a reply of an older request is then
// dropped, so a refresh while a page loads never leaves the old list, nor
// appends a further page to an emptied one).

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

#include "cloud/value.h"
#include "medialibrarymodel.h"
#include "studioclient.h"

namespace velmora {

using Value = cloud::Value;

// The back-end calls of the library; studio() gives the studio client's.
// A test's functions must not be coroutine lambdas with captures (the frame
// would refer to the function object): call a free coroutine instead.
struct MediaLibraryBackend {
  std::function<QCoro::Task<Value>(int offset, bool ongoingOnly, QString query)> search;
  std::function<QCoro::Task<MediaTotals>()> totals;
  std::function<QCoro::Task<void>(QString id)> remove;

  static MediaLibraryBackend studio();
};

// What the totals row shows: nothing has arrived yet, the last request
// failed, or the last result. A reload keeps what is shown until it ends.
struct MediaLibraryTotals {
  enum class Shown { waiting, failed, ready };
  Shown shown = Shown::waiting;
  MediaTotals totals;
};

// The rows of a search reply: its `items` when that is a list, keeping only
// the maps (any other `items` value gives no rows).
QList<MediaLibraryRow> searchPageRows(const Value& reply);

// The texts of the delete road.
QString deleteConfirmationText(const QString& title);
QString deletedMessageText(const QString& title);
inline constexpr const char* kDeleteFailedText =
    "Delete failed. Check your connection and administrator access, then try again.";

// The text form of a failure written into a longer text: a message error's
// message (a StudioApiError's included), else what() of the error.
QString failureText(std::exception_ptr error);

class MediaLibraryState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryState)

public:
  static constexpr int kSearchDelayMs = 350;

  explicit MediaLibraryState(bool ongoingOnly, MediaLibraryBackend backend = MediaLibraryBackend::studio(),
                             QObject* parent = nullptr);
  ~MediaLibraryState() override;

  // The panel is first shown with these values: totals, then the first page.
  void start(int refreshValue, const std::optional<QString>& ownerUid);
  // A refresh of the section body: reloads totals and the first page when
  // `refreshValue` or `ownerUid` differs from what the panel had.
  void panelUpdated(int refreshValue, const std::optional<QString>& ownerUid);

  // Every edit of the search field (by the user).
  void onSearchTextChanged(const QString& text);
  // "Clear search": empties the field and the query and loads the unfiltered
  // first page at once.
  void clearSearch();
  // The first page (append false, also "Retry search") or the next one
  // ("Load more results"). Ignored while a page request runs.
  QCoro::Task<void> loadSearchPage(bool append = false);
  // Merges one reply into the rows and counts.
  void applySearchPage(const Value& reply, QList<MediaLibraryRow> newItems, bool append);

  enum class DeleteOutcome { deleted, failed, gone };
  // The delete of `id` once confirmed; `gone` when the state was destroyed
  // while it ran (nothing may be shown then). Ignored (failed is not
  // answered: gone) while a delete of `id` runs.
  QCoro::Task<DeleteOutcome> deleteMedia(QString id);

  bool ongoingOnly() const { return m_ongoingOnly; }
  const QString& searchText() const { return m_searchText; }
  const QString& query() const { return m_query; }
  int searchGeneration() const { return m_searchGeneration; }
  MediaLibraryModel* items() { return &m_items; }
  const MediaLibraryModel* items() const { return &m_items; }
  int itemCount() const { return m_items.rowCount(); }
  int nextOffset() const { return m_nextOffset; }
  int total() const { return m_total; }
  bool loading() const { return m_loading; }
  bool hasMore() const { return m_hasMore; }
  const std::optional<QString>& searchError() const { return m_searchError; }
  const QSet<QString>& deletingIds() const { return m_deletingIds; }
  bool isDeleting(const QString& id) const { return m_deletingIds.contains(id); }
  const MediaLibraryTotals& totals() const { return m_totals; }
  bool searchPending() const { return m_debounceTimer.isActive(); }

Q_SIGNALS:
  // One state change of the results area (loading, error, counts, rows).
  void changed();
  void totalsChanged();
  void deletingChanged();
  // The state emptied the search text itself ("Clear search").
  void searchTextReset();

private:
  void reloadTotals();
  QCoro::Task<void> runTotals(int generation);
  void startFirstPage();
  void resetResults();

  bool m_ongoingOnly;
  MediaLibraryBackend m_backend;
  QString m_searchText;
  QString m_query;
  QTimer m_debounceTimer;
  int m_searchGeneration = 0;
  MediaLibraryModel m_items;
  int m_nextOffset = 0;
  int m_total = 0;
  bool m_loading = false;
  bool m_hasMore = false;
  std::optional<QString> m_searchError;
  QSet<QString> m_deletingIds;
  MediaLibraryTotals m_totals;
  int m_totalsGeneration = 0;
  bool m_started = false;
  int m_refreshValue = 0;
  std::optional<QString> m_ownerUid;
};

}  // namespace velmora

namespace velmora {

// Which row buttons a result row offers: "Edit" always (enabled while no
// media save runs and the row has an id), "Delete" only for administrators
// (enabled also only while no delete of that id runs).
struct MediaLibraryRowActions {
  bool editEnabled = false;
  bool deleteShown = false;
  bool deleteEnabled = false;
};
MediaLibraryRowActions mediaLibraryRowActions(const MediaLibraryRow& row, bool saving, bool isModerator,
                                              const QSet<QString>& deletingIds);

}  // namespace velmora
