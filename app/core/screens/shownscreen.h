#pragma once

class QWidget;

namespace velmora {

// Shows `screen` in `holder`'s layout in place of `current` (which is
// hidden, detached and deleted later), and makes it the current one.
void replaceShownScreen(QWidget* holder, QWidget*& current, QWidget* screen);

}  // namespace velmora
