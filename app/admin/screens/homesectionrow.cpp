/*
 * Builds one row of the section list and switches its grid between a wide and a narrow layout as
 * the width crosses kNarrowWidth. setRow fills in the texts, states and index, and the switch and
 * icon buttons forward their clicks as the row's signals. An event filter on the drag handle turns
 * left-button press, move and release into drag signals carrying global positions. arrange
 * recreates the title label and reseats every grid item; the constructor calls it once, before any
 * width is known.
 */
#include "homesectionrow.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "elidinglabel.h"
#include "homesectionswitch.h"
#include "materialicons.h"
#include "plaintooltip.h"
#include "studiotheme.h"

namespace velmora {

namespace {

// Each action is a 20-pixel glyph in the surface-variant colour, and its tooltip is also its
// accessible name.
QToolButton* makeAction(QWidget* parent, const QString& glyph, const QString& tip, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(materialIcon(glyph, QColor::fromRgba(kStudioColorScheme.onSurfaceVariant), 20));
  button->setIconSize(QSize(20, 20));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

HomeSectionRow::HomeSectionRow(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("homeSectionRow"));
  // Lets the style sheet's background and rounded border paint on this QFrame subclass.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QFrame#homeSectionRow { background: rgb(11, 18, 32); border: 1px solid rgb(38, 50, 71);"
                               " border-radius: 14px; }"
                               "QFrame#homeSectionRow QLabel { background: transparent; }"));
  // Maximum vertically: the row never grows taller than its size hint inside the list.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  m_handle = new QLabel(this);
  m_handle->setObjectName(QStringLiteral("dragHandle"));
  m_handle->setFont(materialIconFont(22));
  m_handle->setText(materialIconText(QStringLiteral("drag_indicator")));
  m_handle->setStyleSheet(QStringLiteral("color: rgb(170, 180, 200);"));
  m_handle->setCursor(Qt::OpenHandCursor);
  m_handle->setToolTip(QStringLiteral("Drag to reorder"));
  // The row handles the handle's mouse events itself; see eventFilter.
  m_handle->installEventFilter(this);

  m_textColumn = new QWidget(this);
  auto* text = new QVBoxLayout(m_textColumn);
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(2);
  // No title label is created here; arrange inserts it above this order label at position 0.
  m_order = new QLabel(m_textColumn);
  m_order->setObjectName(QStringLiteral("sectionOrder"));
  m_order->setStyleSheet(QStringLiteral("color: rgb(170, 180, 200);"));
  m_order->setFont(studioFont(13));
  text->addWidget(m_order);

  m_switch = new HomeSectionSwitch(this);
  m_switch->setObjectName(QStringLiteral("sectionVisible"));
  m_switch->setToolTip(QStringLiteral("Show in the user app"));
  // Only user toggles reach the signal, since setRow sets the state silently.
  connect(m_switch, &HomeSectionSwitch::toggled, this, &HomeSectionRow::visibilityToggled);

