#pragma once

#include <vector>

class QWidget;

namespace velmora {

// Shows `screen` in `holder`'s layout in place of `current` (which is
// hidden, detached and deleted later), and makes it the current one. The
// keyboard focus is carried over as carryFocusOver() does.
void replaceShownScreen(QWidget* holder, QWidget*& current, QWidget* screen);

// To call before `old` is hidden for good, with the widgets that take its
// place already shown. When the keyboard focus is inside `old`, it moves to
// the widget of `successors` that stands in the same place: the same object
// name, the same position among the widgets of that name, under a row of the
// same "documentId" property. Without such a widget the focus is taken off
// without going anywhere. Hiding a focused widget would otherwise hand the
// focus to the next widget in the chain, and a scroll area around it scrolls
// that one into view: a list rebuilt from a snapshot would jump away from the
// row the operator just clicked.
void carryFocusOver(QWidget* old, const std::vector<QWidget*>& successors);

}  // namespace velmora
