#include "desktop/CompositorWorkArea.h"

namespace velmora {

// Windows reports the work area itself.
std::optional<CompositorArea> compositorWorkArea(const QString&) {
    return std::nullopt;
}

} // namespace velmora
