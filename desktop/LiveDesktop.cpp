/*
 * An override is looked up on each call, so the environment's choice is made only at the first
 * call without one, then kept.
 */
#include "desktop/LiveDesktop.h"

#include "base/Replaceable.h"
#include <utility>

namespace velmora {

namespace {
Replaceable<LiveDesktop> g_override;
}

LiveDesktop& liveDesktop() {
    if (LiveDesktop* replacement = g_override.replacement())
        return *replacement;
    static std::unique_ptr<LiveDesktop> chosen = chooseLiveDesktop();
    return *chosen;
}

LiveDesktop* setLiveDesktop(LiveDesktop* desktop) {
    return g_override.replace(desktop);
}

} // namespace velmora
