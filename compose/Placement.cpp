/*
 * Turns a motto position into block coordinates and scroll targets, and later turns those targets
 * into scroll bar values. The position splits into a column band and a row band, and each band
 * yields both a coordinate and a scroll target, which keeps the view heading for the side where
 * the block lies. The scroll functions need only the resulting placement and the view's sizes, not
 * the settings.
 */
#include "compose/Placement.h"

#include "desktop/Screen.h"
#include "settings/MottoSettings.h"

#include <QRect>
#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// The order matters: PlaceMottoBlock casts 0, 1 and 2 straight to these values.
enum class Band { Low, Middle, High }; // west/north, middle, east/south

// Stored settings are taken as they are, so the sums run in 64 bits and the results are
// brought back into range instead of overflowing.
int toInt(qint64 v) {
    return int(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 half(qint64 v) {
    return v / 2;
} // truncates toward zero

// Middle ignores the margin. For High, a start of 0, extent 1920, block 300 and margin 50 give
// 1570, leaving 50 free at the far edge.
qint64 place(Band band, qint64 start, qint64 extent, qint64 block, qint64 margin) {
    switch (band) {
    case Band::Low:
        return start + margin;
    case Band::Middle:
        return start + half(extent - block);
    case Band::High:
        return start + extent - block - margin;
    }
    return start;
}

ScrollTo scrollFor(Band band) {
    switch (band) {
    case Band::Low:
        return ScrollTo::Start;
    case Band::Middle:
        return ScrollTo::Middle;
    case Band::High:
        return ScrollTo::End;
    }
    return ScrollTo::Start;
}

} // namespace

MottoPlacement PlaceMottoBlock(int blockWidth, int blockHeight, const MottoSettings& settings) {
    int position = settings.MottoPosition;
    if (position < 0 || position > 8)
        position = 6;
    // The range check above keeps both casts within Band. Position 7 gives column 2 (High) and row
    // 1 (Middle): the east edge at middle height.
    const Band column = Band(position / 3);
    const Band row = Band(position % 3);
    const QRect work = screen().workArea();

    MottoPlacement p;
    p.BlockLeft = toInt(place(column, work.left(), work.width(), blockWidth, settings.XMargin));
    p.BlockTop = toInt(place(row, work.top(), work.height(), blockHeight, settings.YMargin));
    p.vertical = scrollFor(row);
    p.horizontal = scrollFor(column);
    return p;
}

// A range of 3840 with 1000 visible has 2840 as its largest position: Middle gives 1420, and End
// asks for 3840 and is cut to 2840. When the view is larger than the range, every target ends at
// 0.
int scrollBarPosition(ScrollTo where, int range, int clientExtent) {
    const qint64 largest = std::max<qint64>(0, qint64(range) - clientExtent);
    qint64 wanted = 0;
    switch (where) {
    case ScrollTo::Start:
        wanted = 0;
        break;
    case ScrollTo::Middle:
        wanted = half(qint64(range) - clientExtent);
        break;
    case ScrollTo::End:
        wanted = range;
        break;
    }
    return toInt(std::clamp<qint64>(wanted, 0, largest));
}

QPoint scrollPositions(const MottoPlacement& placement, QSize range, QSize client) {
    return QPoint(scrollBarPosition(placement.horizontal, range.width(), client.width()),
                  scrollBarPosition(placement.vertical, range.height(), client.height()));
}

} // namespace velmora
