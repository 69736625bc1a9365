/*
 * Stores a set of font styles as joined tokens and reads it back by searching for each token, so
 * one table serves both directions and the order of tokens matters only when writing.
 */
#include "settings/FontStyleText.h"

namespace velmora {

namespace {
struct StyleToken {
    FontStyle member;
    const char* text;
};
constexpr StyleToken kTokens[] = {{FontStyle::Bold, "|Bold"},
                                  {FontStyle::Italic, "|Italic"},
                                  {FontStyle::Underline, "|Underline"},
                                  {FontStyle::Strikeout, "|Strikeout"}};
} // namespace

QString FontStyleToText(FontStyles style) {
    QString text;
    for (const StyleToken& token : kTokens) {
        if (style.testFlag(token.member))
            text += QLatin1String(token.text);
    }
    return text;
}

FontStyles TextToFontStyle(const QString& text) {
    FontStyles style;
    for (const StyleToken& token : kTokens) {
        // The bar belongs to the token: "|BoldItalic" gives Bold alone, and "Bold" gives nothing.
        if (text.contains(QLatin1String(token.text), Qt::CaseSensitive))
            style |= token.member;
    }
    return style;
}

} // namespace velmora
