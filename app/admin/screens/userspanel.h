#pragma once
// The users section's body: "User management", the four filter chips and the
// live list of the 200 most recently seen accounts, filtered on the client.
// Cards are kept per account while the account stays listed, so their
// device streams and running actions survive a new delivery of the list; a
// delivery in which one account changed touches that account's card alone.
// Cards come into being as they scroll into view: the first ones at once,
// more whenever the page's scroll position nears the last card made (each
// card holds two live queries and some forty widgets).

#include <optional>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "keyedwidgetlist.h"
#include "userfilter.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class UserAccountCard;

class UsersPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UsersPanel)

public:
  static constexpr int kAccountLimit = 200;
  // Cards made at once, and made more at a time while scrolling.
  static constexpr int kCardBatch = 12;
  static constexpr int kGrowDelayMs = 40;

  // A null database lists nothing.
  explicit UsersPanel(cloud::DocumentDatabase* database, QWidget* parent = nullptr);
  ~UsersPanel() override;

  const UserFilter& selectedFilter() const { return m_filter; }
  void selectFilter(const UserFilter& filter);
  QPushButton* chip(const UserFilter& filter) const;

  // The cards made so far, in list order.
  QList<UserAccountCard*> cards() const;
  // The accounts that pass the filter (cards made or still to come).
  int listedCount() const { return int(m_passing.size()); }
  // "No users in this view." while it shows, else empty.
  QString emptyText() const;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void rebuildList();
  // Makes cards up to `count` (at most the listed accounts), in order.
  void makeCards(int count);
  // Makes the next batch when the last card made is close to the view.
  void growIfNeeded();
  void scheduleGrow();
  QScrollArea* scrollArea();

  cloud::DocumentDatabase* m_database = nullptr;
  UserFilter m_filter = QStringLiteral("all");
  cloud::SubscriptionPtr m_subscription;
  std::optional<std::vector<cloud::DocumentSnapshot>> m_accounts;  // none: pending or failed
  QHash<QString, QPushButton*> m_chips;
  QLabel* m_empty = nullptr;
  QVBoxLayout* m_list = nullptr;  // before m_cards, which places the cards in it
  KeyedWidgetList m_cards;
  std::vector<cloud::DocumentSnapshot> m_passing;
  int m_wanted = kCardBatch;
  bool m_growScheduled = false;
  QPointer<QScrollArea> m_scrollArea;
  bool m_scrollAreaWatched = false;
};

}  // namespace velmora
