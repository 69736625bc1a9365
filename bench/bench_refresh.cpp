// Wallpaper refresh cost: decoding a JPEG wallpaper and stretching it onto the canvas,
// measured against djpeg on the same file, and DCT-scaled decoding against a full decode.
#include "BenchPictures.h"
#include "compose/WallpaperLayout.h"
#include "compose/loaders/PictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

// An odd count, so the median is one measured run rather than a mean of two.
constexpr int Runs = 7;

// Takes the vector by value, so sorting leaves the caller's run order alone. The vector must not
// be empty. Seven samples give index 3, the fourth smallest, so one run slowed by other work on
// the machine does not move the result.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Divides nanoseconds by 1e6 to keep fractions of a millisecond, which the ratios need.
double timeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// What a refresh does with a stretched JPEG wallpaper: load, then lay out onto the canvas.
void refresh(QImage& canvas, const QString& path, QSize shrinkTo) {
    const QImage picture = velmora::loadPicture(path, shrinkTo);
    velmora::layoutWallpaper(canvas, picture, velmora::WallpaperLayout::Stretched, Qt::black);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Deletes the directory and both pictures when main returns, on the early error exits too.
    QTemporaryDir dir;
    const QString uhd = dir.filePath("uhd.jpg");
    const QString huge = dir.filePath("8k.jpg");
    std::printf("writing test pictures...\n");
    if (!writeBenchJpeg(uhd, 3840, 2160, 90, true) || !writeBenchJpeg(huge, 7680, 4320, 90, true)) {
        std::fprintf(stderr, "cannot write the test pictures\n");
        return 1;
    }
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    if (djpeg.isEmpty()) {
        std::fprintf(stderr, "djpeg not found\n");
        return 1;
    }
    std::printf("3840x2160: %lld bytes, 7680x4320: %lld bytes\n", QFile(uhd).size(),
                QFile(huge).size());

    QImage canvasUhd(3840, 2160, QImage::Format_RGB888);
    QImage canvasHd(1920, 1080, QImage::Format_RGB888);
    std::vector<double> ours, theirs, scaled, full;
    for (int i = 0; i < Runs; ++i) {
        // All four measurements take turns within a pass, so a gradual change in machine load or
        // clock speed touches each of them alike.
        ours.push_back(timeMs([&] { refresh(canvasUhd, uhd, QSize(3840, 2160)); }));
        theirs.push_back(timeMs([&] {
            // execute blocks until djpeg exits, so this time includes starting the process.
            QProcess::execute(djpeg,
                              {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), uhd});
        }));
        scaled.push_back(timeMs([&] { refresh(canvasHd, huge, QSize(1920, 1080)); }));
        // Same file and same canvas as the scaled run; only the size hint differs, so c / d shows
        // what shrinking during the decode saves.
        full.push_back(timeMs([&] { refresh(canvasHd, huge, QSize()); }));
    }
    const double a = median(ours), b = median(theirs), c = median(scaled), d = median(full);
    std::printf("median of %d runs\n", Runs);
    std::printf("3840x2160 load + stretch:            %8.1f ms\n", a);
    std::printf("djpeg -outfile /dev/null:            %8.1f ms\n", b);
    // Below 1 means the load and stretch beat djpeg: 23 ms against 20 ms gives 1.15, just within
    // the goal. The goals are printed for the reader and do not affect the exit code.
    std::printf("  ratio %.2f (goal <= 1.15)\n", a / b);
    std::printf("7680x4320 -> 1920x1080, DCT scaled:  %8.1f ms\n", c);
    std::printf("7680x4320 -> 1920x1080, full decode: %8.1f ms\n", d);
    std::printf("  ratio %.2f (goal <= 0.40)\n", c / d);
    return 0;
}
