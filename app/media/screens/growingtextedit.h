#pragma once
// A multi-line input that shows between `minLines` and `maxLines` lines,
// growing with its text and scrolling beyond the largest height.

#include <QtWidgets/QPlainTextEdit>

namespace velmora {

class GrowingTextEdit final : public QPlainTextEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GrowingTextEdit)

public:
  GrowingTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

  // The number of lines shown at the current width and text.
  int shownLines() const { return m_shownLines; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void fitHeight();

  int m_minLines;
  int m_maxLines;
  int m_shownLines = 0;
};

}  // namespace velmora
