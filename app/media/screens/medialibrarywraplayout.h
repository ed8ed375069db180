#pragma once
// A row of widgets at their preferred width that continues on a new line when
// the next one does not fit (the library's totals tiles on narrow panels).

#include <QtCore/QList>
#include <QtWidgets/QLayout>

namespace velmora {

class MediaLibraryWrapLayout final : public QLayout {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MediaLibraryWrapLayout)

public:
  explicit MediaLibraryWrapLayout(QWidget* parent = nullptr, int spacing = 10);
  ~MediaLibraryWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

private:
  // Lays the items out in `rect` (moving them when `apply`); answers the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> m_items;
  int m_gap;
};

}  // namespace velmora
