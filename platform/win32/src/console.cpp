// Consoles and debugger presence in their nearest POSIX meaning, and the C
// runtime's console device name.

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "io.h"
#include "windows.h"
#include "windowstate.h"

using namespace velmora::win32;

namespace {

// AllocConsole reports this when the controlling terminal cannot be opened; windows.h gives it no
// name.
constexpr DWORD kErrorAccessDenied = 5;

// A terminal, a file or a pipe that somebody reads; not the null device.
bool isConsoleLike(int descriptor) {
  if (isatty(descriptor)) return true;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return false;
  // Character devices count unless they are the null device, compared by device number, so output
  // redirected to /dev/null is not a console.
  if (S_ISCHR(info.st_mode)) {
    struct stat null {};
    return !(stat("/dev/null", &null) == 0 && null.st_rdev == info.st_rdev);
  }
  // Regular files, pipes and sockets count; directories and anything else do not.
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

std::string toUtf8(const WCHAR* text) {
  if (!text) return {};
  // With a count of -1, the first call measures the text including its terminator and the second
  // one fills it; a failed measure leaves a one-byte buffer, so the resize below yields an empty
  // string instead of underflowing.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size > 0 ? size : 1), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  // The comparison folds ASCII case, and the strings match only when both end at the same point.
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

extern "C" {

BOOL WINAPI AttachConsole(DWORD processId) {
  if (processId != ATTACH_PARENT_PROCESS) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A single console-like stream is enough, standard output or standard error.
  if (isConsoleLike(STDOUT_FILENO) || isConsoleLike(STDERR_FILENO)) return TRUE;
  setLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI AllocConsole(void) {
  // The terminal is only opened to test it and is closed again; "CONOUT$" reopens it later in
  // _wfreopen.
  const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) {
    setLastError(kErrorAccessDenied);
    return FALSE;
  }
  close(terminal);
  return TRUE;
}

BOOL WINAPI IsDebuggerPresent(void) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number after the 10-character label is the tracer's process id; zero means no tracer.
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0 ? TRUE : FALSE;
  }
  return FALSE;
}

int _fileno(FILE* stream) { return fileno(stream); }

// dup2 returns the new descriptor, while this returns 0 on success and -1 on failure.
int _dup2(int fromDescriptor, int toDescriptor) { return dup2(fromDescriptor, toDescriptor) < 0 ? -1 : 0; }

FILE* _wfreopen(const WCHAR* path, const WCHAR* mode, FILE* stream) {
  std::string file = toUtf8(path);
  // Console device names match in any case and become the controlling terminal; every other path
  // goes on unchanged as UTF-8.
  if (equalsIgnoringCase(file, "CONOUT$") || equalsIgnoringCase(file, "CONIN$")) file = "/dev/tty";
  return std::freopen(file.c_str(), toUtf8(mode).c_str(), stream);
}

}  // extern "C"
