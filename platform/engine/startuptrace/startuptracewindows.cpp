#include "veneer/startuptrace.h"

namespace veneer {

// The start-up benchmark runs outside Windows.
void traceStartupPhase(const char*) {}

}  // namespace veneer
