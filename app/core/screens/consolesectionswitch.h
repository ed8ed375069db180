#pragma once
// The body of one section page, built from the console state by the builder
// that the section's area registered (sectionbodies.h). Media and ongoing get
// the media editor and the media library, side by side (5 : 4) when wide,
// else one below the other.
//
// A section that moderators may not open shows an access card instead of its
// body when the page's session is a moderator's (a page left open while the
// role changed).

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "adminsection.h"
#include "sectionbodies.h"

namespace velmora {

class StudioConsoleState;

class ConsoleSectionSwitch final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ConsoleSectionSwitch)

public:
  static constexpr int kMediaGap = 20;
  static constexpr const char* kAdministratorOnlyText = "This section needs an administrator account.";

  // `context` becomes the parent; the session is looked up from it.
  ConsoleSectionSwitch(StudioConsoleState& consoleState, QWidget* context, AdminSection section, bool wide,
                       RefreshAction refresh);

  AdminSection section() const { return m_section; }
  bool wide() const { return m_wide; }
  // False when the access card stands in for the body.
  bool showsBody() const { return m_showsBody; }
  const SectionBodyContext& bodyContext() const { return m_context; }
  // Hands the bodies the new counter value (see SectionBody); nothing is rebuilt.
  void refresh(int refreshCounter);

private:
  QWidget* buildPart(SectionBodyKind kind);

  AdminSection m_section;
  bool m_wide;
  bool m_showsBody = true;
  SectionBodyContext m_context;
  QList<QPointer<QWidget>> m_parts;
};

}  // namespace velmora
