/*
 * Fixed-height scrollable list of home-section rows that can be reordered with buttons or by drag.
 * setSections feeds apply, which reconciles rows by section id through a KeyedWidgetList and
 * rebuilds m_order; a list that arrives during a drag is parked in m_pending and applied when the
 * drag ends. Row signals become list signals carrying the row's current index. A drag runs
 * beginDrag, moveDrag and endDrag; dropPlaceAt counts row centres above the pointer and
 * placeIndicator draws a bar in that gap. The list only emits requests and changes no section data
 * itself.
 */
#include "sectionorderlist.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "homesectionrow.h"
#include "homesectionrules.h"

namespace velmora {

namespace {
constexpr int kRowGap = 8;
constexpr int kAutoScrollMargin = 28;
constexpr int kAutoScrollStep = 16;
}  // namespace

SectionOrderList::SectionOrderList(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_column(new QVBoxLayout(m_content)), m_list(m_column) {
  setObjectName(QStringLiteral("sectionOrderList"));
  setFixedHeight(kListHeight);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_content->setObjectName(QStringLiteral("sectionOrderRows"));
  m_column->setContentsMargins(0, 0, 4, 0);
  m_column->setSpacing(kRowGap);
  // The trailing stretch keeps the rows packed at the top of the column.
  m_column->addStretch(1);
  setWidget(m_content);

  // A child of the content but not in the layout, so it floats over the rows where placeIndicator
  // puts it.
  m_indicator = new QFrame(m_content);
  m_indicator->setObjectName(QStringLiteral("dropIndicator"));
  m_indicator->setStyleSheet(QStringLiteral("background: rgb(78, 230, 168); border-radius: 1px;"));
  m_indicator->setFixedHeight(3);
  m_indicator->hide();
}

QList<HomeSectionRow*> SectionOrderList::rows() const { return m_order; }

void SectionOrderList::setSections(const QList<HomeSection>& sections) {
  if (isDragging()) {
    // Only the latest list that arrives during a drag is kept; an earlier pending one is replaced.
    m_pending = sections;
    return;
  }
  apply(sections);
}

HomeSectionRow* SectionOrderList::makeRow(const QString& id) {
  auto* row = new HomeSectionRow(m_content);
  row->setProperty("sectionId", id);
  // Each lambda reads row->index() when it fires instead of capturing a position, so the signals
  // stay right after rows are reordered without reconnecting.
  connect(row, &HomeSectionRow::visibilityToggled, this, [this, row](bool v) { Q_EMIT visibilityToggled(row->index(), v); });
  connect(row, &HomeSectionRow::moveUpClicked, this, [this, row] { Q_EMIT moveRequested(row->index(), -1); });
  connect(row, &HomeSectionRow::moveDownClicked, this, [this, row] { Q_EMIT moveRequested(row->index(), +1); });
  connect(row, &HomeSectionRow::renameClicked, this, [this, row] { Q_EMIT renameRequested(row->index()); });
  connect(row, &HomeSectionRow::deleteClicked, this, [this, row] { Q_EMIT deleteRequested(row->index()); });
  connect(row, &HomeSectionRow::dragPressed, this, [this, row](QPoint) { beginDrag(row); });
  connect(row, &HomeSectionRow::dragMoved, this, [this](QPoint p) { moveDrag(p); });
  connect(row, &HomeSectionRow::dragReleased, this, [this](QPoint p) { endDrag(p); });
  return row;
}

void SectionOrderList::apply(const QList<HomeSection>& sections) {
  m_sections = sections;
  // The two flags passed as i > 0 and i < count - 1 are false on the first and last row; with
  // three sections, row 0 gets (false, true) and row 2 gets (true, false).
  const int count = int(sections.size());
  QStringList ids;
  for (const HomeSection& section : sections) ids.append(section.id);
  const auto fill = [&](HomeSectionRow* row, qsizetype i) {
    const HomeSection& section = sections.at(i);
    row->setRow(int(i), section.title, QStringLiteral("Order %1").arg(section.order), section.visible, i > 0,
                i < count - 1, section.kind == u"genre");
  };
  // Rows of the ids that stay are kept where their order allows; the
  // stretch stays last.
  m_list.reconcile(
      ids,
      [&](qsizetype i) -> QWidget* {
        HomeSectionRow* row = makeRow(ids.at(i));
        fill(row, i);
        return row;
      },
      [&](QWidget* row, qsizetype i) { fill(static_cast<HomeSectionRow*>(row), i); });
  // m_order follows the rows as shown and is what indices and hit tests use.
  m_order.clear();
  for (QWidget* row : m_list.rows()) m_order.append(static_cast<HomeSectionRow*>(row));
  // Rows take their new places now, so that a drag started at once measures
  // the list as it is shown.
  m_column->activate();
}

// Counts rows whose vertical centre lies above contentY; with centres at 20, 70 and 120, y = 90
// gives place 2, the gap between the second and third rows.
int SectionOrderList::dropPlaceAt(int contentY) const {
  int place = 0;
  for (const HomeSectionRow* row : m_order) {
    if (row->geometry().center().y() < contentY) ++place;
  }
  return place;
}

void SectionOrderList::beginDrag(HomeSectionRow* row) {
  // A row not in m_order gives -1 and no drag starts.
  m_dragIndex = int(m_order.indexOf(row));
  if (m_dragIndex < 0) return;
  m_dropPlace = -1;
  // The row owns the effect, and setting nullptr at the drop deletes it.
  auto* effect = new QGraphicsOpacityEffect(row);
  effect->setOpacity(0.55);
  row->setGraphicsEffect(effect);
}

void SectionOrderList::moveDrag(const QPoint& globalPos) {
  if (!isDragging()) return;
  const QPoint inViewport = viewport()->mapFromGlobal(globalPos);
  QScrollBar* bar = verticalScrollBar();
  // Within 28 px of the viewport's top or bottom edge, each move event scrolls 16 px; the scroll
  // bar clamps to its range.
  if (inViewport.y() < kAutoScrollMargin) bar->setValue(bar->value() - kAutoScrollStep);
  else if (inViewport.y() > viewport()->height() - kAutoScrollMargin) bar->setValue(bar->value() + kAutoScrollStep);
  // Content coordinates are taken after scrolling, so the place counts the new offset.
  placeIndicator(dropPlaceAt(m_content->mapFromGlobal(globalPos).y()));
}

void SectionOrderList::placeIndicator(int place) {
  m_dropPlace = place;
  // The place is stored even when there are no rows to draw against.
  if (m_order.isEmpty()) return;
  int y = 0;
  if (place <= 0) {
    // With kRowGap 8 the bar sits 4 px above the first row, or 4 px below the last row for the end
    // place.
    y = m_order.first()->geometry().top() - kRowGap / 2;
  } else if (place >= m_order.size()) {
    y = m_order.last()->geometry().bottom() + kRowGap / 2;
  } else {
    y = (m_order.at(place - 1)->geometry().bottom() + m_order.at(place)->geometry().top()) / 2;
  }
  // Three pixels high and centred on y, narrowed by the 4 px right margin of the column.
  m_indicator->setGeometry(0, qMax(0, y - 1), m_content->width() - 4, 3);
  m_indicator->show();
  m_indicator->raise();
}

void SectionOrderList::endDrag(const QPoint& globalPos) {
  if (!isDragging()) return;
  const int oldIndex = m_dragIndex;
  const int place = dropPlaceAt(m_content->mapFromGlobal(globalPos).y());
  if (oldIndex < m_order.size()) m_order.at(oldIndex)->setGraphicsEffect(nullptr);
  m_dragIndex = -1;
  m_dropPlace = -1;
  m_indicator->hide();
  // A list that arrived during the drag is shown first; the move itself is
  // told against the rows as stored when it is written.
  const QList<HomeSection> shown = m_sections;
  if (m_pending) {
    const QList<HomeSection> pending = *m_pending;
    m_pending.reset();
    apply(pending);
  }
  // Dropping a row where it was (just above or below itself) moves nothing.
  if (place == oldIndex || place == oldIndex + 1) return;
  // place is a gap index from 0 to the row count; moving row 0 of four to below row 2 gives place
  // 3. Dropping row 2 at place 2 or 3 leaves it where it was.
  Q_EMIT dropRequested(shown, oldIndex, place);
}

}  // namespace velmora
