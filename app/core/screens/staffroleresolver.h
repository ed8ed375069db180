#pragma once
// Settles the staff role of one signed-in account (the ID token's claims, the
// back-end's role, then the live staff_roles document) and shows the protected
// screen below a StaffSessionScope, a progress indicator, or an access card.

#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "cloud/subscription.h"
#include "sessiongate.h"  // ProtectedScreenBuilder
#include "staffaccess.h"

namespace cloud {
class User;
struct DocumentSnapshot;
}  // namespace cloud

namespace velmora {

class StaffSessionScope;

class StaffRoleResolver final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StaffRoleResolver)

public:
  // Starts both lookups at once; shows the progress indicator until they settle.
  StaffRoleResolver(std::shared_ptr<cloud::User> user, ProtectedScreenBuilder builder, QWidget* parent = nullptr);
  ~StaffRoleResolver() override;

  // The account this resolver belongs to; a different account needs a new resolver.
  QString uid() const { return m_uid; }
  // The enclosing gate decided again for the same account (a new ID token, a
  // rebuild): takes the user and makes both lookups again. A protected screen
  // already shown stays, with its state, while they run, and is replaced only
  // when the role they settle differs or access is refused.
  void update(std::shared_ptr<cloud::User> user);
  // The cards' "Retry access check": both lookups again, the progress
  // indicator until the claims arrive, and a fresh staff_roles stream.
  void retryAccessCheck();

  // What is shown now: the progress indicator, an AccessProblemCard or the scope.
  QWidget* currentScreen() const { return m_current; }
  ResolverDecision decision() const { return m_decision; }

Q_SIGNALS:
  // Emitted after every decision (tests and dependants that wait for one).
  void decided();

private:
  void remakeLookups();
  void onClaims(int generation, bool ok, bool admin);
  void onProfile(int generation, std::optional<AdminStaffRole> role);
  void onDocument(const cloud::DocumentSnapshot& snapshot);
  void onDocumentError();
  void followDocument();
  void decide();
  void present(QWidget* screen);

  std::shared_ptr<cloud::User> m_user;
  QString m_uid;
  ProtectedScreenBuilder m_builder;
  int m_generation = 0;
  ResolverInputs m_inputs;
  ResolverDecision m_decision;
  cloud::SubscriptionPtr m_documentStream;
  QWidget* m_current = nullptr;
  QPointer<StaffSessionScope> m_scope;  // the admitted screen's scope, while shown
  std::optional<AdminStaffRole> m_shownRole;
};

}  // namespace velmora
