#pragma once
// Client wrapper of a view handle: the view's child window.

#include "veneer/veneer_desktop.h"

namespace veneer {

class VeneerView {
public:
  explicit VeneerView(VeneerDesktopViewRef view) : m_view(view) {}
  HWND nativeWindow() const { return VeneerDesktopViewGetHWND(m_view); }

private:
  VeneerDesktopViewRef m_view;
};

}  // namespace veneer
