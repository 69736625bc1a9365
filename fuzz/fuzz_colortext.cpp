// Colour text: any text is a colour or the conversion error, and every colour's text reads
// back as the same colour.
#include "FuzzSupport.h"

#include "settings/ColorText.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const std::int32_t value = velmora::StringToColor(text);
        if (velmora::StringToColor(velmora::ColorToString(value)) != value) {
            std::abort();
        }
    } catch (const velmora::PlatformError&) {
    }
    if (size >= 4) {
        std::int32_t value;
        std::memcpy(&value, data, 4);
        if (velmora::StringToColor(velmora::ColorToString(value)) != value) {
            std::abort();
        }
    }
    return 0;
}
