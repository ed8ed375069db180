#pragma once
// The protected screen of a section page: builds the section's body from the
// console state, passes every raise of sectionRefreshCounter on to it (the
// bodies keep their own state), and switches it between its wide and its
// narrow arrangement in place when its width crosses 920 logical pixels. The
// body is built once per page: a window snapped to half a screen keeps typed
// text, open dialogs and streams.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "adminsection.h"
#include "layoutwidth.h"
#include "sectionpagerecord.h"

namespace velmora {

class ConsoleSectionSwitch;
class StudioConsoleState;

class SectionBodyHost final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SectionBodyHost)

public:
  static constexpr int kWideMinWidth = kWideLayoutMinWidth;

  SectionBodyHost(StudioConsoleState* state, AdminSection section, RefreshAction refresh, QWidget* parent);

  ConsoleSectionSwitch* currentSwitch() const;
  // How often the body has been built.
  int buildCount() const { return m_builds; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void build();
  void followWidth();
  void refreshBody(int refreshCounter);

  QPointer<StudioConsoleState> m_state;
  AdminSection m_section;
  RefreshAction m_refresh;
  QPointer<ConsoleSectionSwitch> m_switch;
  bool m_wide = false;
  int m_builds = 0;
};

}  // namespace velmora
