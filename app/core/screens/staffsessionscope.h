#pragma once
// The signed-in staff account and its role, reachable from every screen built
// below a session gate that admitted it.

#include <memory>

#include <QtWidgets/QWidget>

#include "studioclient.h"  // AdminStaffRole

namespace cloud {
class User;
}

namespace velmora {

class StaffSessionScope final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StaffSessionScope)

public:
  StaffSessionScope(AdminStaffRole role, std::shared_ptr<cloud::User> user, QWidget* parent = nullptr);

  AdminStaffRole role() const { return m_role; }
  const std::shared_ptr<cloud::User>& user() const { return m_user; }
  // Replaces role and user; emits sessionChanged() only when the role or the
  // user's uid differs.
  void update(AdminStaffRole role, std::shared_ptr<cloud::User> user);

  // The protected screen (the scope's only child, filling it).
  void setChild(QWidget* child);
  QWidget* child() const { return m_child; }

Q_SIGNALS:
  void sessionChanged();

private:
  AdminStaffRole m_role;
  std::shared_ptr<cloud::User> m_user;
  QWidget* m_child = nullptr;
};

// The nearest scope above `context` (walking the parent chain), or null.
StaffSessionScope* findStaffSession(const QWidget* context);

// Asks the identity client to sign out; shows nothing.
QCoro::Task<void> signOutAdmin();

}  // namespace velmora
