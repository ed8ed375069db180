/*
 * Lays out the buttons by hand, left to right, wrapping when a line is full. arrange both measures
 * for heightForWidth and places the buttons on resize, so the reported height matches the
 * placement.
 */
#include "homesectionbuttonflow.h"

namespace velmora {

HomeSectionButtonFlow::HomeSectionButtonFlow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void HomeSectionButtonFlow::addButton(QWidget* button) {
  button->setParent(this);
  m_buttons.append(button);
  updateGeometry();
}

bool HomeSectionButtonFlow::isWrapped() const {
  return m_buttons.size() > 1 && m_buttons.last()->y() > m_buttons.first()->y();
}

QSize HomeSectionButtonFlow::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QWidget* b : m_buttons) {
    // The preferred size puts every button on one line, with spacing between them; for example,
    // buttons 120 and 150 wide with spacing 10 give 280.
    width += b->sizeHint().width() + (width ? m_spacing : 0);
    height = qMax(height, b->sizeHint().height());
  }
  return {width, height};
}

QSize HomeSectionButtonFlow::minimumSizeHint() const {
  int width = 0;
  // The narrowest useful width is the widest button's, giving one button per line.
  for (const QWidget* b : m_buttons) width = qMax(width, b->minimumSizeHint().width());
  return {width, heightForWidth(width)};
}

int HomeSectionButtonFlow::heightForWidth(int width) const { return arrange(width, false); }

void HomeSectionButtonFlow::resizeEvent(QResizeEvent*) { arrange(width(), true); }

int HomeSectionButtonFlow::arrange(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  for (QWidget* b : m_buttons) {
    const QSize hint = b->sizeHint();
    // A button wider than the line is narrowed to the line; qMax keeps that width at least 1.
    const int w = qMin(hint.width(), qMax(width, 1));
    // x > 0 keeps the first button of a line on that line even when it does not fit.
    if (x > 0 && x + w > width) {
      x = 0;
      y += lineHeight + m_spacing;
      lineHeight = 0;
    }
    if (apply) b->setGeometry(x, y, w, hint.height());
    x += w + m_spacing;
    lineHeight = qMax(lineHeight, hint.height());
  }
  return y + lineHeight;
}

}  // namespace velmora
