// Window attributes of the desktop window manager.

#include <cstring>

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "windows.h"
#include "windowstate.h"

using namespace velmora::win32;

namespace {

// Named attribute number; this file only stores it and, when it is set, mirrors it to the X11
// title-bar hint.
constexpr DWORD kImmersiveDarkMode = 20;

// Creates the atom if it does not exist yet and blocks for the server's reply; a failed request
// gives a null reply and XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The dark/light title-bar hint that X11 window managers (Mutter, KWin, ...)
// read from a window.
void applyX11ThemeVariant(QWidget* widget, bool dark) {
  // On any platform but xcb, or for a child widget, the hint is skipped and only the stored
  // attribute remains.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !widget->isWindow()) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const auto window = xcb_window_t(widget->winId());
  const char* variant = dark ? "dark" : "light";
  // Replaces the property with 8-bit data without a terminator: "dark" writes 4 bytes, "light" 5.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_GTK_THEME_VARIANT"),
                      internAtom(connection, "UTF8_STRING"), 8, uint32_t(std::strlen(variant)), variant);
  // Without the flush the request could wait in xcb's output buffer.
  xcb_flush(connection);
}

}  // namespace

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD valueSize) {
  WindowRecord* record = recordOf(window);
  if (!record || !record->widget) return E_HANDLE;
  // Values of 1 to 4 bytes fit one DWORD; they land in its lowest-addressed bytes, and the rest
  // stays zero.
  if (!value || valueSize == 0 || valueSize > sizeof(DWORD)) return E_INVALIDARG;
  DWORD stored = 0;
  std::memcpy(&stored, value, valueSize);
  // The dark-mode attribute needs exactly a DWORD; a shorter value is refused here, and nothing is
  // stored.
  if (attribute == kImmersiveDarkMode && valueSize != sizeof(DWORD)) return E_INVALIDARG;
  // Setting the same attribute again overwrites the earlier value, which dwmAttribute reads back.
  record->dwmAttributes[attribute] = stored;
  if (attribute == kImmersiveDarkMode) applyX11ThemeVariant(record->widget, stored != 0);
  return S_OK;
}
