#pragma once
// Start-up phases, for benchmarks/startup: when the environment variable
// VELMORA_STARTUP_TRACE_FD names an open file descriptor, each call writes
// one line "<phase> <nanoseconds of the monotonic clock>" to it; otherwise
// (and on Windows) it does nothing but look at the environment once.

namespace veneer {

void traceStartupPhase(const char* phase);

}  // namespace veneer
