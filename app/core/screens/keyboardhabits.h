#pragma once
// The keyboard habits of a desktop program, for every window of the
// application: Return (or Enter) on a focused button presses it, as Space
// does, a FocusRing shows which control has the focus, and a control that
// turns disabled or hidden while it has the focus keeps it (focusparking.h).

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "focusring.h"

class QApplication;
class QWidget;

namespace velmora {

class KeyboardHabits final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyboardHabits)

public:
  explicit KeyboardHabits(QApplication& app);
  ~KeyboardHabits() override;

  // The ring of the focused control, or null while none is shown.
  FocusRing* ring() const { return m_ring; }

  // The application's one instance, made on first use.
  static KeyboardHabits& install(QApplication& app);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void followFocus(QWidget* now);
  void reactivateFocusWindow();

  QPointer<FocusRing> m_ring;
};

}  // namespace velmora
