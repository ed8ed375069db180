#pragma once
// The desktop window manager's part of the stand-in (declared with the rest of
// the subset in windows.h), so host code includes the same headers as on Windows.

#include <windows.h>
