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
  DWORD style = 0;            // as given to CreateWindowExW; 0 for a wrapped widget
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

// The frame and caption around the client area of a top-level window with a
// caption or a sizing frame, in physical pixels at `ratio` (dpi / 96); all
// zero for any other window. Window rectangles include them, the Qt widget's
// geometry (the client area) does not.
struct FrameMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
FrameMargins frameMarginsOf(const WindowRecord* record, qreal ratio);

}  // namespace velmora::win32
