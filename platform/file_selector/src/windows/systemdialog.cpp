// Windows: Qt's own open-file dialog for now. The system's dialog (Qt's
// native file dialog helper) did not come up under Wine in the console's
// walk, and it has not been tried on a real Windows machine yet.

#include "systemdialog.h"

namespace file_selector {

bool usesSystemDialog() { return false; }

}  // namespace file_selector
