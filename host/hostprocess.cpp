/*
 * Runs the host process. It sets up console output, initialises COM on this thread, builds the
 * engine project from "data" and the command line, opens the window, and then pumps Win32 messages
 * until a quit message arrives.
 */
#include "hostprocess.h"

#include <cstdio>
#include <iostream>

#include <io.h>
#include <windows.h>

#include "engineproject.h"
#include "veneer/veneer_desktop.h"
#include "veneerwindow.h"

namespace velmora {

void openDebugConsole() {
  if (!AllocConsole()) return;
  if (!_wfreopen(TEXT("CONOUT$"), TEXT("w"), stdout)) _dup2(_fileno(stdout), 1);
  if (!_wfreopen(TEXT("CONOUT$"), TEXT("w"), stderr)) _dup2(_fileno(stdout), 2);
  // Lets the C++ streams follow the reopened C streams.
  std::ios::sync_with_stdio();
  VeneerDesktopResyncOutputStreams();
}

int runHostProcess() {
  // A new console is opened only when there is no parent console to attach to and a debugger is
  // present.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = makeEngineProject(TEXT("data"));
  project.entryArguments = collectEntryArguments();

  VeneerWindow window(project);
  if (!window.createHostWindow(TEXT("Velmora Admin Panel"), {10, 10}, {1280, 720})) return 1;
  // Destroying the window posts a quit message, so GetMessageW answers 0, the loop ends, and the
  // exit code is 0.
  window.setPostQuitOnDestroy(true);

  MSG message;
  // GetMessageW answers -1 on an error: that ends the loop too.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  return 0;
}

}  // namespace velmora
