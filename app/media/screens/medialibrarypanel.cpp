/*
 * Builds the media library panel for the mediaLibrary section kind, or for ongoing series only. It
 * holds a search field, a totals row and a results area of stacked pages, all driven by a
 * MediaLibraryState that the panel owns. The state runs searches, paging, totals and deletes. Its
 * changed, totalsChanged and deletingChanged signals make the panel show the matching pages and
 * repaint rows. Row buttons live in the delegate, and their enabled flags are computed at paint
 * time from the row, the console state's saving flag, the moderator role and the ids being
 * deleted. The role and owner uid come from the page's staff session scope when one is found, and
 * otherwise from the context.
 */
#include "medialibrarypanel.h"

#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "cloud/identity.h"
#include "colorscheme.h"
#include "consoledialog.h"
#include "materialicons.h"
#include "mediaeditoractions.h"
#include "medialibrarydeletedialog.h"
#include "medialibraryrowdelegate.h"
#include "wraplayout.h"
#include "messagebarhost.h"
#include "paneldecoration.h"
#include "progressspinner.h"
#include "staffsessionscope.h"
#include "studioconsolestate.h"
#include "studiotheme.h"
#include "totalstile.h"

namespace velmora {

namespace {

// The registered panel has an empty edit action, so Edit falls back to openMediaForEditing. It
// uses the studio backend.
const SectionBodyRegistration kMediaLibraryBody{
    SectionBodyKind::mediaLibrary,
    [](const SectionBodyContext& context) -> QWidget* { return new MediaLibraryPanel(context, {}, MediaLibraryBackend::studio(), context.context); }};

// Plain text keeps titles and error texts from being read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* objectName) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(objectName));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QString mutedStyle() { return QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()); }

// A page of the results stack whose content sits centred.
QWidget* centredPage(QWidget* content, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 24, 0, 24);
  column->addWidget(content, 0, Qt::AlignHCenter);
  return page;
}

}  // namespace

