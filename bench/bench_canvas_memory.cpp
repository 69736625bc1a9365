// Peak memory of a wallpaper refresh against the canvas's own size, for a 16384 x 16384 JPEG
// centred and stretched on a 1920 x 1080 canvas, and the time of an SVG refresh at 3840 x 2160
// against rsvg-convert of the same file. Each measurement runs in a fresh process of its own.
#include "BenchPictures.h"
#include "base/PlatformError.h"
#include "compose/WallpaperRender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The child: one refresh, then the peak resident size above what it had before the canvas.
int measure(const QString& layoutName, const QString& path, int width, int height,
            const QString& saveTo) {
    const auto layout = layoutName == u"centred"     ? velmora::WallpaperLayout::Centred
                        : layoutName == u"stretched" ? velmora::WallpaperLayout::Stretched
                                                     : velmora::WallpaperLayout::Fill;
    const qint64 before = statusKb("VmRSS:");
    QImage canvas(width, height, QImage::Format_RGB888);
    canvas.fill(Qt::black);
    QElapsedTimer t;
    t.start();
    try {
        velmora::renderWallpaper(canvas, path, layout, Qt::black);
    } catch (const velmora::PlatformError& e) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(e.message()));
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const qint64 peak = statusKb("VmHWM:");
    std::printf("%lld %.1f\n", peak - before, ms);
    if (!saveTo.isEmpty())
        canvas.save(saveTo);
    return 0;
}

struct Result {
    qint64 kb = -1;
    double ms = 0;
};

Result runChild(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    const QByteArray errors = p.readAllStandardError().trimmed();
    if (!errors.isEmpty())
        std::printf("  (%s)\n", errors.constData());
    if (p.exitCode() != 0 || parts.size() != 2)
        return {};
    return {parts[0].toLongLong(), parts[1].toDouble()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Peak memory of a refresh of 16384 x 16384 JPEGs, centred and stretched on 1920 x 1080.
int benchJpegMemory(const QTemporaryDir& dir) {
    const QString big = dir.filePath("big.jpg");
    const QString bigProgressive = dir.filePath("big-progressive.jpg");
    std::printf("writing 16384 x 16384 JPEGs...\n");
    std::fflush(stdout);
    if (!writeBenchJpeg(big, 16384, 16384, 85, false) ||
        !writeBenchJpeg(bigProgressive, 16384, 16384, 85, false, true))
        return 1;
    std::printf("baseline %lld bytes, progressive %lld bytes\n", QFile(big).size(),
                QFile(bigProgressive).size());
    const double canvasKb = 1920.0 * 1080 * 3 / 1024;
    std::printf("canvas 1920x1080x3 = %.0f KiB; goal: peak above start <= 3x canvas\n", canvasKb);
    for (const QString& file : {big, bigProgressive}) {
        for (const char* layout : {"centred", "stretched"}) {
            const Result r = runChild({QStringLiteral("--child"), QString::fromLatin1(layout), file,
                                       QStringLiteral("1920"), QStringLiteral("1080")});
            std::printf("%-12s %-10s peak +%7lld KiB = %5.2fx canvas, %7.1f ms\n",
                        file == big ? "baseline" : "progressive", layout, r.kb, r.kb / canvasKb,
                        r.ms);
        }
    }
    return 0;
}

// An SVG wallpaper refresh at 3840 x 2160 against rsvg-convert of the same file.
int benchSvgTime(const QTemporaryDir& dir) {
    // SVG at 3840 x 2160: a drawing both renderers draw in full.
    const QString svg = dir.filePath("wallpaper.svg");
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (!writeBenchSvg(svg) || rsvg.isEmpty()) {
        std::fprintf(stderr, "cannot write the SVG, or rsvg-convert (librsvg2-bin) missing\n");
        return 1;
    }
    std::vector<double> ours, oursWhole, theirs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer whole;
        whole.start();
        ours.push_back(runChild({QStringLiteral("--child"), QStringLiteral("stretched"), svg,
                                 QStringLiteral("3840"), QStringLiteral("2160")})
                           .ms);
        oursWhole.push_back(whole.nsecsElapsed() / 1e6);
        QElapsedTimer t;
        t.start();
        QProcess::execute(rsvg, {QStringLiteral("-w"), QStringLiteral("3840"), QStringLiteral("-h"),
                                 QStringLiteral("2160"), QStringLiteral("-o"),
                                 dir.filePath("rsvg.png"), svg});
        theirs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("SVG 3840x2160 refresh (in process): %8.1f ms\n", a);
    std::printf("  the same, whole child process:     %8.1f ms\n", median(oursWhole));
    std::printf("rsvg-convert to PNG (whole process): %8.1f ms\n", b);
    std::printf("  ratio %.2f (goal <= 1.2)\n", a / b);
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --child LAYOUT FILE WIDTH HEIGHT [PNG]: one measurement, the canvas saved when asked.
    if (args.size() >= 6 && args[1] == u"--child")
        return measure(args[2], args[3], args[4].toInt(), args[5].toInt(), args.value(6));

    // --jpeg or --svg: that part alone.
    QTemporaryDir dir;
    int failed = 0;
    if (!args.contains(u"--svg"))
        failed |= benchJpegMemory(dir);
    if (!args.contains(u"--jpeg"))
        failed |= benchSvgTime(dir);
    return failed;
}
