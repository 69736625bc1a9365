// SVG drawings are a Linux desktop's wallpapers; the Windows build carries no SVG renderer.
#include "compose/loaders/LoaderSupport.h"

namespace velmora::loaders {

Picture loadSvg(const PictureBytes& file, const ViewOf&) {
    throwError(QStringLiteral("Cannot read the picture \"%1\": SVG drawings are not supported on "
                              "Windows")
                   .arg(file.path));
}

} // namespace velmora::loaders
