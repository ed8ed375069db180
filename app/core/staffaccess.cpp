/*
 * Turns a signed-in account's facts into a staff decision. Three checks each map raw input to a
 * yes/no or a role: the owner shortcut, the ID token's `admin` claim and a staff_roles document.
 * decideStaffAccess then weighs its lookups in a fixed order: claims first, then the back-end
 * profile role, and only then the staff_roles document stream. keepsShownScreen compares each new
 * decision with the protected screen already shown, so a re-resolution does not replace a screen
 * that still applies.
 */
#include "staffaccess.h"

namespace velmora {

bool takesOwnerShortcut(const std::optional<QString>& email, bool emailVerified, const QString& ownerAccountEmail) {
  if (ownerAccountEmail.isEmpty() || !email || !emailVerified) return false;
  return email->toLower() == ownerAccountEmail;
}

bool claimsGrantAdministrator(const cloud::Value& claims) {
  if (!claims.is_object()) return false;
  const auto it = claims.find("admin");
  return it != claims.end() && it->is_boolean() && it->get<bool>();
}

std::optional<AdminStaffRole> roleFromStaffDocument(bool exists, const cloud::Value& data) {
  if (!exists || !data.is_object()) return std::nullopt;
  const auto active = data.find("active");
  if (active == data.end() || !active->is_boolean() || !active->get<bool>()) return std::nullopt;
  const auto role = data.find("role");
  if (role == data.end() || !role->is_string()) return std::nullopt;
  const auto& text = role->get_ref<const std::string&>();
  if (text == "administrator") return AdminStaffRole::administrator;
  if (text == "moderator") return AdminStaffRole::moderator;
  return std::nullopt;
}

QString noActiveRoleMessage(const std::optional<QString>& email) {
  const QString who = email ? *email : QString::fromLatin1(accesstext::anonymousAccount);
  return who + QString::fromLatin1(accesstext::noRoleSuffix);
}

ResolverDecision decideStaffAccess(const ResolverInputs& in) {
  using Kind = ResolverDecision::Kind;
  // Claims come first: a pending or failed claims lookup holds the decision even when the profile
  // already reported a role, and an admin claim wins over any profile or document role.
  if (in.claims == LookupState::pending) return {Kind::progress};
  if (in.claims == LookupState::failed) return {Kind::problem, std::nullopt, QString::fromLatin1(accesstext::claimsCheckFailed)};
  if (in.claimsAdmin) return {Kind::admit, AdminStaffRole::administrator};
  if (in.profile == LookupState::done && in.profileRole) return {Kind::admit, in.profileRole};
  // While the profile lookup is pending nothing is decided, even if a document snapshot has
  // already arrived; a profile that is done but has no role falls through to the document.
  if (in.profile != LookupState::done) return {Kind::progress};

  ResolverDecision decision;
  // Every outcome from here on rests on the staff_roles stream, including a pending one, so the
  // caller knows to keep that stream open.
  decision.followsDocument = true;
  switch (in.document) {
    case LookupState::failed:
      decision.kind = Kind::problem;
      decision.message = QString::fromLatin1(accesstext::roleDocumentFailed);
      break;
    case LookupState::pending:
      decision.kind = Kind::progress;
      break;
    case LookupState::done:
      if (in.documentRole) {
        decision.kind = Kind::admit;
        decision.role = in.documentRole;
      } else {
        decision.kind = Kind::problem;
        decision.message = noActiveRoleMessage(in.email);
      }
      break;
  }
  return decision;
}

bool keepsShownScreen(std::optional<AdminStaffRole> shownRole, const ResolverDecision& decision) {
  // With no protected screen shown, false makes the caller show the decision as it is.
  if (!shownRole) return false;
  switch (decision.kind) {
    case ResolverDecision::Kind::progress:
      return true;
    case ResolverDecision::Kind::admit:
      // Shown as moderator, a decision admitting administrator returns false and replaces the
      // screen; admitting moderator again keeps it.
      return decision.role == shownRole;
    case ResolverDecision::Kind::problem:
      return false;
  }
  return false;
}

}  // namespace velmora
