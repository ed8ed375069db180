/*
 * Holds the admitted staff role and user for the protected screen placed inside it, which finds
 * the scope again by walking up its parents with findStaffSession. update() replaces both and
 * signals only a real change, and setChild swaps the single child widget.
 */
#include "staffsessionscope.h"

#include "sessionnotice.h"

#include <QtWidgets/QVBoxLayout>

#include "cloud/identity.h"
#include "cloudservices.h"

namespace velmora {

StaffSessionScope::StaffSessionScope(AdminStaffRole role, std::shared_ptr<cloud::User> user, QWidget* parent)
    : QWidget(parent), m_role(role), m_user(std::move(user)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void StaffSessionScope::update(AdminStaffRole role, std::shared_ptr<cloud::User> user) {
  const QString oldUid = m_user ? m_user->uid() : QString();
  const QString newUid = user ? user->uid() : QString();
  // Uids are compared, not pointers: a new user object for the same account with the same role
  // emits nothing.
  const bool changed = role != m_role || oldUid != newUid;
  m_role = role;
  m_user = std::move(user);
  if (changed) Q_EMIT sessionChanged();
}

void StaffSessionScope::setChild(QWidget* child) {
  if (child == m_child) return;
  if (m_child) {
    layout()->removeWidget(m_child);
    // Deleted later, once control is back in the event loop, after it has left the layout.
    m_child->deleteLater();
  }
  m_child = child;
  if (m_child) {
    m_child->setParent(this);
    layout()->addWidget(m_child);
    m_child->show();
  }
}

StaffSessionScope* findStaffSession(const QWidget* context) {
  for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
    if (auto* scope = qobject_cast<StaffSessionScope*>(const_cast<QWidget*>(widget))) return scope;
  }
  return nullptr;
}

QCoro::Task<void> signOutAdmin() {
  cloud::IdentityClient* identity = identityClient();
  if (!identity) co_return;
  // Noted before the sign-out is asked, so it stays noted even when the call throws.
  noteSignOutByHand();
  try {
    auto writing = identity->signOut();
    co_await std::move(writing);
  } catch (...) {
    // A failed sign-out shows nothing; the gates keep what they show.
  }
}

}  // namespace velmora
