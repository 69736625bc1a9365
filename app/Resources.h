#pragma once

namespace velmora {

// Registers the pictures compiled into the program (toolbar images, application icon).
// Needed once before the first use; the resources live in a static library.
void initResources();

} // namespace velmora
