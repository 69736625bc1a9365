#pragma once

#include "compose/loaders/LoaderSupport.h"
#include "base/PlatformError.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared by the fuzz targets: every one defines LLVMFuzzerTestOneInput, which libFuzzer drives
// in the fuzzing build and ReplayMain.cpp drives over the stored inputs in the normal build.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace velmora::fuzz {

// Loaders draw text and scale pictures, which needs a GUI application but no display.
inline void ensureGuiApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// A refused input is a normal outcome; anything else escaping a loader is a finding.
template <typename Load> void expectLoadOrError(Load load) {
    try {
        const QImage image = load();
        if (image.isNull() || image.width() > loaders::MaxPictureSide ||
            image.height() > loaders::MaxPictureSide) {
            std::abort();
        }
    } catch (const PlatformError&) {
    }
}

inline loaders::PictureBytes pictureBytes(const std::uint8_t* data, std::size_t size) {
    return {QStringLiteral("fuzz"), data, static_cast<qint64>(size)};
}

} // namespace velmora::fuzz
