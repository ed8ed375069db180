/*
 * Watches the identity client's ID-token stream and, after each event or rebuild, picks one screen
 * to show below the gate: an access-problem card when the stream failed, the sign-in screen when
 * nobody is signed in, a StaffSessionScope with the administrator role when the owner shortcut
 * applies, or otherwise a StaffRoleResolver for the account. The chosen mode is remembered in
 * Private, so a repeated decision of the same kind updates the shown screen in place instead of
 * rebuilding it and losing its state. Every change of screen goes through replaceShownScreen,
 * which also carries the keyboard focus across.
 */
#include "sessiongate.h"
#include "shownscreen.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

#include "accessproblemcard.h"
#include "adminsigninscreen.h"
#include "cloud/identity.h"
#include "cloudservices.h"
#include "settings.h"
#include "staffaccess.h"
#include "staffroleresolver.h"
#include "staffsessionscope.h"

namespace velmora {

struct SessionGate::Private {
  // Kind of screen shown now; none only before the first decision. decide() compares it with the
  // wanted kind so that the same kind is not built twice.
  enum class Mode { none, sessionError, signIn, owner, resolver };

  ProtectedScreenBuilder builder;
  cloud::SubscriptionPtr tokenChanges;
  std::shared_ptr<cloud::User> latestUser;
  // Set by the stream's error callback and cleared by the next user event; while it is set,
  // decide() shows the session error card whatever the latest user is.
  bool streamError = false;
  bool sawFirstEvent = false;
  Mode mode = Mode::none;
  QWidget* current = nullptr;
};

SessionGate::SessionGate(ProtectedScreenBuilder builder, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->builder = std::move(builder);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  if (cloud::IdentityClient* identity = identityClient()) {
    // Until the stream's first event, the current user stands in for it.
    d->latestUser = identity->currentUser();
    d->tokenChanges = identity->idTokenChanges(
        this,
        [this](cloud::UserPtr user) {
          const bool first = !d->sawFirstEvent;
          d->sawFirstEvent = true;
          // The first event repeats the user the gate started from: nothing new.
          if (first && !d->streamError && user == d->latestUser && d->mode != Private::Mode::none) return;
          d->streamError = false;
          d->latestUser = std::move(user);
          decide();
        },
        [this](const cloud::CloudError&) {
          d->sawFirstEvent = true;
          d->streamError = true;
          decide();
        });
  }
  // Runs even without an identity client: latestUser then stays null and the sign-in screen shows.
  decide();
}

SessionGate::~SessionGate() = default;

void SessionGate::rebuild() { decide(); }

QWidget* SessionGate::currentScreen() const { return d->current; }

void SessionGate::decide() {
  using Mode = Private::Mode;

  if (d->streamError) {
    if (d->mode != Mode::sessionError) {
      present(new AccessProblemCard(QString::fromLatin1(accesstext::sessionCheckFailed), {}, this));
      d->mode = Mode::sessionError;
    }
    Q_EMIT decided();
    return;
  }

  const std::shared_ptr<cloud::User>& user = d->latestUser;
  if (!user) {
    // The sign-in screen keeps what was typed across repeated decisions.
    if (d->mode != Mode::signIn) {
      present(new AdminSignInScreen(this));
      d->mode = Mode::signIn;
    }
    Q_EMIT decided();
    return;
  }

  if (takesOwnerShortcut(user->email(), user->emailVerified(), settings().ownerAccountEmail)) {
    auto* scope = qobject_cast<StaffSessionScope*>(d->current);
    // Updated in place only for the same uid; a different owner account gets a fresh scope and a
    // freshly built protected screen.
    if (d->mode == Mode::owner && scope && scope->user() && scope->user()->uid() == user->uid()) {
      scope->update(AdminStaffRole::administrator, user);
    } else {
      scope = new StaffSessionScope(AdminStaffRole::administrator, user, this);
      if (d->builder) scope->setChild(d->builder(scope));
      present(scope);
      d->mode = Mode::owner;
    }
    Q_EMIT decided();
    return;
  }

  auto* resolver = qobject_cast<StaffRoleResolver*>(d->current);
  if (d->mode == Mode::resolver && resolver && resolver->uid() == user->uid()) {
    resolver->update(user);
  } else {
    present(new StaffRoleResolver(user, d->builder, this));
    d->mode = Mode::resolver;
  }
  Q_EMIT decided();
}

void SessionGate::present(QWidget* screen) { replaceShownScreen(this, d->current, screen); }

}  // namespace velmora
