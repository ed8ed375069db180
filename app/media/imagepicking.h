#pragma once
// "Choose image" of the poster and ad image fields: pick one file through the
// file-selector plugin, re-encode it as a bounded JPEG and put its data-URL
// text into the field.

#include <memory>

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include "consoleview.h"

namespace file_selector {
class FileSelectorService;
}  // namespace file_selector

namespace velmora {

class TextField;

// Shown when no picker is available or it failed, and when the picked file
// cannot be read.
QString imagePickerUnavailableText();  // "Could not open the file picker."
QString pickedFileUnreadableText();    // "Could not read the selected file."

// Picks and optimises one image into `field`. Nothing changes when the pick is
// cancelled or the console is no longer shown once the file has been read; a
// file that is no supported image (or too large to decode safely) shows
// "The selected poster is not a supported image." and leaves the field as it
// was. The file is read and re-encoded on a worker thread; the field changes
// on the event loop. `selector` may be null (plugin not registered). `field`
// must outlive the call (the console state's fields do).
QCoro::Task<void> pickAndOptimizeImage(file_selector::FileSelectorService* selector,
                                       std::shared_ptr<ConsoleView> console, TextField& field);

}  // namespace velmora
