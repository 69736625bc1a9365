/*
 * Registers the compiled-in resources on the first call; later calls do nothing.
 */
#include "app/Resources.h"

#include <QtGlobal>

// At global scope because Q_INIT_RESOURCE does not work inside a namespace.
static void registerVelmoraResources() {
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {

void initResources() {
    static const bool done = (registerVelmoraResources(), true);
    Q_UNUSED(done);
}

} // namespace velmora
