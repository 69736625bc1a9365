#include "desktop/LiveDesktop.h"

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

void setLiveDesktop(LiveDesktop* desktop) { g_override = desktop; }

} // namespace velmora
