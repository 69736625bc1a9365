// The JPEG loader on arbitrary bytes, at full size and shrunk for a small canvas.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::ensureGuiApplication();
    const auto bytes = velmora::fuzz::pictureBytes(data, size);
    velmora::fuzz::expectLoadOrError([&] { return velmora::loaders::loadJpeg(bytes, QSize()); });
    velmora::fuzz::expectLoadOrError(
        [&] { return velmora::loaders::loadJpeg(bytes, QSize(64, 48)); });
    return 0;
}
