#pragma once
// The users section's body: "User management", the four filter chips and the
// live list of the 200 most recently seen accounts, filtered on the client.
// Cards are kept per account while the account stays listed, so their
// device streams and running actions survive a new delivery of the list.

#include <optional>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "userfilter.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class UserAccountCard;

class UsersPanel final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UsersPanel)

public:
  static constexpr int kAccountLimit = 200;

  // A null database lists nothing.
  explicit UsersPanel(cloud::DocumentDatabase* database, QWidget* parent = nullptr);
  ~UsersPanel() override;

  const UserFilter& selectedFilter() const { return m_filter; }
  void selectFilter(const UserFilter& filter);
  QPushButton* chip(const UserFilter& filter) const;

  // The cards shown, in list order.
  QList<UserAccountCard*> cards() const;
  // "No users in this view." while it shows, else empty.
  QString emptyText() const;

private:
  void rebuildList();

  cloud::DocumentDatabase* m_database = nullptr;
  UserFilter m_filter = QStringLiteral("all");
  cloud::SubscriptionPtr m_subscription;
  std::optional<std::vector<cloud::DocumentSnapshot>> m_accounts;  // none: pending or failed
  QHash<QString, QPushButton*> m_chips;
  QLabel* m_empty = nullptr;
  QVBoxLayout* m_list = nullptr;
  QHash<QString, QPointer<UserAccountCard>> m_cards;
};

}  // namespace velmora
