#pragma once
// Whether the host's window class is registered: one flag for the process,
// made on first use and kept to the end of the process.

#include <windows.h>

namespace velmora {

class HostWindowClassState {
public:
  static HostWindowClassState& instance();

  static const WCHAR* className();

  // Registers the class unless it already is; answers the class name. A
  // failed registration shows up as a failed window creation.
  const WCHAR* ensureRegistered();
  void unregisterClass();
  bool isRegistered() const { return m_registered; }

private:
  HostWindowClassState() = default;

  bool m_registered = false;
};

}  // namespace velmora
