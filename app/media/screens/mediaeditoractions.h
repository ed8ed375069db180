#pragma once
// The media editor's actions that other bodies of the media section call: the
// library's "Edit" opens an item in the editor through openMediaForEditing.

#include <QtCore/QString>

#include "cloud/value.h"
#include "sectionbodies.h"

namespace velmora {

// The library's "Edit" action for the item `id` whose library row is `item`:
// ignored while a media save runs; fills the editor from the row when it holds
// the poster, else fetches the full item first; then refreshes the page and
// scrolls the editor into view.
void openMediaForEditing(const SectionBodyContext& context, const QString& id, const cloud::Value& item);

}  // namespace velmora
