/*
 * Keeps the normal label and icon, so setBusy can swap in the busy label and a blank icon while a
 * child spinner covers the place where the icon was drawn. placeSpinner runs on each state change
 * and on each resize, so the spinner follows the centred label.
 */
#include "homesectionbusybutton.h"

#include <QtGui/QPixmap>

#include "progressspinner.h"

namespace velmora {

namespace {
constexpr int kIconSize = 18;
constexpr int kSpinnerSize = 16;
}  // namespace

HomeSectionBusyButton::HomeSectionBusyButton(const QString& text, const QIcon& icon, const QString& busyText,
                                             QWidget* parent)
    : QPushButton(text, parent), m_text(text), m_busyText(busyText), m_icon(icon) {
  setIcon(icon);
  setIconSize(QSize(kIconSize, kIconSize));
  setCursor(Qt::PointingHandCursor);
  m_spinner = new ProgressSpinner(kSpinnerSize, this);
  m_spinner->hide();
}

void HomeSectionBusyButton::setBusy(bool busy) {
  m_busy = busy;
  setEnabled(!busy);
  // An empty busy text keeps the normal label.
  setText(busy && !m_busyText.isEmpty() ? m_busyText : m_text);
  if (busy) {
    // An empty icon of the same size keeps the label where it was.
    QPixmap blank(kIconSize, kIconSize);
    blank.fill(Qt::transparent);
    setIcon(QIcon(blank));
  } else {
    setIcon(m_icon);
  }
  m_spinner->setVisible(busy);
  placeSpinner();
}

void HomeSectionBusyButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  placeSpinner();
}

void HomeSectionBusyButton::placeSpinner() {
  // Where the style draws the icon: left of the centred label.
  const QFontMetrics metrics(font());
  const int labelWidth = kIconSize + 4 + metrics.horizontalAdvance(text());
  // Mirrors the style's centring. For a 200-wide button with an 88-wide icon and label, left is
  // (200 − 88) / 2 = 56 and the spinner sits at 57; left is never less than 8.
  const int left = qMax(8, (width() - labelWidth) / 2);
  m_spinner->move(left + (kIconSize - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
  m_spinner->raise();
}

}  // namespace velmora
