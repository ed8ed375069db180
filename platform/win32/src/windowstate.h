#pragma once
// Process-wide state of the stand-in's windows and window classes.

#include <map>
#include <memory>
#include <string>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "windows.h"

namespace velmora::win32 {

struct WindowRecord {
  uintptr_t id = 0;  // the handle's value; never reused in a process
  QPointer<QWidget> widget;
  std::u16string className;
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  bool owned = false;         // made by CreateWindowExW; deleted by DestroyWindow
  bool showOnParent = false;  // a wrapped child window created visible
  bool destroying = false;
  std::map<DWORD, DWORD> dwmAttributes;
};

WindowRecord* recordOf(HWND window);
WindowRecord* recordOfWidget(const QWidget* widget);
HWND handleOf(WindowRecord* record);

// Calls the window's procedure (or the default one) as SendMessage would.
LRESULT sendToWindow(WindowRecord* record, UINT message, WPARAM wParam, LPARAM lParam);

void setLastError(DWORD error);

// Physical pixels <-> Qt's device-independent pixels of a widget.
qreal ratioOf(const QWidget* widget);

}  // namespace velmora::win32
