/*
 * Draws one line of text with an ellipsis at the right. Its size hint is the full text width, and
 * its minimum width is at most 40 px, so a layout can shrink it and the ellipsis takes over.
 */
#include "userlinelabel.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

namespace velmora {

UserLineLabel::UserLineLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void UserLineLabel::setText(const QString& text) {
  if (text == m_text) return;
  // The size hint depends only on the text's advance, so the layout is asked to recompute only
  // when that width differs.
  const bool widthChanged = fontMetrics().horizontalAdvance(text) != fontMetrics().horizontalAdvance(m_text);
  m_text = text;
  setAccessibleName(m_text);
  if (widthChanged) updateGeometry();
  update();
}

void UserLineLabel::setColor(const QColor& color) {
  m_color = color;
  update();
}

bool UserLineLabel::isElided() const { return fontMetrics().horizontalAdvance(m_text) > width(); }

QSize UserLineLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

// Example: an 80 px text may shrink to 40 px, while a 25 px text never goes below 25 px.
QSize UserLineLabel::minimumSizeHint() const { return {qMin(sizeHint().width(), 40), fontMetrics().height()}; }

void UserLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A default-constructed QColor is invalid, so until setColor is called the palette's window text
  // color is used.
  painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
  const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
  painter.drawText(rect(), int(Qt::AlignVCenter | Qt::AlignLeading) | Qt::TextSingleLine, shown);
}

void UserLineLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace velmora
