#include "desktop/linux/DesktopChooserSupport.h"

#include "desktop/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace velmora {

namespace {
constexpr int kToolTimeoutMs = 10000;

QString shownFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/shown-picture");
}
QString sourceRecord() {
    return shownFolder() + QStringLiteral("/source");
}
QString secondName(const QString& wanted) {
    return shownFolder() + QStringLiteral("/picture/") + QFileInfo(wanted).fileName();
}
} // namespace

WallpaperLayout layoutOf(const LiveWallpaper& wallpaper) {
    if (wallpaper.tileWallpaper == QLatin1String("1"))
        return WallpaperLayout::Tiled;
    if (wallpaper.wallpaperStyle == QLatin1String("0"))
        return WallpaperLayout::Centred;
    return WallpaperLayout::Stretched;
}

LiveWallpaper liveWallpaper(const QString& path, WallpaperLayout layout) {
    switch (layout) {
    case WallpaperLayout::Tiled:
        return {path, QStringLiteral("1"), QStringLiteral("0")};
    case WallpaperLayout::Centred:
        return {path, QStringLiteral("0"), QStringLiteral("0")};
    case WallpaperLayout::Stretched:
        break;
    }
    return {path, QStringLiteral("0"), QStringLiteral("2")};
}

QString runDesktopTool(const QString& desktop, const QString& what, const QString& program,
                       const QStringList& args) {
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3: %4").arg(desktop, what, program, reason));
    };
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        fail(QStringLiteral("the program was not found"));
    QProcess process;
    process.start(found, args);
    if (!process.waitForStarted(kToolTimeoutMs))
        fail(process.errorString());
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        fail(QStringLiteral("no answer within %1 seconds").arg(kToolTimeoutMs / 1000));
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (reason.isEmpty())
            reason = process.exitStatus() == QProcess::NormalExit
                         ? QStringLiteral("ended with code %1").arg(process.exitCode())
                         : QStringLiteral("crashed");
        fail(reason);
    }
    return output;
}

QString pictureToShow(const QString& wanted, const QStringList& shownNow) {
    if (wanted.isEmpty() || !shownNow.contains(wanted))
        return wanted;
    // The desktop shows wanted already, so it is not showing the old second name: safe to drop.
    QDir(shownFolder()).removeRecursively();
    const QString second = secondName(wanted);
    if (!QDir().mkpath(QFileInfo(second).path()))
        return wanted;
    const QByteArray from = QFile::encodeName(wanted);
    const QByteArray to = QFile::encodeName(second);
    if (::link(from.constData(), to.constData()) != 0 && !QFile::copy(wanted, second))
        return wanted; // the desktop may keep the old picture, but it is still told the right file
    QSaveFile record(sourceRecord());
    if (!record.open(QIODevice::WriteOnly) || record.write(wanted.toUtf8()) < 0 || !record.commit())
        return wanted;
    return second;
}

QString pictureAskedFor(const QString& shown) {
    if (shown.isEmpty() || !shown.startsWith(shownFolder() + QLatin1Char('/')))
        return shown;
    QFile record(sourceRecord());
    if (!record.open(QIODevice::ReadOnly))
        return shown;
    const QString source = QString::fromUtf8(record.readAll());
    return secondName(source) == shown ? source : shown;
}

} // namespace velmora
