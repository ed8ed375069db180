/*
 * Stacks a fixed 64 px app bar, a scroll area holding the section header and body, and a message
 * bar strip that stays below the scroll area. The back button and the platform Back key both emit
 * closeRequested. takeOpeningFocus parks the focus on the page and installs an application-wide
 * event filter. Each burst of Show events from the body's descendants then queues one focusBody
 * call. That call moves the focus to the body's first on-screen control, or gives up if the
 * operator has moved it. endOpeningFocus removes the filter in every case.
 */
#include "sectionpage.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "colorscheme.h"
#include "focusorder.h"
#include "materialicons.h"
#include "messagebarhost.h"
#include "sectionheader.h"
#include "studiotheme.h"

namespace velmora {

SectionPage::SectionPage(AdminSection section, QWidget* body, QWidget* parent)
    : QWidget(parent), m_section(section), m_body(body) {
  setObjectName(QStringLiteral("sectionPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* appBar = new QFrame(this);
  appBar->setObjectName(QStringLiteral("sectionAppBar"));
  appBar->setStyleSheet(QStringLiteral("QFrame#sectionAppBar { background: %1; }")
                            .arg(QColor::fromRgba(studio_colors::screenBackground).name()));
  appBar->setFixedHeight(64);
  auto* bar = new QHBoxLayout(appBar);
  bar->setContentsMargins(8, 8, 16, 8);
  bar->setSpacing(8);
  m_back = new QToolButton(appBar);
  m_back->setObjectName(QStringLiteral("sectionBack"));
  m_back->setToolTip(QStringLiteral("Back"));
  m_back->setAccessibleName(QStringLiteral("Back"));
  m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), QColor::fromRgba(kStudioColorScheme.onSurface), 24,
                               layoutDirection() == Qt::RightToLeft));
  m_back->setIconSize(QSize(24, 24));
  m_back->setCursor(Qt::PointingHandCursor);
  connect(m_back, &QToolButton::clicked, this, &SectionPage::closeRequested);
  bar->addWidget(m_back);
  auto* title = new QLabel(adminSectionInfo(section).title, appBar);
  title->setObjectName(QStringLiteral("sectionAppBarTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(studioFont(22));
  bar->addWidget(title, 1);
  column->addWidget(appBar);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sectionScroll"));
  // A resizable scroll widget follows the viewport's width, and with no horizontal bar the body
  // wraps to that width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("sectionContent"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  list->setSpacing(0);
  list->addWidget(new SectionHeader(section, content));
  list->addSpacing(kHeaderGap);
  if (m_body) {
    // Reparented into the scrolled content, so the page's child tree owns and deletes it.
    m_body->setParent(content);
    list->addWidget(m_body);
  }
  // The stretch keeps the header and body at the top when they are shorter than the viewport.
  list->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  // Created as a direct child of the page, where MessageBarHost::of looks for it from any widget
  // in the body.
  m_messages = new MessageBarHost(this);
  column->addWidget(m_messages);

  // The platform's back keys (Alt+Left) close the page like the back control.
  auto* back = new QShortcut(QKeySequence(QKeySequence::Back), this);
  // The shortcut fires only while the focus is inside this page.
  back->setContext(Qt::WidgetWithChildrenShortcut);
  connect(back, &QShortcut::activated, this, &SectionPage::closeRequested);
}

void SectionPage::takeOpeningFocus() {
  // Ends any earlier wait first, so a repeated call never installs the filter twice.
  endOpeningFocus();
  // Parking the focus on the page itself is what focusBody later checks to tell whether the
  // operator has moved it.
  setFocus(Qt::OtherFocusReason);
  m_openingFocus = true;
  // Parts of the body appear as its checks and reads end: each one shown
  // is a chance for the first control.
  QCoreApplication::instance()->installEventFilter(this);
  // The body may already have a control on screen; then no Show event is needed.
  focusBody();
}

bool SectionPage::eventFilter(QObject* watched, QEvent* event) {
  // m_focusQueued lets the first Show of a burst queue one call and ignores the rest until it
  // runs.
  if (m_openingFocus && !m_focusQueued && event->type() == QEvent::Show && watched->isWidgetType() && m_body &&
      m_body->isAncestorOf(static_cast<QWidget*>(watched))) {
    // Once the widgets shown together are all shown.
    m_focusQueued = true;
    // Queued so it runs after the widgets shown together are all visible and focusOrderOnScreen
    // can see them.
    QMetaObject::invokeMethod(this, [this] {
      m_focusQueued = false;
      focusBody();
    }, Qt::QueuedConnection);
  }
  // The event is passed on, never consumed.
  return QWidget::eventFilter(watched, event);
}

void SectionPage::focusBody() {
  if (!m_openingFocus) return;
  // The operator has put the focus somewhere: it stays there.
  if (window()->focusWidget() != this) return endOpeningFocus();
  const QList<QWidget*> controls = focusOrderOnScreen(m_body);
  // No control yet: the filter stays installed and the next Show from the body tries again.
  if (controls.isEmpty()) return;
  // The wait ends before setFocus, so focus events from the new control cannot trigger another
  // attempt.
  endOpeningFocus();
  controls.first()->setFocus(Qt::OtherFocusReason);
}

void SectionPage::endOpeningFocus() {
  if (!m_openingFocus) return;
  m_openingFocus = false;
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace velmora
