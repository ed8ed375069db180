#pragma once
// The session gate: decides for the screens below it whether anybody is
// signed in, and in which staff role.

#include <functional>
#include <memory>

#include <QtWidgets/QWidget>

#include "cloud/subscription.h"

namespace velmora {

// Builds the protected screen; `context` is the widget that will hold it (so
// the screen can look up the scope with findStaffSession(context)).
using ProtectedScreenBuilder = std::function<QWidget*(QWidget* context)>;

class SessionGate final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SessionGate)

public:
  explicit SessionGate(ProtectedScreenBuilder builder, QWidget* parent = nullptr);
  ~SessionGate() override;

  // Decides again (as on a rebuild by the screen that holds the gate).
  void rebuild();

  // What the gate shows now: the sign-in screen, an AccessProblemCard, the
  // owner's StaffSessionScope or the StaffRoleResolver of the signed-in account.
  QWidget* currentScreen() const;

Q_SIGNALS:
  // Emitted after every decision of the gate itself.
  void decided();

private:
  void decide();
  void present(QWidget* screen);

  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace velmora
