#pragma once
// Staff access rules: who takes the owner shortcut, what an ID token's claims
// and a staff_roles document grant, and the order in which the role resolver
// weighs its lookups. Pure functions, shared by the session gate's screens.

#include <optional>

#include <QtCore/QString>

#include "cloud/value.h"
#include "studioclient.h"  // AdminStaffRole

namespace velmora {

namespace accesstext {
inline constexpr const char* sessionCheckFailed =
    "Unable to check your session. Check your connection and sign in again.";
inline constexpr const char* claimsCheckFailed = "Unable to verify staff access. Check your connection and retry.";
inline constexpr const char* roleDocumentFailed =
    "Unable to check this account's role. Check your connection and retry.";
inline constexpr const char* noRoleSuffix = " has no active studio role. Ask an administrator to grant access.";
inline constexpr const char* anonymousAccount = "This account";
}  // namespace accesstext

// The owner address (lower case, empty = off) admits a verified account whose
// e-mail, lower-cased, equals it.
bool takesOwnerShortcut(const std::optional<QString>& email, bool emailVerified, const QString& ownerAccountEmail);

// Only the boolean true in the claim `admin` marks an administrator.
bool claimsGrantAdministrator(const cloud::Value& claims);

// A staff_roles document grants its role when `active` is the boolean true and
// `role` is exactly "administrator" or "moderator"; anything else grants nothing.
std::optional<AdminStaffRole> roleFromStaffDocument(bool exists, const cloud::Value& data);

// "<e-mail> has no active studio role. ..." or "This account has ...".
QString noActiveRoleMessage(const std::optional<QString>& email);

// One pass of the resolver's decision over the current state of its lookups.
enum class LookupState { pending, failed, done };

struct ResolverInputs {
  LookupState claims = LookupState::pending;
  bool claimsAdmin = false;  // when claims is done
  LookupState profile = LookupState::pending;  // fetchStaffRole never fails: pending or done
  std::optional<AdminStaffRole> profileRole;   // when profile is done
  // The staff_roles document stream, consulted only when the decision gets
  // that far: no snapshot yet (pending), an error (failed) or a snapshot (done).
  LookupState document = LookupState::pending;
  std::optional<AdminStaffRole> documentRole;  // when document is done
  std::optional<QString> email;
};

struct ResolverDecision {
  enum class Kind { progress, admit, problem };
  Kind kind = Kind::progress;
  std::optional<AdminStaffRole> role;  // admit
  QString message;                     // problem (every problem offers the retry)
  bool followsDocument = false;        // the decision needs the staff_roles stream

  friend bool operator==(const ResolverDecision&, const ResolverDecision&) = default;
};

ResolverDecision decideStaffAccess(const ResolverInputs& inputs);

// Whether a decision keeps the protected screen already shown for the same
// account (admitted with `shownRole`, none when no protected screen is shown):
// a re-resolution keeps it, state and all, while its lookups run and when it
// settles on the same role; a different role or a refusal replaces it. With
// nothing shown every decision is shown as it is.
bool keepsShownScreen(std::optional<AdminStaffRole> shownRole, const ResolverDecision& decision);

}  // namespace velmora
