#pragma once
// The card of one end-user account: status icon, name and badge, details
// line, the account's devices and the buttons "Block"/"Unblock" and
// "Delete account". It holds the account's document as the list delivered
// it; the list hands it each newer delivery.

#include <optional>

#include <QtWidgets/QFrame>

#include "cloud/database.h"
#include "useraccount.h"

class QLabel;
class QPushButton;

namespace velmora {

class DeviceRosterView;
class UserLineLabel;

class UserAccountCard final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UserAccountCard)

public:
  UserAccountCard(cloud::DocumentSnapshot account, cloud::DocumentDatabase* database, QWidget* parent = nullptr);

  const cloud::DocumentSnapshot& account() const { return m_account; }
  void setAccount(const cloud::DocumentSnapshot& account);

  QString accountId() const { return m_account.id; }
  QString accountPath() const { return m_account.path; }
  QString displayName() const;
  // What the card showed at its last build.
  bool shownBlocked() const { return m_blocked; }
  QString badgeText() const;
  QString detailsText() const;
  char16_t statusGlyph() const { return m_statusGlyph; }
  QPushButton* blockButton() const { return m_block; }
  QPushButton* deleteButton() const { return m_delete; }
  DeviceRosterView* rosterView() const { return m_roster; }

private:
  void rebuild();

  cloud::DocumentSnapshot m_account;
  std::optional<UserAccountStatus> m_shownStatus;  // none before the first build
  // While shown as not blocked: the expiry (microseconds) that premium is
  // tested against; none without one.
  std::optional<std::int64_t> m_premiumUntilMicros;
  bool m_blocked = false;
  char16_t m_statusGlyph = 0;
  QLabel* m_statusIcon = nullptr;
  UserLineLabel* m_name = nullptr;
  QLabel* m_badge = nullptr;
  UserLineLabel* m_details = nullptr;
  DeviceRosterView* m_roster = nullptr;
  QPushButton* m_block = nullptr;
  QPushButton* m_delete = nullptr;
};

}  // namespace velmora
