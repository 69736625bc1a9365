#pragma once

#include <QPoint>
#include <QSize>

namespace velmora {

struct MottoSettings;

// Where a scroll bar of the canvas view goes: its start, its middle or its far end.
enum class ScrollTo { Start, Middle, End };

struct MottoPlacement {
    int BlockLeft = 0;
    int BlockTop = 0;
    ScrollTo vertical = ScrollTo::Start;   // follows the row; set first
    ScrollTo horizontal = ScrollTo::Start; // follows the column
};

// Puts a block of the given size at settings.MottoPosition (0..8, the compass grid by
// columns: west 0-2, middle 3-5, east 6-8; north, middle, south within each) inside the
// primary screen's work area, read afresh, kept XMargin/YMargin from its edges. Any other
// position is placed like 6. The caller has checked that the block fits.
MottoPlacement PlaceMottoBlock(int blockWidth, int blockHeight, const MottoSettings& settings);

// The position of a scroll bar whose range (the canvas extent) is range and whose view shows
// clientExtent of it, limited to 0..range - clientExtent as the scroll box limits it.
int scrollBarPosition(ScrollTo where, int range, int clientExtent);

// Both bars at once: x for the horizontal bar, y for the vertical one (apply y first).
QPoint scrollPositions(const MottoPlacement& placement, QSize range, QSize client);

} // namespace velmora
