/*
 * Runs two lookups side by side for one account, the ID token's claims and the back-end's staff
 * role, and, when decideStaffAccess asks for it, a live subscription to the account's staff_roles
 * document. Each result lands in m_inputs and calls decide(), which turns the verdict into a
 * progress box, an access-problem card with a retry action, or a StaffSessionScope holding the
 * built protected screen. A generation counter drops results of lookups replaced by update() or a
 * retry, and keepsShownScreen lets an admitted screen stay while new lookups run.
 */
#include "staffroleresolver.h"
#include "shownscreen.h"

#include <QtWidgets/QVBoxLayout>

#include "accessproblemcard.h"
#include "cloud/database.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "progressspinner.h"
#include "staffsessionscope.h"

namespace velmora {

namespace {

struct ClaimsOutcome {
  bool ok = false;
  bool admin = false;
};

QCoro::Task<ClaimsOutcome> readClaims(std::shared_ptr<cloud::User> user) {
  try {
    auto reading = user->getIdTokenResult(false);
    const cloud::IdTokenResult result = co_await std::move(reading);
    co_return ClaimsOutcome{true, claimsGrantAdministrator(result.claims)};
  } catch (...) {
    co_return ClaimsOutcome{};
  }
}

// A thrown error and an absent role both arrive as nullopt, so onProfile marks the profile lookup
// done in either case.
QCoro::Task<std::optional<AdminStaffRole>> readProfileRole(std::shared_ptr<cloud::User> user) {
  try {
    auto reading = fetchStaffRole(std::move(user));
    co_return co_await std::move(reading);
  } catch (...) {
    co_return std::nullopt;
  }
}

QWidget* makeProgress(QWidget* parent) {
  auto* box = new QWidget(parent);
  // decide() recognises an already shown progress box by this object name and then does not
  // replace it.
  box->setObjectName(QStringLiteral("staff-access-progress"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 32, 0, 32);
  layout->addWidget(new ProgressSpinner(36, box), 0, Qt::AlignCenter);
  return box;
}

}  // namespace

StaffRoleResolver::StaffRoleResolver(std::shared_ptr<cloud::User> user, ProtectedScreenBuilder builder, QWidget* parent)
    : QWidget(parent), m_user(std::move(user)), m_uid(m_user ? m_user->uid() : QString()), m_builder(std::move(builder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  remakeLookups();
}

StaffRoleResolver::~StaffRoleResolver() = default;

void StaffRoleResolver::update(std::shared_ptr<cloud::User> user) {
  m_user = std::move(user);
  remakeLookups();
}

void StaffRoleResolver::retryAccessCheck() {
  m_documentStream.reset();
  m_inputs.document = LookupState::pending;
  m_inputs.documentRole.reset();
  remakeLookups();
}

void StaffRoleResolver::remakeLookups() {
  // Bumping the generation first makes callbacks of earlier lookups still in flight return without
  // effect; the document stream is not touched here.
  const int generation = ++m_generation;
  m_inputs.claims = LookupState::pending;
  m_inputs.claimsAdmin = false;
  m_inputs.profile = LookupState::pending;
  m_inputs.profileRole.reset();
  m_inputs.email = m_user ? m_user->email() : std::nullopt;
  // Both start now and run side by side; the back-end is asked even when the
  // claim alone will decide.
  if (m_user) {
    QCoro::connect(readClaims(m_user), this,
                   [this, generation](const ClaimsOutcome& outcome) { onClaims(generation, outcome.ok, outcome.admin); });
    QCoro::connect(readProfileRole(m_user), this,
                   [this, generation](std::optional<AdminStaffRole> role) { onProfile(generation, role); });
  } else {
    // Without a user the claims count as failed at once; the profile lookup stays pending.
    m_inputs.claims = LookupState::failed;
  }
  decide();
}

void StaffRoleResolver::onClaims(int generation, bool ok, bool admin) {
  if (generation != m_generation) return;  // replaced by a newer lookup
  m_inputs.claims = ok ? LookupState::done : LookupState::failed;
  m_inputs.claimsAdmin = ok && admin;
  decide();
}

void StaffRoleResolver::onProfile(int generation, std::optional<AdminStaffRole> role) {
  if (generation != m_generation) return;
  m_inputs.profile = LookupState::done;
  m_inputs.profileRole = role;
  decide();
}

void StaffRoleResolver::onDocument(const cloud::DocumentSnapshot& snapshot) {
  m_inputs.document = LookupState::done;
  m_inputs.documentRole = roleFromStaffDocument(snapshot.exists, snapshot.data);
  decide();
}

void StaffRoleResolver::onDocumentError() {
  m_inputs.document = LookupState::failed;
  m_inputs.documentRole.reset();
  decide();
}

void StaffRoleResolver::followDocument() {
  // Only one stream at a time; retryAccessCheck() and decide() reset it when a new one is needed.
  if (m_documentStream) return;
  m_inputs.document = LookupState::pending;
  m_inputs.documentRole.reset();
  cloud::DocumentDatabase* database = documentDatabase();
  if (!database) {
    m_inputs.document = LookupState::failed;
    // With no database the document lookup fails at once, and the caller's second
    // decideStaffAccess sees that.
    return;
  }
  m_documentStream = database->listenDocument(
      QStringLiteral("staff_roles/") + m_uid, this,
      [this](const cloud::DocumentSnapshot& snapshot) { onDocument(snapshot); },
      [this](const cloud::CloudError&) { onDocumentError(); });
}

void StaffRoleResolver::decide() {
  ResolverDecision decision = decideStaffAccess(m_inputs);
  // followDocument() changes m_inputs (pending, or failed without a database), so the verdict is
  // computed again before it is used.
  if (decision.followsDocument && !m_documentStream) {
    followDocument();
    decision = decideStaffAccess(m_inputs);
  } else if (!decision.followsDocument && decision.kind != ResolverDecision::Kind::progress) {
    // Settled by the claims or the back-end: the document no longer counts.
    m_documentStream.reset();
    m_inputs.document = LookupState::pending;
    m_inputs.documentRole.reset();
  }
  m_decision = decision;

  // When keepsShownScreen allows it nothing is replaced; on admit the existing scope only takes
  // the new role and user, and the protected screen keeps its state.
  if (keepsShownScreen(m_shownRole, decision)) {
    if (decision.kind == ResolverDecision::Kind::admit && m_scope) m_scope->update(*decision.role, m_user);
    Q_EMIT decided();
    return;
  }

  switch (decision.kind) {
    case ResolverDecision::Kind::progress:
      // A progress box already shown is kept; m_scope and m_shownRole are cleared so a later admit
      // builds a fresh scope.
      if (!m_current || m_current->objectName() != QLatin1String("staff-access-progress")) present(makeProgress(this));
      m_scope = nullptr;
      m_shownRole.reset();
      break;
    case ResolverDecision::Kind::problem: {
      auto* shownCard = qobject_cast<AccessProblemCard*>(m_current);
      // A card with the same message stays, so repeated identical failures do not rebuild it and
      // move the focus.
      if (!shownCard || shownCard->message() != decision.message) {
        present(new AccessProblemCard(decision.message, [this] { retryAccessCheck(); }, this));
      }
      m_scope = nullptr;
      m_shownRole.reset();
      break;
    }
    case ResolverDecision::Kind::admit: {
      // Each admit not kept above builds a new scope and runs the builder again, so the protected
      // screen starts fresh.
      auto* scope = new StaffSessionScope(*decision.role, m_user, this);
      if (m_builder) scope->setChild(m_builder(scope));
      present(scope);
      m_scope = scope;
      m_shownRole = decision.role;
      break;
    }
  }
  Q_EMIT decided();
}

void StaffRoleResolver::present(QWidget* screen) { replaceShownScreen(this, m_current, screen); }

}  // namespace velmora
