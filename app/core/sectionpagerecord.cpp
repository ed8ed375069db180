#include "sectionpagerecord.h"

#include "studioconsolestate.h"

namespace velmora {

void SectionPageRecord::refreshOpenSection(const std::function<void()>& change) {
  if (!m_pageOpen || !m_state || !m_state->mounted()) return;
  if (change) change();
  // The change may have been the last thing the console did before going away.
  if (m_state) m_state->sectionRefreshCounter.increment();
}

RefreshAction SectionPageRecord::bind(const std::shared_ptr<SectionPageRecord>& record) {
  return [record](const std::function<void()>& change) { record->refreshOpenSection(change); };
}

}  // namespace velmora
