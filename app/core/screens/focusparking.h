#pragma once
// Where the keyboard focus goes when the focused control stops taking it: a
// busy button turns disabled ("Saving..."), a button is hidden while its list
// reloads, a form is disabled while it saves. Qt hands the focus on to the
// next control of the chain, which on a section page was the first one on
// screen, the page's back arrow: the next Return closed the page. Instead
// the focus rests on the page's scroll area (or the control's nearest shown
// and enabled parent), where no key but the scrolling ones acts and no focus
// ring shows, and goes back to the control as soon as
// it takes the focus again, unless the operator has put the focus elsewhere
// meanwhile. Tab from the resting place goes on from the control.

class QWidget;

namespace velmora {

// Rests the focus of `control` (the focused widget, which no longer takes the
// focus) on the outermost scroll area it lies in, else on its nearest shown
// and enabled parent. False when there is none.
bool parkFocus(QWidget* control);

// The control whose focus rests on `widget` now, or null.
QWidget* parkedControlAt(const QWidget* widget);

}  // namespace velmora
