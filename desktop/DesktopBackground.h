#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace velmora {

// What a desktop shows where no picture covers it: one colour, or a gradient between two
// (the GSettings desktops' primary-color, secondary-color and color-shading-type).
struct DesktopBackground {
    // Vertical: primary along the top edge, secondary along the bottom; Horizontal: left to
    // right.
    enum class Shading { Solid, Horizontal, Vertical };

    QColor primary = QColor(0, 0, 0);
    QColor secondary = QColor(0, 0, 0);
    Shading shading = Shading::Solid;

    DesktopBackground() = default;
    // One colour: what the store's desktop colour (clBackground) gives.
    DesktopBackground(const QColor& colour) : primary(colour), secondary(colour) {}
    DesktopBackground(Qt::GlobalColor colour) : DesktopBackground(QColor(colour)) {}
    DesktopBackground(const QColor& top, const QColor& bottom, Shading how)
        : primary(top), secondary(bottom), shading(how) {}
    bool operator==(const DesktopBackground&) const = default;
};

// Paints area with the background. A gradient gives each row (vertical) or column
// (horizontal) one colour, mixed in proportion to where its centre lies between the edges.
void paintBackground(QPainter& painter, const QRect& area, const DesktopBackground& background);

} // namespace velmora
