/*
 * Translates 32-bit colour values to and from text and QColor. Both text directions walk one
 * table: a value found there is written as its name, any other as hex, and reading tries the names
 * before the integer parser. The table's values are distinct and the hex form keeps all 32 bits,
 * so what ColorToString writes reads back as the same value. A trip through QColor is lossy: a
 * system colour returns as plain RGB.
 */
#include "settings/ColorText.h"

#include "base/HexDigit.h"
#include "base/PlatformError.h"
#include "desktop/SystemColors.h"

#include <limits>
#include <optional>

namespace velmora {

namespace {

// The 0xFF top byte sets the sign bit, so every system colour is negative, which is what
// colorValueToQColor tests; sys(0x0F) is 0xFF00000F.
constexpr std::int32_t sys(std::uint32_t index) {
    return std::int32_t(0xFF000000u | index);
}

// Red sits in the low byte, so clRed is 0x000000FF. Values must stay unique, since ColorToString
// returns the first name that matches.
constexpr ColorIdent kIdents[] = {
    {"clBlack", 0x00000000},
    {"clMaroon", 0x00000080},
    {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},
    {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},
    {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},
    {"clLime", 0x0000FF00},
    {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},
    {"clFuchsia", 0x00FF00FF},
    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0},
    {"clSkyBlue", 0x00F0CAA6},
    {"clCream", 0x00F0FBFF},
    {"clMedGray", 0x00A4A0A0},
    {"clActiveBorder", sys(0x0A)},
    {"clActiveCaption", sys(0x02)},
    {"clAppWorkSpace", sys(0x0C)},
    {"clBackground", sys(0x01)},
    {"clBtnFace", sys(0x0F)},
    {"clBtnHighlight", sys(0x14)},
    {"clBtnShadow", sys(0x10)},
    {"clBtnText", sys(0x12)},
    {"clCaptionText", sys(0x09)},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", sys(0x1B)},
    {"clGradientInactiveCaption", sys(0x1C)},
    {"clGrayText", sys(0x11)},
    {"clHighlight", sys(0x0D)},
    {"clHighlightText", sys(0x0E)},
    {"clHotLight", sys(0x1A)},
    {"clInactiveBorder", sys(0x0B)},
    {"clInactiveCaption", sys(0x03)},
    {"clInactiveCaptionText", sys(0x13)},
    {"clInfoBk", sys(0x18)},
    {"clInfoText", sys(0x17)},
    {"clMenu", sys(0x04)},
    {"clMenuBar", sys(0x1E)},
    {"clMenuHighlight", sys(0x1D)},
    {"clMenuText", sys(0x07)},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", sys(0x00)},
    {"cl3DDkShadow", sys(0x15)},
    {"cl3DLight", sys(0x16)},
    {"clWindow", sys(0x05)},
    {"clWindowFrame", sys(0x06)},
    {"clWindowText", sys(0x08)},
};

char16_t upperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Only the letters a-z fold to A-Z; every other character must be equal as it stands.
bool identMatches(const char* ident, const QString& text) {
    qsizetype i = 0;
    for (; ident[i] != '\0'; ++i) {
        if (i >= text.size() || upperAscii(char16_t(ident[i])) != upperAscii(text[i].unicode()))
            return false;
    }
    // A text longer than the identifier, such as "clRedd", still has characters left here and is
    // refused.
    return i == text.size();
}

// Leading blanks, a sign, then decimal digits or hex digits after "$", "x", "X", "0x", "0X".
std::optional<std::int32_t> parseInteger(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text, blanks alone, and a sign or prefix with no digits after it.
    if (i >= n)
        return std::nullopt;
    if (hex) {
        // Leading zeros count too; with eight digits at most, the shifts below push no bit out of
        // v.
        if (n - i > 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (; i < n; ++i) {
            const int d = hexDigitValue(text[i].unicode());
            if (d < 0)
                return std::nullopt;
            v = (v << 4) | std::uint32_t(d);
        }
        // Unsigned arithmetic wraps: "$FF00000F" yields a negative system colour, and "-$1" yields
        // 0xFFFFFFFF, which is -1.
        return std::int32_t(negative ? 0u - v : v);
    }
    std::int64_t v = 0;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not. Testing
    // after each digit also keeps v far below the 64-bit bound.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > limit)
            return std::nullopt;
    }
    return std::int32_t(negative ? -v : v);
}

} // namespace

std::span<const ColorIdent> ColorIdents() {
    return kIdents;
}

QString ColorToString(std::int32_t color) {
    for (const ColorIdent& ident : kIdents) {
        if (ident.value == color)
            return QString::fromLatin1(ident.name);
    }
    // The unsigned cast keeps a minus sign out: system index 0x19, which has no name, becomes
    // "$FF000019".
    return QStringLiteral("$%1").arg(std::uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

std::int32_t StringToColor(const QString& text) {
    for (const ColorIdent& ident : kIdents) {
        if (identMatches(ident.name, text))
            return ident.value;
    }
    if (const auto value = parseInteger(text))
        return *value;
    throw PlatformError(QStringLiteral("''%1'' is not a valid integer value").arg(text));
}

QColor colorValueToQColor(std::int32_t color) {
    if (color < 0)
        return systemColor(color & 0xFF);
    // clNone and clDefault get no special case: their low three bytes come out as white and black.
    const auto v = std::uint32_t(color);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::int32_t qColorToColorValue(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Red 255, green 128, blue 0 gives 0x000080FF; the top byte stays zero, so the result is never
    // a system colour.
    return std::int32_t(std::uint32_t(rgb.red()) | (std::uint32_t(rgb.green()) << 8) |
                        (std::uint32_t(rgb.blue()) << 16));
}

} // namespace velmora
