#include "mediaeditoractions.h"

namespace velmora {

void openMediaForEditing(const SectionBodyContext& context, const QString& id, const cloud::Value& item) {
  Q_UNUSED(context);
  Q_UNUSED(id);
  Q_UNUSED(item);
}

}  // namespace velmora
