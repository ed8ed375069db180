/*
 * Puts the console's media editor back to a new, empty item and announces it with a single
 * notifyChanged once every field is set, so observers never see a half-reset form.
 */
#include "mediaform.h"

#include "core/studioconsolestate.h"

namespace velmora {

void resetMediaForm(StudioConsoleState& console) {
  // Returns before touching any field, so an unmounted console gets no change notice.
  if (!console.mounted()) {
    return;
  }
  console.mediaEditingId.reset();
  console.pendingNewMediaId.reset();
  console.loadedMediaRecord.reset();
  console.mediaOpenedContent.reset();
  console.mediaSentContent.reset();
  console.mediaType = QStringLiteral("movie");
  console.seriesStatus = QStringLiteral("ongoing");
  // The genre list and the genre text are given the same default, so both show "Action".
  console.selectedGenres = QStringList{QStringLiteral("Action")};
  console.genreText.setText(QStringLiteral("Action"));
  console.quality.setText(QStringLiteral("1080p"));
  for (TextField* field : {&console.title, &console.description, &console.posterUrl, &console.posterBase64,
                           &console.streamUrl, &console.downloadUrl, &console.watchLinks, &console.downloadLinks,
                           &console.telegramUrl, &console.telegramChat, &console.telegramMessageId,
                           &console.ingestBaseUrl, &console.episodes}) {
    field->clear();
  }
  console.notifyChanged();
}

}  // namespace velmora
