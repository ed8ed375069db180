// Outside Windows there is no one system dialog to rely on (a desktop's own
// would come through a platform theme, or not at all): Qt's widget dialog.

#include "systemdialog.h"

namespace file_selector {

bool usesSystemDialog() { return false; }

}  // namespace file_selector
