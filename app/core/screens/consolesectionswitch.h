#pragma once
// The body of one section page, built from the console state by the builder
// that the section's area registered (sectionbodies.h). Media and ongoing get
// the media editor and the media library, side by side (5 : 4) when wide,
// else one below the other. A width change only rearranges them (setWide):
// the bodies, and what they hold, stay for as long as the page is open.
//
// A section that moderators may not open shows an access card instead of its
// body when the page's session is a moderator's (a page left open while the
// role changed).

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "adminsection.h"
#include "sectionbodies.h"

class QBoxLayout;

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
  // Switches between the wide and the narrow arrangement in place.
  void setWide(bool wide);

private:
  QWidget* buildPart(SectionBodyKind kind);
  void arrangeMedia();

  AdminSection m_section;
  bool m_wide;
  bool m_showsBody = true;
  SectionBodyContext m_context;
  QList<QPointer<QWidget>> m_parts;
  // The media editor and library, for sections media and ongoing.
  QBoxLayout* m_mediaArrangement = nullptr;
  QPointer<QWidget> m_editor;
  QPointer<QWidget> m_library;
};

}  // namespace velmora
