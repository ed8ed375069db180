/*
 * Turns a dialog into one of the console's own and opens it, setting its window flags, modality,
 * theme palette and screen-order Tab chain before the dialog is opened, then centring it on its
 * parent's window.
 */
#include "consoledialog.h"

#include <QtGui/QPalette>
#include <QtWidgets/QDialog>

#include "colorscheme.h"
#include "focusorder.h"

namespace velmora {

void openConsoleDialog(QDialog* dialog) {
  if (!dialog) return;
  dialog->setWindowFlags(kConsoleDialogFlags);
  dialog->setWindowModality(Qt::WindowModal);
  QPalette palette = dialog->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kStudioColorScheme.surface));
  // Both the active and inactive groups get the text colour, so the text keeps that colour when
  // the dialog loses focus.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, QColor::fromRgba(kStudioColorScheme.onSurface));
    palette.setColor(QPalette::Inactive, role, QColor::fromRgba(kStudioColorScheme.onSurface));
  }
  dialog->setPalette(palette);
  dialog->setAutoFillBackground(true);
  // This runs before open, so the Tab chain follows the layouts as they are built.
  orderTabsOnScreen(dialog);
  dialog->open();
  // Centred on the console's window once the dialog has its size and frame.
  if (QWidget* parent = dialog->parentWidget()) {
    const QRect window = parent->window()->frameGeometry();
    const QRect frame = dialog->frameGeometry();
    // For example, a window frame centred at (700, 500) and a 400 × 200 dialog frame put the
    // dialog's top-left corner at (500, 400).
    dialog->move(window.center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
}

}  // namespace velmora
