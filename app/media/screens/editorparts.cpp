/*
 * Builds two small widgets that the editor forms reuse: a plain-text field label in the muted
 * theme colour, and a 20-pixel delete icon button whose tooltip, accessible name and click
 * handling are left to the caller.
 */
#include "editorparts.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include "colorscheme.h"
#include "materialicons.h"
#include "studiotheme.h"

namespace velmora {

QLabel* buildFieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("fieldLabel"));
  // Plain text, so a caption that contains markup characters is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(studio_colors::mutedText).name()));
  return label;
}

QToolButton* buildRemoveButton(const QString& objectName, QWidget* parent) {
  auto* remove = new QToolButton(parent);
  remove->setObjectName(objectName);
  remove->setIcon(materialIcon(QStringLiteral("delete_outline"), QColor::fromRgba(kStudioColorScheme.error), 20));
  remove->setIconSize(QSize(20, 20));
  remove->setCursor(Qt::PointingHandCursor);
  return remove;
}

}  // namespace velmora
