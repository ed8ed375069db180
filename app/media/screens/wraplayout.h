#pragma once
// A layout that places its items in rows from the start and wraps to a new
// row when the next item does not fit the width (the genre chips, the
// episode controls, the library's totals tiles).

#include <QtCore/QList>
#include <QtWidgets/QLayout>

namespace velmora {

class WrapLayout final : public QLayout {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WrapLayout)

public:
  // What the layout reports as its preferred size: the smallest size that
  // holds any one item, or every item side by side on a single line.
  enum class Preferred { Compact, OneLine };

  explicit WrapLayout(QWidget* parent = nullptr, int spacing = 8, Preferred preferred = Preferred::Compact);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

private:
  // Lays the items out in `rect` (moving them when `apply`); answers the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> m_items;
  int m_gap;
  Preferred m_preferred;
};

}  // namespace velmora
