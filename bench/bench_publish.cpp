// Times the motto cycle and the JPEG export on a 3840x2160 wallpaper against the command-line
// tools doing the same work, in one run. Everything happens in a temporary HOME with a fake
// screen and no live desktop, so the user's store and wallpaper are never touched.

#include "compose/Canvas.h"
#include "compose/MottoDrawing.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "publish/BitmapFile.h"
#include "publish/JpegExport.h"
#include "settings/MottoSettings.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/TestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace velmora;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// An odd count, so that the middle element of the sorted times is the true median: index 3 of 7.
constexpr int kRuns = 7;
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/arphic/ukai.ttc");
const QStringList kMotto = {QStringLiteral("天行健，君子以自强不息"),
                            QStringLiteral("地势坤，君子以厚德载物")};

// Processor time of this process and its finished children, in ms: less disturbed than
// the wall clock when other work shares the machine.
double cpuMs() {
    double total = 0;
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so a tool's time
    // shows up here only after run() has waited for it.
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                 double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

struct Timing {
    double wall; // median wall-clock ms
    double cpu;  // median processor ms
};

// Runs the work kRuns times and takes the two medians separately, so the wall and the processor
// figure may come from different runs. The processor clock is read outside the wall-clock span,
// which keeps the cost of reading it out of the wall time.
Timing measure(const std::function<void()>& work) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        work();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// Runs a tool to its end, for ten minutes at most. A tool that can't start, takes too long or
// returns non-zero ends the whole benchmark, so no ratio is worked out from a failed run.
void run(const QString& program, const QStringList& args, const QString& stdoutFile = {}) {
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        std::exit(1);
    }
}

// Something like a photograph: smooth light with fine grain, so the JPEG is of a usual size.
QImage photo() {
    QImage img(kWidth, kHeight, QImage::Format_RGB888);
    quint32 v = 12345;
    for (int y = 0; y < kHeight; ++y) {
        // QImage aligns its rows to four bytes, so each row's start is asked for instead of
        // computed from the width.
        uchar* p = img.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            v = v * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the grain runs from -4 to 3.
            const int grain = int(v >> 29) - 4;
            // Without grain, red climbs from 40 at the left to 219 at the right: x = 1920 gives 40
            // + 1920 * 180 / 3840 = 130. Green climbs downwards in the same way, and blue falls
            // along the diagonal from 200 to 81.
            p[3 * x] = uchar(qBound(0, 40 + x * 180 / kWidth + grain, 255));
            p[3 * x + 1] = uchar(qBound(0, 60 + y * 150 / kHeight + grain, 255));
            p[3 * x + 2] = uchar(qBound(0, 200 - (x + y) * 120 / (kWidth + kHeight) + grain, 255));
        }
    }
    return img;
}

