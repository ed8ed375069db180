#pragma once
// The card style of the console's panels: the section tiles, the cloud-setup
// notice and the panels of the section bodies.

#include <QtGui/QColor>

class QFrame;

namespace velmora {

struct PanelDecoration {
  QColor fill;
  QColor borderColor;
  int borderWidth = 1;
  int radius = 22;

  // A style sheet rule for the frame whose object name is `objectName`
  // (its children are not affected).
  QString styleSheetFor(const QString& objectName) const;
  // Gives `frame` this decoration (sets an object name when it has none).
  void applyTo(QFrame* frame) const;
};

// Fill RGB(17, 24, 39), a 1-pixel border RGB(38, 50, 71), corner radius 22;
// a new value on every call.
PanelDecoration buildPanelDecoration();

}  // namespace velmora
