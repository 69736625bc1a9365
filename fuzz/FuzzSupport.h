#pragma once

#include "base/PlatformError.h"
#include "compose/loaders/LoaderSupport.h"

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

// The screen the fuzzed pictures are shown on. scripts/fuzz.sh sets libFuzzer's memory limit
// from it: the program's budget is three canvases of it above the program's own.
inline constexpr QSize FuzzCanvas(1024, 768);

// The whole picture stretched over FuzzCanvas, as the default layout shows it.
inline PictureView stretchedOnCanvas(QSize natural) {
    return {QRect(QPoint(0, 0), natural), FuzzCanvas};
}

inline loaders::PictureBytes pictureBytes(const std::uint8_t* data, std::size_t size) {
    return {QStringLiteral("fuzz"), data, static_cast<qint64>(size)};
}

} // namespace velmora::fuzz
