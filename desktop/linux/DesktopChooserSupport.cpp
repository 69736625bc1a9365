/*
 * Translates layouts to and from the TileWallpaper and WallpaperStyle strings, runs a desktop's
 * command-line tool, and manages the two spellings of our own picture's path. A backend asks
 * mustTell whether to write, writes the name pictureToShow gives, and passes what it later reads
 * through pictureAskedFor, which undoes the spelling. Every failure of a tool leaves
 * runDesktopTool as a PlatformError. No function here keeps state between calls.
 */
#include "desktop/linux/DesktopChooserSupport.h"

#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"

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
const QString& kOwnName = MottoWallpaperName;
const QString kOtherSpelling = QStringLiteral("/./") + kOwnName;

bool isOwn(const QString& path) {
    return fileNamePart(path) == kOwnName;
}

// WallpaperStyle by layout; tiled is TileWallpaper "1" instead.
constexpr LayoutName<QStringView> kStyles[] = {{DesktopLayout::Centred, u"0"},
                                               {DesktopLayout::Stretched, u"2"},
                                               {DesktopLayout::Fill, u"10"},
                                               {DesktopLayout::Fit, u"6"},
                                               {DesktopLayout::Span, u"22"}};
} // namespace

DesktopLayout layoutOf(const LiveWallpaper& wallpaper) {
    if (wallpaper.tileWallpaper == QLatin1String("1"))
        return DesktopLayout::Tiled;
    // An empty or unknown style matches no row and so reads as stretched.
    return layoutOfNative(kStyles, QStringView(wallpaper.wallpaperStyle), DesktopLayout::Stretched);
}

LiveWallpaper liveWallpaper(const QString& path, DesktopLayout layout) {
    if (layout == DesktopLayout::Tiled)
        return {path, QStringLiteral("1"), QStringLiteral("0")};
    return {path, QStringLiteral("0"), nativeOf(kStyles, layout, u"2").toString()};
}

QString runDesktopTool(const QString& desktop, const QString& what, const QString& program,
                       const QStringList& args, const QProcessEnvironment& environment) {
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3: %4").arg(desktop, what, program, reason));
    };
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        fail(QStringLiteral("the program was not found"));
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(found, args);
    if (!process.waitForStarted(kToolTimeoutMs))
        fail(process.errorString());
    // Closes the tool's standard input, so a tool that reads it meets end of file instead of
    // waiting until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // The killed tool gets a second to end before fail throws and the process object is
        // destroyed. Starting and finishing each have their own ten seconds, so a call can block
        // for about twenty.
        process.kill();
        process.waitForFinished(1000);
        fail(QStringLiteral("no answer within %1 seconds").arg(kToolTimeoutMs / 1000));
    }
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // The tool's own error text is preferred; the exit code or the crash is named only when it
        // printed none.
        if (reason.isEmpty())
            reason = process.exitStatus() == QProcess::NormalExit
                         ? QStringLiteral("ended with code %1").arg(process.exitCode())
                         : QStringLiteral("crashed");
        fail(reason);
    }
    return output;
}

QString pictureToShow(const QString& wanted, const QStringList& shownNow) {
    if (!isOwn(wanted))
        return wanted;
    QString plain = pictureAskedFor(wanted);
    // With "/p/MottoWallpaper.bmp" shown, the name and its slash are cut off and
    // "/p/./MottoWallpaper.bmp" comes back. With that one shown, nothing matches and the plain
    // path is returned, so repeated calls alternate.
    for (const QString& shown : shownNow)
        if (shown == plain)
            return plain.chopped(kOwnName.size() + 1) + kOtherSpelling;
    return plain;
}

QString pictureAskedFor(const QString& shown) {
    if (!shown.endsWith(kOtherSpelling))
        return shown;
    return shown.chopped(kOtherSpelling.size()) + u'/' + kOwnName;
}

bool mustTell(const QString& wanted, const QString& shown) {
    return isOwn(wanted) || pictureAskedFor(shown) != wanted;
}

} // namespace velmora
