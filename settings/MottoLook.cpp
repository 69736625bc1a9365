/*
 * Converts between point sizes and negative pixel heights by a rounded 64-bit MulDiv: 32 points at
 * 96 dpi give -43, and -43 gives 32 again.
 */
#include "settings/MottoLook.h"

#include <cstdlib>
#include <limits>

namespace velmora {

namespace {
// Wraps like 32-bit machine arithmetic instead of overflowing.
std::int32_t negated(std::int32_t v) {
    // The lowest 32-bit value has no positive counterpart and comes back unchanged.
    return std::int32_t(0u - std::uint32_t(v));
}
} // namespace

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    std::int64_t q = product / c;
    const std::int64_t r = product % c;
    // Division truncates toward zero, so a remainder of at least half moves q outward: 3072 / 72
    // is 42 remainder 48, hence 43.
    if (2 * std::llabs(r) >= std::llabs(std::int64_t(c)))
        q += ((product < 0) != (c < 0)) ? -1 : 1;
    if (q > std::numeric_limits<std::int32_t>::max() ||
        q < std::numeric_limits<std::int32_t>::min())
        return -1;
    return std::int32_t(q);
}

std::int32_t FontHeightFromSize(std::int32_t points, int pixelsPerInch) {
    return negated(MulDiv(points, pixelsPerInch, 72));
}

std::int32_t FontSizeFromHeight(std::int32_t height, int pixelsPerInch) {
    return negated(MulDiv(height, 72, pixelsPerInch));
}

} // namespace velmora
