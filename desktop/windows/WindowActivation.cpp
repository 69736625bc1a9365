#include "desktop/WindowActivation.h"

namespace velmora {

// SetForegroundWindow, allowed by the second start, needs no token.
void activateWithToken(QWindow*, const QString&) {}

} // namespace velmora
