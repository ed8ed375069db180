/*
 * Writes each start-up phase as one line, its name and a monotonic time in nanoseconds, to the
 * file descriptor named by VELMORA_STARTUP_TRACE_FD; with that variable unset or invalid, tracing
 * does nothing.
 */
#include "veneer/startuptrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace veneer {

void traceStartupPhase(const char* phase) {
  static const int fd = [] {
    const char* value = std::getenv("VELMORA_STARTUP_TRACE_FD");
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // The descriptor is read once per process and must be a whole decimal number from 3 to 1023:
    // "5" gives 5, while "5x", "2" or "1024" turn tracing off.
    return *end == '\0' && number > 2 && number < 1024 ? int(number) : -1;
  }();
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int length = std::snprintf(line, sizeof line, "%s %lld\n", phase,
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (length > 0 && length < int(sizeof line)) {
    // One write per line: the pipe keeps lines of several writers apart.
    [[maybe_unused]] const ssize_t written = write(fd, line, size_t(length));
  }
}

}  // namespace veneer
