#pragma once

#include "base/PlatformError.h"
#include "compose/loaders/LoaderSupport.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// Processor time of this thread in seconds: unlike libFuzzer's -timeout (the wall clock), it
// does not grow when the machine is busy or the fuzzer runs at a low priority.
inline double threadSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A refused input is a normal outcome; anything else escaping a loader is a finding, and so is
// a load over the time budget that scripts/fuzz.sh gives in VELMORA_FUZZ_CPU_SECONDS.
template <typename Load> void expectLoadOrError(Load load) {
    static const double budget = qEnvironmentVariable("VELMORA_FUZZ_CPU_SECONDS").toDouble();
    const double start = threadSeconds();
    try {
        const QImage image = load();
        if (image.isNull() || image.width() > loaders::MaxPictureSide ||
            image.height() > loaders::MaxPictureSide) {
            std::abort();
        }
    } catch (const PlatformError&) {
    }
    const double spent = threadSeconds() - start;
    if (budget > 0 && spent > budget) {
        std::fprintf(stderr, "over the time budget: %.2f s of processor time\n", spent);
        std::abort();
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