// The owner uid is kept only for moderators; for other roles the state gets none.
MediaLibraryPanel::MediaLibraryPanel(const SectionBodyContext& context, EditAction onEdit, MediaLibraryBackend backend,
                                     QWidget* parent)
    : QFrame(parent),
      m_context(context),
      m_onEdit(std::move(onEdit)),
      m_state(new MediaLibraryState(context.ongoingOnly, std::move(backend), this)),
      m_isModerator(context.isModerator),
      m_ownerUid(context.isModerator ? context.ownerUid : std::nullopt) {
  setObjectName(QStringLiteral("mediaLibraryPanel"));
  buildPanelDecoration().applyTo(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  m_heading = plainLabel(context.ongoingOnly ? QStringLiteral("Ongoing series") : QStringLiteral("Firestore media"), this,
                         "mediaLibraryHeading");
  m_heading->setFont(studioFont(22, QFont::Bold));
  column->addWidget(m_heading);
  column->addSpacing(14);

  // Search field ------------------------------------------------------------
  auto* searchLabel = plainLabel(QStringLiteral("Search title, genre, quality"), this, "mediaLibrarySearchLabel");
  searchLabel->setFont(studioFont(12));
  searchLabel->setStyleSheet(mutedStyle());
  column->addWidget(searchLabel);
  column->addSpacing(6);
  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("mediaLibrarySearch"));
  m_search->setAccessibleName(QStringLiteral("Search title, genre, quality"));
  // Qt's built-in clear button is off. The trailing action replaces it, and showResults shows it
  // only while the state's query is non-empty.
  m_search->setClearButtonEnabled(false);
  const QColor iconColor = QColor::fromRgba(kStudioColorScheme.onSurfaceVariant);
  m_search->addAction(materialIcon(QStringLiteral("search"), iconColor, 20), QLineEdit::LeadingPosition);
  m_clearAction = m_search->addAction(materialIcon(QStringLiteral("close"), iconColor, 20), QLineEdit::TrailingPosition);
  m_clearAction->setToolTip(QStringLiteral("Clear search"));
  m_clearAction->setText(QStringLiteral("Clear search"));
  m_clearAction->setVisible(false);
  // textEdited carries only user edits. The state's searchTextReset clears the field, and clear()
  // does not emit textEdited, so the reset never feeds back into the state.
  connect(m_search, &QLineEdit::textEdited, m_state, &MediaLibraryState::onSearchTextChanged);
  connect(m_clearAction, &QAction::triggered, m_state, &MediaLibraryState::clearSearch);
  connect(m_state, &MediaLibraryState::searchTextReset, m_search, [this] { m_search->clear(); });
  column->addWidget(m_search);

  // Totals row (section media only) -------------------------------------------
  m_totalsRow = new QWidget(this);
  m_totalsRow->setObjectName(QStringLiteral("mediaLibraryTotals"));
  auto* totalsColumn = new QVBoxLayout(m_totalsRow);
  totalsColumn->setContentsMargins(0, 16, 0, 0);
  // One page per case of the totals row; only the current one is shown.
  auto* waiting = new QWidget(m_totalsRow);
  auto* waitingRow = new QHBoxLayout(waiting);
  waitingRow->setContentsMargins(0, 0, 0, 0);
  waitingRow->addWidget(new ProgressSpinner(20, waiting));
  waitingRow->addStretch(1);
  m_totalsUnavailable = plainLabel(QStringLiteral("Media totals are temporarily unavailable."), m_totalsRow,
                                   "mediaLibraryTotalsUnavailable");
  m_totalsUnavailable->setStyleSheet(mutedStyle());
  auto* tiles = new QWidget(m_totalsRow);
  // The tiles are added in the order Movies, Series, Total, which showTotals relies on when it
  // writes m_tiles[0], [1] and [2].
  auto* tilesRow = new WrapLayout(tiles, 10, WrapLayout::Preferred::OneLine);
  for (const QString& label : {QStringLiteral("Movies"), QStringLiteral("Series"), QStringLiteral("Total")}) {
    auto* tile = new TotalsTile(label, 0, tiles);
    m_tiles.append(tile);
    tilesRow->addWidget(tile);
  }
  // The page order must match MediaLibraryTotals::Shown (waiting, failed, ready), because
  // showTotals shows the page whose index equals that value.
  m_totalsPages = {waiting, m_totalsUnavailable, tiles};
  for (QWidget* page : std::as_const(m_totalsPages)) totalsColumn->addWidget(page);
  // The totals row is hidden for the ongoing-series panel.
  m_totalsRow->setVisible(!context.ongoingOnly);
  column->addWidget(m_totalsRow);
  column->addSpacing(16);

  // Results area ---------------------------------------------------------------
  // One page per case of the results area; only the current one is shown (and
  // takes room).
  m_results = new QWidget(this);
  m_results->setObjectName(QStringLiteral("mediaLibraryResults"));
  auto* resultsColumn = new QVBoxLayout(m_results);
  resultsColumn->setContentsMargins(0, 0, 0, 0);
  resultsColumn->setSpacing(0);
  const auto addResultsPage = [&](QWidget* page) {
    resultsColumn->addWidget(page);
    m_resultPages.append(page);
  };
  // Pages are added in the order loading, failed, empty, list. showResults shows page i only when
  // i equals the Results value, so this order must follow that enum.
  addResultsPage(centredPage(new ProgressSpinner(36, this), m_results));  // loading

  auto* failed = new QWidget(m_results);  // failed
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->setContentsMargins(0, 8, 0, 8);
  m_failedText = plainLabel(QString(), failed, "mediaLibrarySearchFailed");
  m_failedText->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kStudioColorScheme.error).name()));
  failedColumn->addWidget(m_failedText);
  m_retry = new QPushButton(QStringLiteral("Retry search"), failed);
  m_retry->setObjectName(QStringLiteral("mediaLibraryRetry"));
  m_retry->setProperty("variant", QStringLiteral("text"));
  m_retry->setIcon(materialIcon(QStringLiteral("refresh"), QColor::fromRgba(kStudioColorScheme.primary), 18));
  m_retry->setCursor(Qt::PointingHandCursor);
  // Retry reloads the search from its first page; Load more below passes true to fetch the next
  // page instead.
  connect(m_retry, &QPushButton::clicked, m_state, [this] { m_state->loadSearchPage(); });
  failedColumn->addWidget(m_retry, 0, Qt::AlignLeft);
  addResultsPage(failed);

  auto* empty = plainLabel(QStringLiteral("No matching media found in the complete library."), m_results,
                           "mediaLibraryNoMatches");
  empty->setStyleSheet(mutedStyle());
  empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* emptyPage = new QWidget(m_results);
  auto* emptyColumn = new QVBoxLayout(emptyPage);
  emptyColumn->setContentsMargins(0, 8, 0, 8);
  emptyColumn->addWidget(empty);
  addResultsPage(emptyPage);

  auto* listPage = new QWidget(m_results);  // list
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(8);
  m_countLine = plainLabel(QString(), listPage, "mediaLibraryCountLine");
  m_countLine->setStyleSheet(mutedStyle());
  listColumn->addWidget(m_countLine);
  m_list = new QListView(listPage);
  m_list->setObjectName(QStringLiteral("mediaLibraryList"));
  // The list keeps a fixed height and scrolls inside it by pixels, so a long result set does not
  // stretch the panel.
  m_list->setFixedHeight(kListHeight);
  m_list->setModel(m_state->items());
  m_list->setUniformItemSizes(true);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The list takes no focus, selection or edits; rows act only through the delegate's Edit and
  // Delete buttons.
  m_list->setFocusPolicy(Qt::NoFocus);
  // Mouse tracking gives the viewport move events with no button pressed.
  m_list->setMouseTracking(true);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setStyleSheet(QStringLiteral("QListView#mediaLibraryList { background: transparent; border: none; }"));
  // The delegate asks for a row's actions each time it paints. A viewport repaint is therefore
  // enough to re-evaluate every row's buttons.
  m_delegate = new MediaLibraryRowDelegate(
      m_state->items(), [this](const MediaLibraryRow& row) {
        return mediaLibraryRowActions(row, saving(), m_isModerator, m_state->deletingIds());
      },
      m_list);
  m_list->setItemDelegate(m_delegate);
  connect(m_delegate, &MediaLibraryRowDelegate::editClicked, this, &MediaLibraryPanel::onEditRow);
  connect(m_delegate, &MediaLibraryRowDelegate::deleteClicked, this, &MediaLibraryPanel::onDeleteRow);
  listColumn->addWidget(m_list);

  m_loadMoreRow = new QWidget(listPage);
  auto* loadMoreLine = new QHBoxLayout(m_loadMoreRow);
  loadMoreLine->setContentsMargins(0, 0, 0, 0);
  loadMoreLine->setSpacing(8);
  loadMoreLine->addStretch(1);
  m_loadMoreSpinner = new ProgressSpinner(18, m_loadMoreRow);
  loadMoreLine->addWidget(m_loadMoreSpinner);
  m_loadMore = new QPushButton(QStringLiteral("Load more results"), m_loadMoreRow);
  m_loadMore->setObjectName(QStringLiteral("mediaLibraryLoadMore"));
  m_loadMore->setProperty("variant", QStringLiteral("text"));
  m_loadMore->setCursor(Qt::PointingHandCursor);
  connect(m_loadMore, &QPushButton::clicked, m_state, [this] { m_state->loadSearchPage(true); });
  loadMoreLine->addWidget(m_loadMore);
  loadMoreLine->addStretch(1);
  listColumn->addWidget(m_loadMoreRow);
  m_moreError = plainLabel(QString(), listPage, "mediaLibraryMoreFailed");
  m_moreError->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kStudioColorScheme.error).name()));
  listColumn->addWidget(m_moreError);
  addResultsPage(listPage);
  column->addWidget(m_results);

  connect(m_state, &MediaLibraryState::changed, this, &MediaLibraryPanel::showResults);
  connect(m_state, &MediaLibraryState::deletingChanged, m_list->viewport(), [this] { m_list->viewport()->update(); });
  connect(m_state, &MediaLibraryState::totalsChanged, this, &MediaLibraryPanel::showTotals);
  if (m_context.state) {
    // The media save's busy flag enables and disables the row buttons.
    connect(m_context.state, &StudioConsoleState::changed, m_list->viewport(), [this] { m_list->viewport()->update(); });
  }
  // The session scope is looked up from the page widget, or from the parent when the context has
  // none.
  followSession(findStaffSession(context.context ? context.context : parent));

  // Both areas show their initial pages before the state starts, using the context's refresh
  // counter and owner uid.
  showTotals();
  showResults();
  m_state->start(context.refreshCounter, m_ownerUid);
}

