/*
 * Turns a motto look into a QFont. canvasFont picks the resolution and calls lookFont, which
 * converts points into a height, has windowsFont make the font and then adds the style flags.
 * registerFontSubstitutions fills Qt's application-wide table and has to run before a FontChooser
 * is built, since its constructor lists those names.
 */
#include "app/Fonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cstdlib>

namespace velmora {

void registerFontSubstitutions() {
    // Order is preference: the second face is tried when the first is not installed.
    const QStringList kai = {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")};
    const QStringList song = {QStringLiteral("AR PL UMing CN"),
                              QStringLiteral("Noto Serif CJK SC")};
    for (const QString& name :
         {QStringLiteral("楷体_GB2312"), QStringLiteral("楷体"), QStringLiteral("KaiTi"),
          QStringLiteral("KaiTi_GB2312"), QStringLiteral("STKaiti")})
        QFont::insertSubstitutions(name, kai);
    for (const QString& name : {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("NSimSun"), QStringLiteral("新宋体")})
        QFont::insertSubstitutions(name, song);
}

QFont windowsFont(const QString& family, int height) {
    QFont font(family);
    // A positive Windows height includes the internal leading; Qt has only the em size.
    if (height != 0)
        font.setPixelSize(std::abs(height));
    return font;
}

QFont lookFont(const MottoLook& look, int pixelsPerInch) {
    QFont font = windowsFont(look.FontName, FontHeightFromSize(look.FontSize, pixelsPerInch));
    font.setBold(look.FontStyle.testFlag(FontStyle::Bold));
    font.setItalic(look.FontStyle.testFlag(FontStyle::Italic));
    font.setUnderline(look.FontStyle.testFlag(FontStyle::Underline));
    font.setStrikeOut(look.FontStyle.testFlag(FontStyle::Strikeout));
    return font;
}

QFont canvasFont(const MottoLook& look) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    // A ratio of 1.25 gives 96 * 1.25 = 120 dots per inch; without a screen the plain 96 is used.
    return lookFont(look, qRound(DefaultPixelsPerInch * ratio));
}

} // namespace velmora
