#pragma once
// What the engine needs of the system it runs on. Each system has its own
// implementation, chosen by the build: linux/ runs over the Win32 stand-in's
// Qt bridge, windows/ over the real Win32 API.

#include <QtCore/QString>

#include "veneer/veneer_desktop.h"

namespace veneer {

class EngineView;

using EntryRoutine = void (*)();

// Loads the application library (it stays loaded to the end of the process)
// and resolves its exported entry routine `entryName`; null with the reason
// on standard error.
EntryRoutine loadEntryRoutine(const QString& library, const char* entryName);

// Hands ICU common data, mapped for the rest of the process, to whatever
// reads it on this system; false (with the reason on standard error) when it
// is not ICU common data.
bool handIcuCommonData(const uchar* data, qint64 size, const QString& path);

// Creates the process's QApplication when none exists yet.
void ensureApplication();

// The view's own native window, holding `view` and sized `width` x `height`
// physical pixels; the host makes it a child of its window. Null when it
// cannot be made.
HWND createViewWindow(EngineView* view, int width, int height);
// Deletes the view, then its native window.
void destroyViewWindow(EngineView* view, HWND window);

UINT dpiForMonitor(HMONITOR monitor);

// A problem, on standard error.
void report(const QString& text);

}  // namespace veneer