bool MediaLibraryPanel::saving() const { return m_context.state && m_context.state->mediaSaving; }

MediaLibraryRowActions MediaLibraryPanel::rowActions(int row) const {
  // An out-of-range row yields default-constructed actions.
  if (row < 0 || row >= m_state->itemCount()) return {};
  return mediaLibraryRowActions(m_state->items()->rowAt(row), saving(), m_isModerator, m_state->deletingIds());
}

void MediaLibraryPanel::refreshSectionBody(const SectionBodyContext& context) {
  const int refreshValue = context.refreshCounter;
  m_context = context;
  // The session is read from the page's scope, which follows sign-in changes;
  // the context keeps what it was when the body was built.
  if (!m_scope) followSession(findStaffSession(context.context ? context.context : parentWidget()));
  if (!m_scope) {
    m_isModerator = context.isModerator;
    m_ownerUid = context.isModerator ? context.ownerUid : std::nullopt;
  }
  m_list->viewport()->update();
  // The repaint re-evaluates row buttons, and the state receives the new refresh counter with the
  // current owner uid.
  m_state->panelUpdated(refreshValue, m_ownerUid);
}

void MediaLibraryPanel::followSession(StaffSessionScope* scope) {
  // Null or the already followed scope is ignored, so sessionChanged is never connected twice to
  // the same scope.
  if (!scope || scope == m_scope) return;
  m_scope = scope;
  connect(scope, &StaffSessionScope::sessionChanged, this, &MediaLibraryPanel::onSessionChanged);
  m_isModerator = scope->role() == AdminStaffRole::moderator;
  // Only a moderator with a signed-in user gets an owner uid; every other case clears it.
  m_ownerUid = m_isModerator && scope->user() ? std::optional<QString>(scope->user()->uid()) : std::nullopt;
}

