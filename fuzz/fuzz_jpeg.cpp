// The JPEG loader on arbitrary bytes: whole, shrunk for a small canvas, and a part cropped
// out of the middle as a centred picture shows it.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::ensureGuiApplication();
    const auto bytes = fuzz::pictureBytes(data, size);
    const ViewOf whole = [](QSize n) { return PictureView{QRect(QPoint(0, 0), n), n}; };
    const ViewOf shrunk = [](QSize n) {
        return PictureView{QRect(QPoint(0, 0), n), QSize(64, 48).boundedTo(n)};
    };
    const ViewOf middle = [](QSize n) {
        const QRect part(n.width() / 3, n.height() / 3, std::max(1, n.width() / 3),
                         std::max(1, n.height() / 3));
        return PictureView{part, part.size()};
    };
    for (const ViewOf& view : {whole, shrunk, middle}) {
        fuzz::expectLoadOrError([&] { return loaders::loadJpeg(bytes, view).image; });
    }
    return 0;
}
