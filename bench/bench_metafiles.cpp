// Metafiles of a few bytes that declare far more than the screen shows: processor time and
// peak memory of laying each out on an 800 x 600 canvas, each in a process of its own.
// bench_metafiles            writes the files and measures each
// bench_metafiles FILE       (the child) loads one file and prints "ms kb error"
// bench_metafiles --write DIR writes the files there, for a memory profiler
#include "compose/WallpaperRender.h"
#include "tests/compose/helpers/HostileMetafiles.h"
#include "tests/compose/helpers/PeakMemory.h"

#include "base/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// Loads one file after the one-time set-up (fonts, the libraries' tables) and prints the
// processor time of the load, the memory it added at its peak and whether it was refused.
int loadOne(const QString& path) {
    QImage canvas(800, 600, QImage::Format_RGB888);
    const QColor desktop(10, 120, 200);
    QTemporaryDir dir;
    const QString warmEmf = dir.filePath("warm.emf"), warmWmf = dir.filePath("warm.wmf");
    for (const auto& [name, bytes] :
         {std::pair{warmEmf, emfFile(textOut(10, 5, "WW"))},
          std::pair{warmWmf, wmfFile(wmr(0x041B, {80, 100, 20, 20}), QPoint(0, 0))}}) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 2;
        f.close();
        velmora::renderWallpaper(canvas, name, velmora::WallpaperLayout::Stretched, desktop, false);
    }
    const PeakMemory memory;
    QString error;
    const std::clock_t start = std::clock();
    try {
        velmora::renderWallpaper(canvas, path, velmora::WallpaperLayout::Stretched, desktop, false);
    } catch (const velmora::PlatformError& e) {
        error = e.message();
    }
    const double ms = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
    std::printf("%.0f %lld %s\n", ms, memory.grownBy() / 1024,
                error.isEmpty() ? "drawn" : "refused");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 2)
        return loadOne(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir temporary;
    const QDir dir(argc == 3 ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    const std::pair<const char*, QByteArray> files[] = {
        {"frame-16384.emf", hugeFrameFewRecords()},
        {"extents-6000.wmf", hugeExtents()},
        {"tiny-frame-huge-record.emf", tinyFrameHugeRecord()},
        {"many-small-records.emf", manySmallRecords(600000)},
    };
    std::printf("%-28s %10s %14s %16s  %s\n", "file", "bytes", "processor ms", "peak memory KB",
                "result");
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        f.close();
        if (argc == 3)
            continue;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {path});
        child.waitForFinished(-1);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || out.size() != 3) {
            std::printf("%-28s failed\n", name);
            continue;
        }
        std::printf("%-28s %10lld %14s %16s  %s\n", name, qint64(bytes.size()), out[0].constData(),
                    out[1].constData(), out[2].constData());
    }
    return 0;
}
