#pragma once
// Which open-file dialog the service shows: the system's own where it has
// one (Windows' common item dialog, which Qt's Windows platform plugin drives
// for a QFileDialog left native), else Qt's widget dialog. Chosen by the build:
// windows/systemdialog.cpp or linux/systemdialog.cpp.

namespace file_selector {

bool usesSystemDialog();

}  // namespace file_selector
