#pragma once

#include <QFlags>
#include <QString>

namespace velmora {

// The four font style members, in the order of their bits.
enum class FontStyle : unsigned {
    Bold = 1u << 0,
    Italic = 1u << 1,
    Underline = 1u << 2,
    Strikeout = 1u << 3,
};
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

// "|Bold", "|Italic", "|Underline", "|Strikeout" for the members present, in this order.
QString FontStyleToText(FontStyles style);

// Every member whose token occurs anywhere in text (case-sensitive); the rest is ignored.
FontStyles TextToFontStyle(const QString& text);

} // namespace velmora
