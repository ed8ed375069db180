#pragma once
// The media library beside (or below) the media editor in the sections media
// and ongoing: searches the whole catalogue through the studio back-end, lists
// the matches page by page in a 520-pixel list that builds only the rows in
// view, opens a match in the editor, lets administrators delete one, and in
// the section media shows the catalogue's totals.
//
// Its MediaLibraryState lives as long as the panel: a page refresh keeps it
// (refreshSectionBody) and reloads totals and first page; a switch of the
// section body's arrangement keeps the panel too.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "cloud/value.h"
#include "medialibrarystate.h"
#include "sectionbodies.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

namespace velmora {

class MediaLibraryRowDelegate;
class ProgressSpinner;
class StaffSessionScope;
class TotalsTile;

class MediaLibraryPanel final : public QFrame, public SectionBody {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryPanel)

public:
  static constexpr int kListHeight = 520;

  using EditAction = std::function<void(const QString& id, const cloud::Value& item)>;

  // The results area's cases, first that holds.
  enum class Results { loading, failed, empty, list };

  MediaLibraryPanel(const SectionBodyContext& context, EditAction onEdit,
                    MediaLibraryBackend backend = MediaLibraryBackend::studio(), QWidget* parent = nullptr);

  void refreshSectionBody(const SectionBodyContext& context) override;

  // "Delete" of a row: asks first; deletes only on "Delete".
  void confirmAndDeleteMedia(const QString& id, const QString& title);

  MediaLibraryState* state() const { return m_state; }
  bool saving() const;
  bool isModerator() const { return m_isModerator; }
  MediaLibraryRowActions rowActions(int row) const;
  Results shownResults() const;

  QLineEdit* searchField() const { return m_search; }
  QAction* clearSearchAction() const { return m_clearAction; }
  QListView* resultsView() const { return m_list; }
  MediaLibraryRowDelegate* rowDelegate() const { return m_delegate; }
  QPushButton* loadMoreButton() const { return m_loadMore; }
  QPushButton* retryButton() const { return m_retry; }
  QString countLineText() const;
  QList<TotalsTile*> totalsTiles() const;

private:
  void followSession(StaffSessionScope* scope);
  void onSessionChanged();
  void showResults();
  void showTotals();
  void onEditRow(int row);
  void onDeleteRow(int row);
  QCoro::Task<void> runDelete(QString id, QString title);

  SectionBodyContext m_context;
  EditAction m_onEdit;
  MediaLibraryState* m_state;
  bool m_isModerator = false;
  std::optional<QString> m_ownerUid;
  QPointer<StaffSessionScope> m_scope;

  QLabel* m_heading = nullptr;
  QLineEdit* m_search = nullptr;
  QAction* m_clearAction = nullptr;
  QWidget* m_totalsRow = nullptr;
  QList<QWidget*> m_totalsPages;
  QLabel* m_totalsUnavailable = nullptr;
  QList<TotalsTile*> m_tiles;
  QWidget* m_results = nullptr;
  QList<QWidget*> m_resultPages;
  QLabel* m_failedText = nullptr;
  QPushButton* m_retry = nullptr;
  QLabel* m_countLine = nullptr;
  QListView* m_list = nullptr;
  MediaLibraryRowDelegate* m_delegate = nullptr;
  QWidget* m_loadMoreRow = nullptr;
  QPushButton* m_loadMore = nullptr;
  ProgressSpinner* m_loadMoreSpinner = nullptr;
  QLabel* m_moreError = nullptr;
};

}  // namespace velmora
