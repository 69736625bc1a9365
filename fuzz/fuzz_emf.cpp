// The EMF loader on arbitrary bytes: played onto the fuzzing canvas, or the load error.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::ensureGuiApplication();
    velmora::fuzz::expectLoadOrError([&] {
        return velmora::loaders::loadEmf(velmora::fuzz::pictureBytes(data, size),
                                         velmora::fuzz::stretchedOnCanvas)
            .image;
    });
    return 0;
}
