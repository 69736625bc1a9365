#include "desktop/LiveDesktop.h"

namespace velmora {

std::unique_ptr<LiveDesktop> chooseLiveDesktop() { return std::make_unique<StoreOnlyDesktop>(); }

} // namespace velmora
