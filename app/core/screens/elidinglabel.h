#pragma once
// A plain-text label that wraps to at most a given number of lines and ends
// the last one with an ellipsis when the text does not fit.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace velmora {

class ElidingLabel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ElidingLabel)

public:
  ElidingLabel(QString text, int maxLines, QWidget* parent = nullptr);

  QString text() const { return m_text; }
  void setText(const QString& text);
  int maxLines() const { return m_maxLines; }
  void setColor(const QColor& color);

  // Whether the text, at the current width, needed the ellipsis.
  bool isElided() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  struct Lines {
    QStringList texts;
    bool elided = false;
  };
  Lines layOut(int width) const;

  QString m_text;
  int m_maxLines;
  QColor m_color;
};

}  // namespace velmora
