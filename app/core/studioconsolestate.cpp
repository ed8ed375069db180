/*
 * Defines the constructor and destructor, the destructor here where SaveQueue's full type is
 * known.
 */
#include "studioconsolestate.h"

#include "savequeue.h"

namespace velmora {

StudioConsoleState::StudioConsoleState(bool cloudReady, QObject* parent) : QObject(parent), m_cloudReady(cloudReady) {}

StudioConsoleState::~StudioConsoleState() = default;

}  // namespace velmora
