// Windows' own UI face (Windows 10 and 11 set their interface in it).

#include "uifontfamily.h"

namespace velmora {

QString platformUiFace() { return QStringLiteral("Segoe UI"); }

}  // namespace velmora
