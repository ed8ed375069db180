#include "veneer/programfolder.h"

#include <string>

#include <windows.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace veneer {

// The program file of the process (not the working folder, and under Wine
// not the loader that runs it).
QString programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Cut off: try again with room for a longer path.
    path.resize(path.size() * 2);
  }
  return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(path))).absolutePath();
}

}  // namespace veneer