// Prints both timings and their ratios, ours divided by the tool's, so below 1 means faster than
// the tool. Wall and processor time must both meet the goal: 100 ms against 80 ms is 1.25 and just
// passes a goal of 1.25.
void report(const char* what, Timing ours, const char* tool, Timing theirs, double goal) {
    const double wall = ours.wall / theirs.wall, cpu = ours.cpu / theirs.cpu;
    std::printf("%-36s wall %7.1f ms, cpu %7.1f ms | %-31s wall %7.1f ms, cpu %7.1f ms | "
                "ratio wall %.2f, cpu %.2f (goal <= %.2f) %s\n",
                what, ours.wall, ours.cpu, tool, theirs.wall, theirs.cpu, wall, cpu, goal,
                wall <= goal && cpu <= goal ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    // The environment has to be complete before QGuiApplication is constructed, as Qt picks its
    // platform plugin there. A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toUtf8());
    QDir(home.path()).mkpath(".config/velmora");
    QDir(home.path()).mkpath("Documents");
    QGuiApplication app(argc, argv);

    const QString dir = home.path();
    // Redirected before the first Registry object is made below, so that the wallpaper values go
    // into the temporary store. The doubles that follow are declared ahead of the overrides
    // pointing at them and so outlive them.
    const ScopedOverride store(Registry::setStoreFile, dir + "/.config/velmora/user.reg");
    StoreOnlyDesktop noDesktop;
    const ScopedOverride desktop(setLiveDesktop, &noDesktop);
    FakeScreen fakeScreen(QRect(0, 0, kWidth, kHeight), QRect(0, 0, kWidth, kHeight - 40));
    const ScopedOverride screenOverride(setScreenService, &fakeScreen);

    // The wallpaper: a baseline JPEG of quality 90 made by cjpeg from raw pixels.
    const QString ppm = dir + "/photo.ppm";
    const QString wallpaper = dir + "/wallpaper.jpg";
    photo().save(ppm, "PPM");
    run("cjpeg", {"-quality", "90", "-outfile", wallpaper, ppm});
    {
        // The inner block destroys reg before any timing starts.
        Registry reg;
        reg.OpenKey(QString::fromLatin1("Control Panel\\Desktop"), true);
        reg.WriteString("Wallpaper", wallpaper);
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "2");
    }

    MottoSettings settings;
    settings.CurrentMottoFile = "bench.txt";
    settings.MottoPosition = 4;
    settings.MaxMottoLines = 20;
    settings.XMargin = 20;
    settings.YMargin = 20;
    QFont font(QStringLiteral("AR PL UKai CN"));
    font.setPixelSize(64);
    const QColor colour(200, 30, 30);

    QImage canvas;
    CanvasState state;
    const QString bitmap = dir + "/Documents/MottoWallpaper.bmp";
    const Timing cycle = measure([&] {
        // Set again in each run, so that whatever a refresh does to the flag, the next run starts
        // with it true.
        state.FirstRefresh = true;
        refreshCanvas(canvas, state, settings.CurrentMottoFile);
        const MottoDrawResult drawn = drawMotto(canvas, kMotto, font, colour, settings);
        // A cycle that skipped the drawing would look faster than it is, so the benchmark stops
        // instead.
        if (!drawn.placed) {
            std::fprintf(stderr, "the motto was not drawn\n");
            std::exit(1);
        }
        saveBitmap(canvas, bitmap);
    });
    const Timing refreshOnly = measure([&] {
        state.FirstRefresh = true;
        refreshCanvas(canvas, state, settings.CurrentMottoFile);
    });
    // Saves what the refresh runs above left in canvas, so it has to come after them.
    const Timing saveOnly = measure([&] { saveBitmap(canvas, bitmap); });

    const QString djpegOut = dir + "/djpeg.bmp";
    // djpeg writes the picture to its standard output, which run() sends to the file. It only
    // decodes and saves, with no text to draw.
    const Timing djpeg = measure([&] { run("djpeg", {"-bmp", wallpaper}, djpegOut); });

    const QString convertProgram =
        QFile::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    const QString magickOut = dir + "/magick.bmp";
    // The "!" in the size makes convert ignore the aspect ratio and produce exactly 3840 x 2160.
    // One command decodes, resizes, draws the text and saves, to match the whole cycle.
    const Timing magick = measure([&] {
        run(convertProgram,
            {wallpaper, "-resize", QStringLiteral("%1x%2!").arg(kWidth).arg(kHeight), "-font",
             kFontFile, "-pointsize", "48", "-fill", colour.name(), "-gravity", "center",
             "-annotate", "+0+0", kMotto.join('\n'), "-type", "TrueColor", "BMP3:" + magickOut});
    });

    // The export: the composed canvas, and the same pixels for cjpeg.
    const QString canvasPpm = dir + "/canvas.ppm";
    // Written outside the timed part, so cjpeg isn't charged for making its input. Its time does
    // include starting the process and reading this file, while exportJpeg takes the canvas
    // straight from memory.
    canvas.save(canvasPpm, "PPM");
    const QString exported = dir + "/export.jpg";
    const Timing exportMs = measure([&] { exportJpeg(canvas, exported); });
    const QString cjpegOut = dir + "/cjpeg.jpg";
    const Timing cjpeg = measure([&] {
        run("cjpeg", {"-progressive", "-quality", "90", "-outfile", cjpegOut, canvasPpm});
    });

    std::printf("bench_publish: %dx%d, median of %d runs\n", kWidth, kHeight, kRuns);
    std::printf("  refresh alone %.1f ms (cpu %.1f), bitmap save alone %.1f ms (cpu %.1f)\n",
                refreshOnly.wall, refreshOnly.cpu, saveOnly.wall, saveOnly.cpu);
    report("cycle (refresh, draw, save bitmap)", cycle, "djpeg -bmp", djpeg, 1.25);
    report("cycle (refresh, draw, save bitmap)", cycle, "convert, same composition", magick, 0.5);
    report("JPEG export", exportMs, "cjpeg -progressive -quality 90", cjpeg, 1.1);
    // The file sizes show whether the two encoders' times belong to comparable output.
    std::printf("  sizes: export %lld bytes, cjpeg %lld bytes\n", QFileInfo(exported).size(),
                QFileInfo(cjpegOut).size());
    return 0;
}
