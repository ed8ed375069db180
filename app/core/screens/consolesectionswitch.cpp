/*
 * Builds the body of one section page. The constructor fills a SectionBodyContext from the console
 * state and from the session found through the parent, then does one of three things: it shows an
 * access card, builds an editor and library pair in a box whose direction can change, or builds
 * the single body for the section's kind. Every part that is built is kept in m_parts. refresh
 * passes a new counter through the shared context to the parts that are SectionBody instances, and
 * setWide only rearranges the media box.
 */
#include "consolesectionswitch.h"

#include <QtWidgets/QBoxLayout>

#include "accessproblemcard.h"
#include "cloud/identity.h"
#include "staffsessionscope.h"
#include "studioconsolestate.h"

namespace velmora {

ConsoleSectionSwitch::ConsoleSectionSwitch(StudioConsoleState& consoleState, QWidget* context, AdminSection section,
                                           bool wide, RefreshAction refresh)
    : QWidget(context), m_section(section), m_wide(wide) {
  setObjectName(QStringLiteral("consoleSectionSwitch"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // This lookup runs only after the QWidget base has given this widget `context` as its parent.
  const StaffSessionScope* scope = findStaffSession(this);
  const bool isModerator = scope && scope->role() == AdminStaffRole::moderator;

  m_context.state = &consoleState;
  m_context.context = this;
  m_context.section = section;
  m_context.wide = wide;
  m_context.refresh = std::move(refresh);
  m_context.cloudReady = consoleState.cloudReady();
  m_context.isModerator = isModerator;
  // ownerUid stays empty for administrators and for a moderator scope that has no user.
  if (isModerator && scope->user()) m_context.ownerUid = scope->user()->uid();
  m_context.ongoingOnly = section == AdminSection::ongoing;
  // Bodies are built with the counter value the state holds now, and refresh replaces it later.
  m_context.refreshCounter = consoleState.sectionRefreshCounter.value();

  // When the access card is shown, m_parts stays empty, so refresh reaches no body.
  if (isModerator && !adminSectionInfo(section).moderatorAllowed) {
    m_showsBody = false;
    outer->addWidget(new AccessProblemCard(QString::fromUtf8(kAdministratorOnlyText), {}, this));
    return;
  }

  if (section == AdminSection::media || section == AdminSection::ongoing) {
    m_mediaArrangement = new QBoxLayout(QBoxLayout::TopToBottom);
    m_mediaArrangement->setSpacing(kMediaGap);
    m_editor = buildPart(SectionBodyKind::mediaEditor);
    m_library = buildPart(SectionBodyKind::mediaLibrary);
    m_mediaArrangement->addWidget(m_editor);
    m_mediaArrangement->addWidget(m_library);
    // This runs after both widgets are in the box, because setStretchFactor and setAlignment only
    // find widgets that have already been added.
    arrangeMedia();
    outer->addLayout(m_mediaArrangement);
    return;
  }
  outer->addWidget(buildPart(sectionBodyKindOf(section)));
}

QWidget* ConsoleSectionSwitch::buildPart(SectionBodyKind kind) {
  QWidget* part = nullptr;
  if (const SectionBodyBuilder builder = sectionBodyBuilder(kind)) part = builder(m_context);
  if (!part) part = new QWidget(this);  // the body of this section is not built yet
  // The part is reparented even when the builder gave it another parent or none, so this switch
  // owns every part.
  part->setParent(this);
  part->setProperty("sectionBodyKind", static_cast<int>(kind));
  m_parts.append(part);
  return part;
}

void ConsoleSectionSwitch::arrangeMedia() {
  if (!m_mediaArrangement) return;
  // Wide: one row aligned to the top, 5 : 4. Narrow: a column.
  m_mediaArrangement->setDirection(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  const Qt::Alignment alignment = m_wide ? Qt::AlignTop : Qt::Alignment();
  if (m_editor) {
    // For example, when wide, factors 5 and 4 give the editor 5/9 and the library 4/9 of the spare
    // width; in the narrow column, 0 removes the stretch.
    m_mediaArrangement->setStretchFactor(m_editor, m_wide ? 5 : 0);
    m_mediaArrangement->setAlignment(m_editor, alignment);
  }
  if (m_library) {
    m_mediaArrangement->setStretchFactor(m_library, m_wide ? 4 : 0);
    m_mediaArrangement->setAlignment(m_library, alignment);
  }
}

void ConsoleSectionSwitch::setWide(bool wide) {
  // An unchanged width returns early, and the parts are never rebuilt, only rearranged.
  if (wide == m_wide) return;
  m_wide = wide;
  m_context.wide = wide;
  arrangeMedia();
}

void ConsoleSectionSwitch::refresh(int refreshCounter) {
  m_context.refreshCounter = refreshCounter;
  // The QPointer skips parts that have been deleted, and parts that are not a SectionBody, such as
  // the empty placeholder, are passed over.
  for (const QPointer<QWidget>& part : std::as_const(m_parts)) {
    if (auto* body = dynamic_cast<SectionBody*>(part.data())) body->refreshSectionBody(m_context);
  }
}

}  // namespace velmora
