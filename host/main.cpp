// The program's entry outside Windows (windows/wwinmain.cpp on Windows).

#include "hostprocess.h"

int main() { return velmora::runHostProcess(); }
