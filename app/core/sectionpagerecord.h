#pragma once
// The record of one opened section page: whether the page is still open, and
// the refresh action bound to it.

#include <functional>
#include <memory>

#include <QtCore/QPointer>

#include "studioconsolestate.h"

namespace velmora {


// Runs `change` and raises the console's page-refresh counter, but only
// while the page that handed it out is open.
using RefreshAction = std::function<void(const std::function<void()>& change)>;

class SectionPageRecord {
public:
  explicit SectionPageRecord(StudioConsoleState* state) : m_state(state) {}

  bool pageOpen() const { return m_pageOpen; }
  void markClosed() { m_pageOpen = false; }

  // While the page is open and the console still mounted: runs `change`
  // (when given) and adds 1 to sectionRefreshCounter. Otherwise does nothing
  // and `change` is not run.
  void refreshOpenSection(const std::function<void()>& change);

  // The refresh action bound to `record`, for the page's section bodies.
  static RefreshAction bind(const std::shared_ptr<SectionPageRecord>& record);

private:
  QPointer<StudioConsoleState> m_state;
  bool m_pageOpen = true;
};

}  // namespace velmora
