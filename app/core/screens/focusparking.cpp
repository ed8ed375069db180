#include "focusparking.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

namespace velmora {

namespace {

bool takesFocusNow(const QWidget* widget) {
  return widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

// The one resting place of the application: the control, where the focus
// rests, and the filter that sees the control take the focus again.
class FocusParking final : public QObject {
public:
  static FocusParking& instance() {
    static QPointer<FocusParking> parking;
    if (!parking) parking = new FocusParking(QCoreApplication::instance());
    return *parking;
  }

  bool park(QWidget* control) {
    // Inside a scrolling page the focus rests on the page's scroll area
    // itself: a scroll area scrolls its focused content into view, and a
    // resting place inside it would move the page under the pointer.
    QWidget* spot = nullptr;
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
      if (qobject_cast<QScrollArea*>(w) && w->isEnabled() && w->isVisible()) spot = w;
    }
    if (!spot) {
      spot = control->parentWidget();
      while (spot && !spot->isWindow() && !(spot->isEnabled() && spot->isVisible())) spot = spot->parentWidget();
    }
    if (!spot || !spot->isEnabled() || !spot->isVisible()) return false;
    release();
    m_control = control;
    m_spot = spot;
    control->installEventFilter(this);
    spot->setFocus(Qt::OtherFocusReason);
    return true;
  }

  QWidget* controlAt(const QWidget* widget) {
    if (!m_control || !m_spot || m_spot != widget) return nullptr;
    return m_control;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_control) return false;
    switch (event->type()) {
      case QEvent::EnabledChange:
      case QEvent::Show:
      case QEvent::ShowToParent:
        QMetaObject::invokeMethod(this, [this] { giveBack(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }

private:
  explicit FocusParking(QObject* parent) : QObject(parent) {}

  void giveBack() {
    if (!m_control) return release();
    // The operator has put the focus elsewhere meanwhile: it stays there.
    if (!m_spot || m_control->window()->focusWidget() != m_spot) return release();
    if (!takesFocusNow(m_control)) return;
    QWidget* control = m_control;
    release();
    control->setFocus(Qt::OtherFocusReason);
  }

  void release() {
    if (m_control) m_control->removeEventFilter(this);
    m_control = nullptr;
    m_spot = nullptr;
  }

  QPointer<QWidget> m_control;
  QPointer<QWidget> m_spot;
};

}  // namespace

bool parkFocus(QWidget* control) { return control && FocusParking::instance().park(control); }

QWidget* parkedControlAt(const QWidget* widget) { return FocusParking::instance().controlAt(widget); }

}  // namespace velmora
