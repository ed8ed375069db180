#pragma once
// The folder of the running program, against which the engine reads a
// project's relative paths and the application finds its asset folder: the
// program finds its files wherever it is started from (a shortcut's "Start
// in" folder or the shell's working folder play no part).

#include <QtCore/QString>

namespace veneer {

// Absolute, with "/" separators; empty when the system cannot tell.
QString programFolder();

}  // namespace veneer