void MediaLibraryPanel::onSessionChanged() {
  if (!m_scope) return;
  m_isModerator = m_scope->role() == AdminStaffRole::moderator;
  m_ownerUid = m_isModerator && m_scope->user() ? std::optional<QString>(m_scope->user()->uid()) : std::nullopt;
  m_list->viewport()->update();
  m_state->panelUpdated(m_context.refreshCounter, m_ownerUid);
}

MediaLibraryPanel::Results MediaLibraryPanel::shownResults() const {
  // Rows win over both loading and errors. Loading more with 20 rows shown gives list, and an
  // error with 0 rows gives failed. Loading is checked before the error, so a retry in flight
  // shows the spinner page.
  const bool noRows = m_state->itemCount() == 0;
  if (m_state->loading() && noRows) return Results::loading;
  if (m_state->searchError() && noRows) return Results::failed;
  if (noRows) return Results::empty;
  return Results::list;
}

QString MediaLibraryPanel::countLineText() const { return m_countLine->text(); }

QList<TotalsTile*> MediaLibraryPanel::totalsTiles() const { return m_tiles; }

void MediaLibraryPanel::showResults() {
  m_clearAction->setVisible(!m_state->query().isEmpty());
  const Results shown = shownResults();
  // Exactly the page of the current case is visible, so hidden pages take no room.
  for (int i = 0; i < m_resultPages.size(); ++i) m_resultPages[i]->setVisible(i == static_cast<int>(shown));
  switch (shown) {
    case Results::loading:
    case Results::empty:
      break;
    case Results::failed:
      // The error is dereferenced only here, where shownResults has just seen it set.
      m_failedText->setText(QStringLiteral("Search failed: ") + *m_state->searchError());
      m_retry->setEnabled(!m_state->loading());
      break;
    case Results::list: {
      // With a total of 57 and 20 rows loaded this reads "57 results • showing 20".
      m_countLine->setText(QStringLiteral("%1 results \u2022 showing %2").arg(m_state->total()).arg(m_state->itemCount()));
      m_loadMoreRow->setVisible(m_state->hasMore());
      const bool loading = m_state->loading();
      m_loadMoreSpinner->setVisible(loading);
      m_loadMore->setEnabled(!loading);
      m_loadMore->setText(loading ? QStringLiteral("Searching\u2026") : QStringLiteral("Load more results"));
      m_loadMore->setIcon(loading ? QIcon()
                                  : materialIcon(QStringLiteral("expand_more"),
                                                 QColor::fromRgba(kStudioColorScheme.primary), 18));
      // With rows on screen, an error is a failed load-more and shows below the list instead of
      // replacing it.
      const std::optional<QString>& error = m_state->searchError();
      m_moreError->setVisible(error.has_value());
      if (error) m_moreError->setText(QStringLiteral("Could not load more results: ") + *error);
      break;
    }
  }
}

