/*
 * Builds the section's ConsoleSectionSwitch lazily on the host's first show, once its width is
 * known. Later width changes across kWideMinWidth flip the switch with setWide instead of
 * rebuilding it. Each raise of sectionRefreshCounter goes to the switch through refreshBody.
 */
#include "sectionbodyhost.h"

#include <QtWidgets/QVBoxLayout>

#include "consolesectionswitch.h"
#include "layoutwidth.h"
#include "studioconsolestate.h"

namespace velmora {

SectionBodyHost::SectionBodyHost(StudioConsoleState* state, AdminSection section, RefreshAction refresh,
                                 QWidget* parent)
    : QWidget(parent), m_state(state), m_section(section), m_refresh(std::move(refresh)) {
  setObjectName(QStringLiteral("sectionBodyHost"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (m_state) connect(&m_state->sectionRefreshCounter, &CounterValue::valueChanged, this, &SectionBodyHost::refreshBody);
}

ConsoleSectionSwitch* SectionBodyHost::currentSwitch() const { return m_switch; }

void SectionBodyHost::build() {
  // A vanished state or an existing switch stops the build, so showing the page again keeps the
  // same body.
  if (!m_state || m_switch) return;
  m_wide = layoutWidth(this) >= kWideMinWidth;
  m_switch = new ConsoleSectionSwitch(*m_state, this, m_section, m_wide, m_refresh);
  layout()->addWidget(m_switch);
  m_switch->show();
  ++m_builds;
}

void SectionBodyHost::followWidth() {
  if (!m_switch) return;
  const bool wide = layoutWidth(this) >= kWideMinWidth;
  // Only a crossing of the threshold reaches the switch; resizes within one arrangement do
  // nothing.
  if (wide == m_wide) return;
  m_wide = wide;
  m_switch->setWide(wide);
}

void SectionBodyHost::refreshBody(int refreshCounter) {
  // Before the first build there is nothing to refresh: the build reads the counter.
  if (!m_switch) return;
  // The arrangement is brought up to date first, so the refreshed body lays out for the current
  // width.
  followWidth();
  m_switch->refresh(refreshCounter);
}

void SectionBodyHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first build waits until the host has its width.
  build();
}

void SectionBodyHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followWidth();
}

}  // namespace velmora
