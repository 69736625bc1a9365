#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <span>

namespace velmora {

// Colour values: 0x00BBGGRR for RGB, 0xFF000000 + index for a system colour, and two specials.
inline constexpr std::int32_t clBlack = 0x00000000;
inline constexpr std::int32_t clWhite = 0x00FFFFFF;
inline constexpr std::int32_t clBackground = std::int32_t(0xFF000001u);
inline constexpr std::int32_t clNone = 0x1FFFFFFF;
inline constexpr std::int32_t clDefault = 0x20000000;

struct ColorIdent {
    const char* name;
    std::int32_t value;
};

// The 52 colour identifiers in lookup order.
std::span<const ColorIdent> ColorIdents();

// The identifier of color, else "$" and 8 upper-case hex digits. Never fails.
QString ColorToString(std::int32_t color);

// An identifier (A-Z compared without case) or an integer text; anything else throws
// PlatformError "''<text>'' is not a valid integer value".
std::int32_t StringToColor(const QString& text);

// The colour to paint with: negative values are system colours by their low byte, others
// are 0x00BBGGRR (the top byte is ignored).
QColor colorValueToQColor(std::int32_t color);

// The colour value of an RGB colour (its alpha is dropped).
std::int32_t qColorToColorValue(const QColor& color);

} // namespace velmora
