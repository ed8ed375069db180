#include "keyboardhabits.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "focusparking.h"
#include "focusring.h"

namespace velmora {

namespace {

// A control the ring is drawn on: it takes the focus itself and holds no
// other control that does (the view that holds the whole console is none).
bool isControl(QWidget* widget) {
  if (!widget || widget->isWindow()) return false;
  // A one-line field is one, also with buttons of its own inside it (the
  // sign-in's show-password toggle), which are controls in turn.
  if (qobject_cast<QLineEdit*>(widget)) return true;
  const QList<QWidget*> inside = widget->findChildren<QWidget*>();
  return std::none_of(inside.begin(), inside.end(), [widget](QWidget* child) {
    return (child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(widget);
  });
}

}  // namespace

KeyboardHabits::KeyboardHabits(QApplication& app) : QObject(&app) {
  setObjectName(QStringLiteral("keyboardHabits"));
  app.installEventFilter(this);
  connect(&app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Qt handed the focus on because the focused control was disabled or
    // hidden (in a dialog, whose Tab chain is Qt's own): it rests instead.
    if (old && now && old != now && old->window() == now->window() && (!old->isEnabled() || !old->isVisible()) &&
        parkFocus(old)) {
      now = QApplication::focusWidget();
    }
    followFocus(now);
  });
  followFocus(QApplication::focusWidget());
}

KeyboardHabits::~KeyboardHabits() { delete m_ring.data(); }

KeyboardHabits& KeyboardHabits::install(QApplication& app) {
  if (auto* existing = app.findChild<KeyboardHabits*>(QStringLiteral("keyboardHabits"), Qt::FindDirectChildrenOnly)) {
    return *existing;
  }
  return *new KeyboardHabits(app);
}

void KeyboardHabits::followFocus(QWidget* now) {
  if (!isControl(now)) now = nullptr;
  // The ring lives inside the control it marks and goes with it.
  if (!m_ring) {
    if (!now) return;
    m_ring = new FocusRing;
  }
  m_ring->follow(now);
}

void KeyboardHabits::reactivateFocusWindow() {
  // A dialog closed with a key: the window system may have given the focus
  // back to the console's window before Qt dropped the dialog as the active
  // window, so that no window is active and keys reach nothing.
  QWindow* focused = QGuiApplication::focusWindow();
  if (QApplication::activeWindow() || !focused) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == focused && widget->isVisible()) QApplication::setActiveWindow(widget);
  }
}

bool KeyboardHabits::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
    QMetaObject::invokeMethod(this, &KeyboardHabits::reactivateFocusWindow, Qt::QueuedConnection);
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))) return false;
  if (!button->hasFocus() || !button->isEnabled()) return false;
  // One press per key stroke: a held key does not repeat the action.
  if (!key->isAutoRepeat()) button->click();
  return true;
}

}  // namespace velmora
