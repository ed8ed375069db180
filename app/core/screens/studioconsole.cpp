/*
 * Builds the console as a stack: index 0 is the scrollable frame with the top bar and either the
 * cloud-not-ready notices or a SessionGate that builds the section navigator, and each opened
 * section is pushed above it as a SectionPage holding its own SessionGate around a
 * SectionBodyHost. Closing a page marks its record closed, removes it and, once back on the frame,
 * returns the focus to the opening tile. Builders handed to gates hold QPointers to the console or
 * its state, so a builder run after either is gone returns null.
 */
#include "studioconsole.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "cloudnotreadycard.h"
#include "cloudsetupnotice.h"
#include "messagebarhost.h"
#include "sectionbodyhost.h"
#include "sectionnavigator.h"
#include "sectionpage.h"
#include "sectionpagerecord.h"
#include "sectiontile.h"
#include "sessiongate.h"
#include "staffsessionscope.h"
#include "studioconsolestate.h"
#include "studiotopbar.h"

namespace velmora {

StudioConsole::StudioConsole(bool cloudReady, QWidget* parent)
    : QWidget(parent), m_cloudReady(cloudReady), m_state(std::make_unique<StudioConsoleState>(cloudReady)) {
  setObjectName(QStringLiteral("studioConsole"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  m_pages->setObjectName(QStringLiteral("consolePages"));
  layout->addWidget(m_pages);
  m_frame = buildFrame();
  m_pages->addWidget(m_frame);
}

StudioConsole::~StudioConsole() {
  // Work that finishes later sees an unmounted console.
  m_state->setMounted(false);
}

QWidget* StudioConsole::buildFrame() {
  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("consoleFrame"));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);

  m_frameScroll = new QScrollArea(frame);
  m_frameScroll->setObjectName(QStringLiteral("consoleScroll"));
  m_frameScroll->setWidgetResizable(true);
  m_frameScroll->setFrameShape(QFrame::NoFrame);
  m_frameScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(m_frameScroll);
  content->setObjectName(QStringLiteral("consoleContent"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  list->setSpacing(0);

  m_topBar = new StudioTopBar(m_cloudReady, content);
  list->addWidget(m_topBar);
  list->addSpacing(kTopBarGap);
  if (!m_cloudReady) {
    list->addWidget(new CloudNotReadyCard(content));
    list->addSpacing(kNoticeGap);
    list->addWidget(new CloudSetupNotice(content));
  } else {
    // The gate may call this builder on every admit, long after construction; the QPointer keeps a
    // destroyed console from being used.
    QPointer<StudioConsole> self(this);
    list->addWidget(new SessionGate(
        [self](QWidget* context) -> QWidget* {
          if (!self) return nullptr;
          // Built with the width class known now; later changes reach it through setWide() in
          // resizeEvent.
          auto* navigator = new SectionNavigator(
              self->m_wide,
              [self](AdminSection section) {
                if (self) self->openSection(section);
              },
              context);
          // Each build replaces m_navigator, so it always points at the navigator built last.
          self->m_navigator = navigator;
          return navigator;
        },
        content));
  }
  list->addStretch(1);
  m_frameScroll->setWidget(content);
  frameLayout->addWidget(m_frameScroll);
  frameLayout->addWidget(new MessageBarHost(frame));
  return frame;
}

std::shared_ptr<SectionPageRecord> StudioConsole::openSection(AdminSection section) {
  // The role comes from the scope above the navigator; with no navigator or no scope it stays
  // empty, and mayOpenSection decides on that.
  std::optional<AdminStaffRole> role;
  if (m_navigator) {
    if (const StaffSessionScope* scope = findStaffSession(m_navigator)) role = scope->role();
  }
  if (!mayOpenSection(role, section)) return nullptr;

  auto record = std::make_shared<SectionPageRecord>(m_state.get());
  const RefreshAction refresh = SectionPageRecord::bind(record);
  QPointer<StudioConsoleState> state(m_state.get());
  auto* gate = new SessionGate([state, section, refresh](QWidget* context) -> QWidget* {
    if (!state) return nullptr;
    return new SectionBodyHost(state, section, refresh, context);
  });
  // A page refresh is a rebuild of the screen that holds the page's gate: the
  // gate makes its lookups again (a role changed on the back-end shows at
  // once), keeping the body and its state while they run.
  connect(&m_state->sectionRefreshCounter, &CounterValue::valueChanged, gate, &SessionGate::rebuild);
  auto* page = new SectionPage(section, gate, m_pages);
  // The record is captured so that closePage() can mark it closed whichever way the close is
  // asked.
  connect(page, &SectionPage::closeRequested, this, [this, page, record] { closePage(page, record); });
  m_pages->addWidget(page);
  m_pages->setCurrentWidget(page);
  page->takeOpeningFocus();
  return record;
}

void StudioConsole::closeSection() {
  if (SectionPage* page = currentPage()) Q_EMIT page->closeRequested();
}

void StudioConsole::closePage(SectionPage* page, const std::shared_ptr<SectionPageRecord>& record) {
  record->markClosed();
  const AdminSection section = page->section();
  m_pages->removeWidget(page);
  page->hide();
  page->deleteLater();
  // Shows the page below, or the frame at index 0 once no page is left.
  if (m_pages->count() > 0) m_pages->setCurrentIndex(m_pages->count() - 1);
  // The focus goes back to the tile that opened the page.
  if (m_navigator && currentPage() == nullptr) {
    for (SectionTile* tile : m_navigator->tiles()) {
      // Every matching tile with a visible button takes the focus in turn, so with duplicates the
      // last one keeps it.
      if (tile->section() == section && tile->moreButton()->isVisible()) tile->moreButton()->setFocus(Qt::OtherFocusReason);
    }
  }
}

SectionNavigator* StudioConsole::navigator() const { return m_navigator; }

SectionPage* StudioConsole::currentPage() const { return qobject_cast<SectionPage*>(m_pages->currentWidget()); }

void StudioConsole::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The frame fills the console; its size is known once the stack is laid out.
  m_wide = width() >= kWideMinWidth;
  if (m_navigator) m_navigator->setWide(m_wide);
}

}  // namespace velmora