void MediaLibraryPanel::showTotals() {
  const MediaLibraryTotals& totals = m_state->totals();
  // Counts are written only when totals are ready; otherwise the hidden tiles keep their previous
  // counts.
  if (totals.shown == MediaLibraryTotals::Shown::ready) {
    m_tiles[0]->setCount(totals.totals.movies);
    m_tiles[1]->setCount(totals.totals.series);
    m_tiles[2]->setCount(totals.totals.total);
  }
  const int shown = static_cast<int>(totals.shown);  // waiting, failed, ready
  for (int i = 0; i < m_totalsPages.size(); ++i) m_totalsPages[i]->setVisible(i == shown);
}

void MediaLibraryPanel::onEditRow(int row) {
  // The actions are checked again here, since the state may have changed after the row was
  // painted. The id and item are copied before the callback runs, so it gets values that do not
  // depend on the model row.
  const MediaLibraryRowActions actions = rowActions(row);
  if (!actions.editEnabled) return;
  const MediaLibraryRow& shown = m_state->items()->rowAt(row);
  const QString id = shown.id;
  const cloud::Value item = shown.item;
  if (m_onEdit) {
    m_onEdit(id, item);
  } else {
    openMediaForEditing(m_context, id, item);
  }
}

void MediaLibraryPanel::onDeleteRow(int row) {
  const MediaLibraryRowActions actions = rowActions(row);
  if (!actions.deleteEnabled) return;
  const MediaLibraryRow& shown = m_state->items()->rowAt(row);
  confirmAndDeleteMedia(shown.id, shown.title);
}

void MediaLibraryPanel::confirmAndDeleteMedia(const QString& id, const QString& title) {
  // An id already being deleted opens no second dialog.
  if (m_state->isDeleting(id)) return;
  auto* dialog = new MediaLibraryDeleteDialog(title, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself on close, and only a confirmed answer starts the delete. The
  // delete's task is not awaited here.
  connect(dialog, &QDialog::finished, this, [this, id, title](int answer) {
    if (answer == MediaLibraryDeleteDialog::confirmed) runDelete(id, title);
  });
  openConsoleDialog(dialog);
}

QCoro::Task<void> MediaLibraryPanel::runDelete(QString id, QString title) {
  // This is checked again, because two dialogs for the same id could both be confirmed.
  if (m_state->isDeleting(id)) co_return;
  // The page's message bar host, taken before the wait.
  QPointer<MessageBarHost> messages = MessageBarHost::of(this);
  QPointer<MediaLibraryPanel> self(this);
  auto reading = m_state->deleteMedia(id);
  const MediaLibraryState::DeleteOutcome outcome = co_await std::move(reading);
  // The panel or the page's message host may be gone once the delete returns; in that case no
  // message is shown.
  if (!self || !messages) co_return;
  switch (outcome) {
    case MediaLibraryState::DeleteOutcome::deleted:
      messages->showMessage(deletedMessageText(title));
      break;
    case MediaLibraryState::DeleteOutcome::failed:
      messages->showMessage(QString::fromUtf8(kDeleteFailedText));
      break;
    // An item that is already gone shows no message.
    case MediaLibraryState::DeleteOutcome::gone:
      break;
  }
}

}  // namespace velmora
