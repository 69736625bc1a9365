#pragma once

#include "settings/ColorText.h"
#include "settings/FontStyleText.h"

#include <QString>
#include <cstdint>

namespace velmora {

// The motto's look as the editor holds it, with the editor's defaults.
struct MottoLook {
    QString FontName = QStringLiteral("楷体_GB2312");
    std::int32_t FontSize = 32; // points; the font holds FontHeightFromSize(FontSize, dpi)
    std::int32_t FontColor = clWhite;
    std::uint8_t FontCharset = 134; // GB2312_CHARSET
    FontStyles FontStyle;
    std::int32_t BackgroundColor = clBackground;
    bool operator==(const MottoLook&) const = default;
};

// a * b / c rounded half away from zero, as the Windows function of that name; -1 when c is 0
// or the result does not fit in 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// Font pixel height (negative: character height) from a size in points and back.
inline constexpr int DefaultPixelsPerInch = 96;
std::int32_t FontHeightFromSize(std::int32_t points, int pixelsPerInch = DefaultPixelsPerInch);
std::int32_t FontSizeFromHeight(std::int32_t height, int pixelsPerInch = DefaultPixelsPerInch);

} // namespace velmora