  m_actions = new QWidget(this);
  auto* actions = new QHBoxLayout(m_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  m_up = makeAction(m_actions, QStringLiteral("arrow_upward"), QStringLiteral("Move up"), QStringLiteral("moveUp"));
  m_down = makeAction(m_actions, QStringLiteral("arrow_downward"), QStringLiteral("Move down"),
                      QStringLiteral("moveDown"));
  m_rename = makeAction(m_actions, QStringLiteral("edit"), QStringLiteral("Rename"), QStringLiteral("rename"));
  m_delete =
      makeAction(m_actions, QStringLiteral("delete_outline"), QStringLiteral("Delete"), QStringLiteral("delete"));
  for (QToolButton* b : {m_up, m_down, m_rename, m_delete}) actions->addWidget(b);
  connect(m_up, &QToolButton::clicked, this, &HomeSectionRow::moveUpClicked);
  connect(m_down, &QToolButton::clicked, this, &HomeSectionRow::moveDownClicked);
  connect(m_rename, &QToolButton::clicked, this, &HomeSectionRow::renameClicked);
  connect(m_delete, &QToolButton::clicked, this, &HomeSectionRow::deleteClicked);

  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(10, 8, 10, 8);
  m_grid->setHorizontalSpacing(10);
  m_grid->setVerticalSpacing(4);
  // Places everything in the wide layout. m_arranged is still false, so the early return in
  // arrange does not fire even though narrow equals m_narrow.
  arrange(false);
}

void HomeSectionRow::setRow(int index, const QString& title, const QString& orderText, bool visible, bool canMoveUp,
                            bool canMoveDown, bool canDelete) {
  // m_titleText is kept because arrange recreates the title label from it.
  m_index = index;
  m_titleText = title;
  m_title->setText(title);
  m_title->setToolTip(plainToolTip(title));
  m_order->setText(orderText);
  m_switch->setCheckedSilently(visible);
  m_switch->setAccessibleName(QStringLiteral("Show %1").arg(title));
  m_up->setEnabled(canMoveUp);
  m_down->setEnabled(canMoveDown);
  m_delete->setEnabled(canDelete);
}

QWidget* HomeSectionRow::dragHandle() const { return m_handle; }

void HomeSectionRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The layout changes only when the width crosses 390, for example from 400 to 380, not on every
  // resize.
  const bool narrow = width() < kNarrowWidth;
  if (narrow != m_narrow) arrange(narrow);
}

void HomeSectionRow::arrange(bool narrow) {
  if (m_arranged && narrow == m_narrow) return;
  m_narrow = narrow;
  m_arranged = true;
  // The title is made anew: one line with an ellipsis when wide, two when narrow.
  auto* textLayout = static_cast<QVBoxLayout*>(m_textColumn->layout());
  // The old label is taken out of the layout before it is deleted; on the first call there is
  // none.
  if (m_title) {
    textLayout->removeWidget(m_title);
    delete m_title;
  }
  // The new label gets the current title, capped at two lines when narrow and one line when wide.
  m_title = new ElidingLabel(m_titleText, narrow ? 2 : 1, m_textColumn);
  m_title->setObjectName(QStringLiteral("sectionTitle"));
  m_title->setFont(studioFont(15, QFont::Bold));
  m_title->setToolTip(plainToolTip(m_titleText));
  // Room for both lines when narrow, so a long title never runs into the order.
  if (narrow) m_title->setMinimumHeight(QFontMetrics(m_title->font()).lineSpacing() * 2);
  textLayout->insertWidget(0, m_title);

  // All four pieces are removed and added again because their spans differ between the layouts:
  // when narrow, the handle spans two rows and the actions take the second row under the text and
  // switch.
  for (QWidget* w : {static_cast<QWidget*>(m_handle), m_textColumn, static_cast<QWidget*>(m_switch), m_actions})
    m_grid->removeWidget(w);
  m_grid->addWidget(m_handle, 0, 0, narrow ? 2 : 1, 1, Qt::AlignVCenter);
  m_grid->addWidget(m_textColumn, 0, 1);
  m_grid->addWidget(m_switch, 0, 2, Qt::AlignVCenter);
  if (narrow) {
    m_grid->addWidget(m_actions, 1, 1, 1, 2, Qt::AlignRight);
  } else {
    m_grid->addWidget(m_actions, 0, 3, Qt::AlignVCenter);
  }
  // The text column takes all spare width, which pushes the switch and actions to the end.
  m_grid->setColumnStretch(1, 1);
}

bool HomeSectionRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_handle) {
    // Only left-button events are consumed; all others go on to QFrame.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        m_handle->setCursor(Qt::ClosedHandCursor);
        Q_EMIT dragPressed(mouse->globalPosition().toPoint());
        return true;
      }
    } else if (event->type() == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Uses buttons() because button() is NoButton for move events; a move without the left
      // button held is not a drag.
      if (mouse->buttons() & Qt::LeftButton) {
        Q_EMIT dragMoved(mouse->globalPosition().toPoint());
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // Restores the open hand that the press replaced.
        m_handle->setCursor(Qt::OpenHandCursor);
        Q_EMIT dragReleased(mouse->globalPosition().toPoint());
        return true;
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace velmora
