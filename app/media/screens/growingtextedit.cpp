/*
 * A plain text edit that sets its own fixed height from the number of laid-out lines. It refits
 * whenever the text changes, and whenever a resize changes how the text wraps.
 */
#include "growingtextedit.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>

namespace velmora {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines) {
  setTabChangesFocus(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fitHeight);
  fitHeight();
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fitHeight();
}

void GrowingTextEdit::fitHeight() {
  int lines = 0;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    // Counts wrapped lines per paragraph; a block with no layout lines yet counts as one.
    lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
  }
  lines = qBound(m_minLines, lines, m_maxLines);
  // For example, with min 1, max 3 and four lines, the count is bounded to 3 and the vertical
  // scroll bar may appear.
  setVerticalScrollBarPolicy(lines >= m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // The height is only reset when the line count changes, or while the widget has no height yet.
  if (lines == m_shownLines && height() > 0) return;
  m_shownLines = lines;
  const QMargins margins = contentsMargins();
  const int frame = 2 * int(document()->documentMargin()) + margins.top() + margins.bottom();
  setFixedHeight(fontMetrics().lineSpacing() * lines + frame + 18);
}

}  // namespace velmora
