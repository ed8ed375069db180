#pragma once
// Dialogs that belong to the console's window: modal to it and centred on it,
// in the theme's surface and text colours, with a title and a close button
// but no minimise or maximise button, Tab going through the controls in
// their order on screen. Escape closes a dialog as its "Cancel" (or its
// dismissal) does: QDialog's reject.

#include <QtCore/Qt>

class QDialog;

namespace velmora {

inline constexpr Qt::WindowFlags kConsoleDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Opens `dialog` (QDialog::open) as one of the console's own, over the
// window of its parent widget.
void openConsoleDialog(QDialog* dialog);

}  // namespace velmora
