/*
 * Fills an area with a single colour or, for a gradient, with strips one unit thick, each blended
 * channel by channel.
 */
#include "desktop/DesktopBackground.h"

#include <QPainter>

namespace velmora {

namespace {
int mix(int from, int to, double share) {
    return int(from * (1.0 - share) + to * share);
}
} // namespace

void paintBackground(QPainter& painter, const QRect& area, const DesktopBackground& background) {
    const bool vertical = background.shading == DesktopBackground::Shading::Vertical;
    // Equal colours need no strips, and an empty area has none to divide by.
    if (background.shading == DesktopBackground::Shading::Solid ||
        background.primary == background.secondary || area.isEmpty()) {
        painter.fillRect(area, background.primary);
        return;
    }
    const int lines = vertical ? area.height() : area.width();
    const QColor& a = background.primary;
    const QColor& b = background.secondary;
    for (int i = 0; i < lines; ++i) {
        // Taken at the strip's centre: four lines give 0.125, 0.375, 0.625 and 0.875, so neither
        // end is a pure colour.
        const double share = (i + 0.5) / lines;
        const QColor c(mix(a.red(), b.red(), share), mix(a.green(), b.green(), share),
                       mix(a.blue(), b.blue(), share));
        painter.fillRect(vertical ? QRect(area.left(), area.top() + i, area.width(), 1)
                                  : QRect(area.left() + i, area.top(), 1, area.height()),
                         c);
    }
}

} // namespace velmora
