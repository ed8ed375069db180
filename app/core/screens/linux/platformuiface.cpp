// Outside Windows there is no one UI face to name: every desktop sets its own,
// and the console draws with the bundled sans face.

#include "uifontfamily.h"

namespace velmora {

QString platformUiFace() { return {}; }

}  // namespace velmora
