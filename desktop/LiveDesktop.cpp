#include "desktop/LiveDesktop.h"
#include <utility>

namespace velmora {

namespace {
LiveDesktop* g_override = nullptr;
}

LiveDesktop& liveDesktop() {
    if (g_override)
        return *g_override;
    static std::unique_ptr<LiveDesktop> chosen = chooseLiveDesktop();
    return *chosen;
}

LiveDesktop* setLiveDesktop(LiveDesktop* desktop) {
    return std::exchange(g_override, desktop);
}

} // namespace velmora
