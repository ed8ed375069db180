#pragma once
// One line of plain text cut with an ellipsis when it does not fit. Unlike a
// wrapping label it has no height-for-width, so a list of many cards lays
// out without measuring every text at every width.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace velmora {

class UserLineLabel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UserLineLabel)

public:
  explicit UserLineLabel(QWidget* parent = nullptr);

  QString text() const { return m_text; }
  void setText(const QString& text);
  void setColor(const QColor& color);
  // Whether the text, at the current width, needed the ellipsis.
  bool isElided() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  QString m_text;
  QColor m_color;
};

}  // namespace velmora
