#include "keyboardhabits.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "focusring.h"

namespace velmora {

namespace {

// A control the ring is drawn on: it takes the focus itself and holds no
// other control that does (the view that holds the whole console is none).
bool isControl(QWidget* widget) {
  if (!widget || widget->isWindow()) return false;
  const QList<QWidget*> inside = widget->findChildren<QWidget*>();
  return std::none_of(inside.begin(), inside.end(), [widget](QWidget* child) {
    return (child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(widget);
  });
}

}  // namespace

KeyboardHabits::KeyboardHabits(QApplication& app) : QObject(&app) {
  setObjectName(QStringLiteral("keyboardHabits"));
  app.installEventFilter(this);
  connect(&app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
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

bool KeyboardHabits::eventFilter(QObject* watched, QEvent* event) {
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
