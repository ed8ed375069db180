#pragma once
// Keyboard focus in the order in which controls stand on screen: the order of
// the layouts (top to bottom in a column, start to end in a row, row by row in
// a grid), not the order in which the widgets happened to be made. Forms that
// build parts later (a series' episodes, a list's rows) keep their Tab order.

#include <QtCore/QList>

class QWidget;

namespace velmora {

// The controls under `root` that take Tab focus, in screen order: every
// widget with a Tab focus policy, shown and enabled, its focus proxy standing
// for it; scroll areas themselves are containers, not stops.
QList<QWidget*> focusOrderOnScreen(QWidget* root);

// Moves the focus to the next (or previous) control of focusOrderOnScreen,
// from the focused widget inside `root`, wrapping at the ends, and scrolls the
// control into view. False when `root` holds no such control.
bool moveFocusOnScreen(QWidget* root, bool next);

// Sets the Tab chain of a window whose content is built once (a dialog) to
// focusOrderOnScreen.
void orderTabsOnScreen(QWidget* root);

}  // namespace velmora
