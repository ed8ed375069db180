#pragma once
// The moderators section: the creation form for moderator accounts, the live
// list of moderator accounts with "Revoke" and "Restore", and the upload
// totals card under the list.

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include <QtCore/QHash>

#include "cloud/database.h"
#include "keyedwidgetlist.h"
#include "moderatoraccounts.h"
#include "moderatoruploadsservice.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class ModeratorCreatedDialog;
class ModeratorUploadsPanel;
class ProgressSpinner;
class PanelCreationView;

class ModeratorsPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ModeratorsPanel)

public:
  // Follows the moderator accounts on the process-wide database; `database`
  // and `uploadsLoader` replace it and the totals' load in tests.
  explicit ModeratorsPanel(QWidget* parent = nullptr, cloud::DocumentDatabase* database = nullptr,
                           ModeratorUploadsService::Loader uploadsLoader = {});
  ~ModeratorsPanel() override;

  // The creation button's action.
  void submitNewModerator();

  bool isBusy() const { return m_busy; }
  QLineEdit* emailField() const { return m_email; }
  QPushButton* createButton() const { return m_create; }
  ModeratorCreatedDialog* createdDialog() const { return m_dialog; }
  ModeratorUploadsPanel* uploadsPanel() const { return m_uploads; }

private:
  friend class PanelCreationView;

  void setBusy(bool busy);
  void placeSpinner();
  void showSnapshot(const cloud::QuerySnapshot& snapshot);
  void showStreamError();
  void showListState(QWidget* content);
  QWidget* buildRow(const ModeratorRow& row, QWidget* parent);
  void updateRow(QWidget* line, const ModeratorRow& row);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QLineEdit* m_email = nullptr;
  QPushButton* m_create = nullptr;
  ProgressSpinner* m_spinner = nullptr;
  QWidget* m_listHolder = nullptr;
  QWidget* m_listShown = nullptr;
  // The rows of the shown list, kept per document id across snapshots.
  QPointer<QWidget> m_rowList;
  std::unique_ptr<KeyedWidgetList> m_rows;
  QHash<QString, ModeratorRow> m_shownRows;
  QHash<QString, cloud::DocumentSnapshot> m_documents;  // the latest snapshot's, by id
  QPointer<ModeratorUploadsPanel> m_uploads;
  QPointer<ModeratorCreatedDialog> m_dialog;
  ModeratorUploadsService::Loader m_uploadsLoader;
  cloud::SubscriptionPtr m_stream;
  std::shared_ptr<PanelCreationView> m_view;
  bool m_busy = false;
};

}  // namespace velmora
