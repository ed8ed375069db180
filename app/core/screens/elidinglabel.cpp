/*
 * Lays out the label's text with QTextLayout at a given width, capped at the maximum number of
 * lines. The same layOut call feeds heightForWidth, sizeHint, isElided and paintEvent, so
 * measuring and drawing always agree. Nothing is cached: each call lays the text out again, and
 * the setters only ask for new geometry or a repaint.
 */
#include "elidinglabel.h"

#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

namespace velmora {

ElidingLabel::ElidingLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_maxLines(qMax(1, maxLines)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(m_text);
}

void ElidingLabel::setText(const QString& text) {
  // The same text returns early, which skips a relayout and a repaint.
  if (text == m_text) return;
  m_text = text;
  setAccessibleName(m_text);
  updateGeometry();
  update();
}

void ElidingLabel::setColor(const QColor& color) {
  m_color = color;
  update();
}

ElidingLabel::Lines ElidingLabel::layOut(int width) const {
  Lines result;
  if (m_text.isEmpty() || width <= 0) return result;
  const QFontMetricsF metrics(font());
  QTextLayout layout(m_text, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // For example, with maxLines 2 the first line is appended as laid out, and the second line
    // takes all the remaining text, elided to one line width.
    if (result.texts.size() == m_maxLines - 1) {
      // The last line allowed takes the rest of the text, elided.
      const QString rest = m_text.mid(line.textStart());
      // simplified() folds line breaks and runs of whitespace into single spaces, so the rest can
      // be drawn as one line.
      const QString elided = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
      // The comparison is against the simplified rest, so folding whitespace alone does not count
      // as eliding.
      result.elided = elided != rest.simplified();
      result.texts.append(elided);
      break;
    }
    result.texts.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return result;
}

bool ElidingLabel::isElided() const { return layOut(width()).elided; }

int ElidingLabel::heightForWidth(int width) const {
  // An empty text or a zero width still reserves one line, which matches minimumSizeHint.
  const int lines = qMax(1, int(layOut(width).texts.size()));
  return int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines));
}

QSize ElidingLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  const int natural = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
  // The hint is the one-line text width plus one pixel, capped at 420. For example, a 600-pixel
  // text gets a width of 420 and the height of its wrapped lines at that width.
  const int width = qMin(natural, 420);
  return {width, heightForWidth(width)};
}

QSize ElidingLabel::minimumSizeHint() const {
  return {0, int(std::ceil(QFontMetricsF(font()).lineSpacing()))};
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  // An invalid (unset) colour falls back to the palette's window text colour.
  painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
  const QFontMetricsF metrics(font());
  const Lines lines = layOut(width());
  qreal y = 0;
  const int flags = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                    Qt::TextSingleLine;
  for (const QString& line : lines.texts) {
    painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), flags, line);
    y += metrics.lineSpacing();
  }
}

void ElidingLabel::changeEvent(QEvent* event) {
  // A font or direction change alters the layout, so new geometry is requested, and the base
  // handler still runs afterwards.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace velmora
