#pragma once
// The engine's internal records behind the opaque handles of veneer_desktop.h.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "engineview.h"
#include "veneer/veneer_desktop.h"

struct VeneerDesktopMessengerState {
  VeneerDesktopEngineState* engine = nullptr;
};

struct VeneerDesktopPluginRegistrarState {
  VeneerDesktopEngineState* engine = nullptr;
  std::string name;
  void* service = nullptr;
  void (*release)(void*) = nullptr;
};

struct VeneerDesktopEngineState {
  using EntryRoutine = void (*)();

  QString assetFolder;
  QStringList entryArguments;
  EntryRoutine entry = nullptr;
  VeneerDesktopMessengerState messenger;
  // In the order of first request; a name maps to one registrar.
  std::vector<std::unique_ptr<VeneerDesktopPluginRegistrarState>> registrars;
  struct WindowProcDelegate {
    VeneerDesktopWindowProcDelegate function;
    void* userData;
  };
  std::vector<WindowProcDelegate> windowProcDelegates;
  VoidCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  VeneerDesktopViewControllerState* controller = nullptr;
  int fontReloads = 0;

  ~VeneerDesktopEngineState();
  void frameRendered();
};

struct VeneerDesktopViewState {
  QPointer<veneer::EngineView> widget;
  HWND window = nullptr;
};

struct VeneerDesktopViewControllerState {
  std::unique_ptr<VeneerDesktopEngineState> engine;
  VeneerDesktopViewState view;
};

namespace veneer {
// The engine whose view runs the application (the latest view controller's).
VeneerDesktopEngineState* runningEngine();
void setRunningEngine(VeneerDesktopEngineState* engine);
}  // namespace veneer
