// Font-style text: any text gives a style, and a style's text reads back as that style.
#include "FuzzSupport.h"

#include "settings/FontStyleText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const velmora::FontStyles style = velmora::TextToFontStyle(text);
    if (velmora::TextToFontStyle(velmora::FontStyleToText(style)) != style) {
        std::abort();
    }
    return 0;
}
