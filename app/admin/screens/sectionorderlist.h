#pragma once
// The home-section list: one HomeSectionRow per section, keyed by the
// section's id, in a box of fixed height 360 that scrolls inside. A row is
// dragged by its handle; dropping it reports the move as (old place, new
// place counted before the row is taken out).

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include "homesection.h"
#include "keyedwidgetlist.h"

class QFrame;
class QVBoxLayout;

namespace velmora {

class HomeSectionRow;

class SectionOrderList final : public QScrollArea {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionOrderList)

public:
  static constexpr int kListHeight = 360;

  explicit SectionOrderList(QWidget* parent = nullptr);

  // Shows `sections` in order, reusing the row of every id that stays. While
  // a drag runs the new list waits until the drop.
  void setSections(const QList<HomeSection>& sections);
  const QList<HomeSection>& sections() const { return m_sections; }
  // The rows of the last snapshot: during a drag the list waiting for the
  // drop, else the rows shown.
  const QList<HomeSection>& latestSections() const { return m_pending ? *m_pending : m_sections; }
  // The rows in their order on screen.
  QList<HomeSectionRow*> rows() const;
  bool isDragging() const { return m_dragIndex >= 0; }
  // The place a drop at height `contentY` of the rows' widget takes.
  int dropPlaceAt(int contentY) const;

Q_SIGNALS:
  void visibilityToggled(int index, bool visible);
  void moveRequested(int index, int step);
  void renameRequested(int index);
  void deleteRequested(int index);
  // A row dragged from `oldIndex` of `shown` (the rows on screen during the
  // drag) and dropped at `place` of it, counted before the row is taken out.
  void dropRequested(const QList<HomeSection>& shown, int oldIndex, int place);

private:
  void apply(const QList<HomeSection>& sections);
  HomeSectionRow* makeRow(const QString& id);
  void beginDrag(HomeSectionRow* row);
  void moveDrag(const QPoint& globalPos);
  void endDrag(const QPoint& globalPos);
  void placeIndicator(int place);

  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;  // before m_list, which places the rows in it
  KeyedWidgetList m_list;
  QFrame* m_indicator = nullptr;
  QList<HomeSection> m_sections;
  std::optional<QList<HomeSection>> m_pending;
  QList<HomeSectionRow*> m_order;
  int m_dragIndex = -1;
  int m_dropPlace = -1;
};

}  // namespace velmora
