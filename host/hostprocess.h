#pragma once
// The host program's process entry.

namespace velmora {

// Attaches the console, builds the engine project from "data" and the command
// line, opens the window and runs the message loop. Answers the exit code:
// 0 after the window closed, 1 when it could not be created.
int runHostProcess();

// A new console for standard output and error (started under a debugger
// without one).
void openDebugConsole();

}  // namespace velmora
