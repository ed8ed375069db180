// The program's entry outside Windows (windows/wwinmain.cpp on Windows).

#include "hostprocess.h"
#include "veneer/startuptrace.h"

int main() {
  veneer::traceStartupPhase("main");
  return velmora::runHostProcess();
}
