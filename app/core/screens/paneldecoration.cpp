/*
 * Turns a PanelDecoration's fill, border and radius into a Qt style sheet rule keyed to one
 * frame's object name. The object-name selector keeps child widgets from inheriting the card look.
 * buildPanelDecoration supplies the console's standard colours.
 */
#include "paneldecoration.h"

#include <QtWidgets/QFrame>

#include "studiotheme.h"

namespace velmora {

QString PanelDecoration::styleSheetFor(const QString& objectName) const {
  return QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
      .arg(objectName, fill.name(QColor::HexArgb))
      .arg(borderWidth)
      .arg(borderColor.name(QColor::HexArgb))
      .arg(radius);
}

void PanelDecoration::applyTo(QFrame* frame) const {
  // The selector needs a name; without one the rule would match nothing.
  if (frame->objectName().isEmpty()) frame->setObjectName(QStringLiteral("panel"));
  frame->setStyleSheet(styleSheetFor(frame->objectName()));
}

PanelDecoration buildPanelDecoration() {
  return PanelDecoration{QColor::fromRgba(studio_colors::panelFill), QColor::fromRgba(studio_colors::panelBorder), 1,
                         22};
}

}  // namespace velmora
