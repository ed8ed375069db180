// Windows: the system's open-file dialog.

#include "systemdialog.h"

namespace file_selector {

bool usesSystemDialog() { return true; }

}  // namespace file_selector
