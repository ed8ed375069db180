#pragma once
// The genres section's panel: add a genre row by name, add the default genre
// list, add a row for every genre the stored media use, and the live list of
// home-screen rows (drag or step to reorder, show or hide, rename, delete).
// The new-genre text and the add action belong to the console state; the
// panel's own state, the running sync, ends with the page.

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include <QtWidgets/QFrame>

#include "cloud/subscription.h"
#include "homesection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class HomeSectionBusyButton;
class MessageSink;
class HomeSectionButtonFlow;
class SectionOrderList;
class TextField;

class GenreSectionsPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GenreSectionsPanel)

public:
  GenreSectionsPanel(TextField& newGenre, std::function<void()> addAction, QWidget* parent = nullptr);
  ~GenreSectionsPanel() override;

  // The action of "Add" and of submitting the field.
  void setAddAction(std::function<void()> addAction) { m_addAction = std::move(addAction); }
  bool isSyncing() const { return m_syncing; }
  bool isAddingDefaultGenres() const { return m_addingDefaults; }
  SectionOrderList* list() const { return m_list; }

  // The panel's actions (the buttons and the rows run these).
  void runAdd();
  void runAddDefaultGenres();
  void runSyncMediaGenres();
  void runVisibility(int index, bool visible);
  void runMove(int index, int step);
  void runDrop(const QList<HomeSection>& shown, int oldIndex, int place);
  void runRename(int index);
  void runDelete(int index);

private:
  void listen();
  // Runs `action` with `button` busy and the flag `running` set until it
  // ends; nothing while it is set already.
  void runWhileBusy(bool GenreSectionsPanel::*running, HomeSectionBusyButton* button,
                    QCoro::Task<void> (*action)(std::shared_ptr<MessageSink>));
  void showStored(const QList<HomeSection>& sections);

  TextField& m_newGenre;
  std::function<void()> m_addAction;
  QLineEdit* m_nameField = nullptr;
  QPushButton* m_addButton = nullptr;
  HomeSectionBusyButton* m_defaultsButton = nullptr;
  HomeSectionBusyButton* m_syncButton = nullptr;
  HomeSectionButtonFlow* m_buttonRow = nullptr;
  SectionOrderList* m_list = nullptr;
  cloud::SubscriptionPtr m_subscription;
  bool m_syncing = false;
  bool m_addingDefaults = false;
};

}  // namespace velmora
