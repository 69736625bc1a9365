/*
 * Turns starting at login on and off by writing or deleting a desktop entry in the user's
 * autostart folder. No other state is kept: whether the feature is on is worked out from the file
 * at each query, by a marker line that entryText appends and ours looks for. The change makes the
 * same check first, so a file without the marker reads as off and is neither overwritten nor
 * deleted.
 */
#include "desktop/LoginStart.h"

#include "base/PlatformError.h"
#include "desktop/WholeFileWrite.h"
#include "desktop/linux/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>

namespace velmora {

namespace {

// Marks the entries this program wrote; a file of the same name without it is the user's.
const QByteArray kMark = QByteArrayLiteral("X-Velmora-LoginStart=true");

QString entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/com.quorvane.velmora.desktop");
}

// The marker has to be a whole line, exactly; a missing or unreadable file counts as not ours.
bool ours(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(kMark);
}

QByteArray entryText() {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Velmora\n");
    text +=
        QStringLiteral("Exec=") +
        desktopEntryString(execLine(QCoreApplication::applicationFilePath(), kLoginStartArgument)) +
        u'\n';
    text += QStringLiteral("Icon=velmora\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8() + kMark + '\n';
}

} // namespace

bool loginStartEnabled() {
    return ours(entryPath());
}

// Turning off with no entry present does nothing. Turning on rewrites an entry of ours, which
// refreshes its Exec line if the program has moved.
void setLoginStart(bool enabled) {
    const QString path = entryPath();
    const bool exists = QFile::exists(path);
    if (exists && !ours(path))
        throw PlatformError(QStringLiteral("'%1' was not written by Velmora and is left as it is")
                                .arg(QDir::toNativeSeparators(path)));
    if (!enabled) {
        if (exists && !QFile::remove(path))
            throw PlatformError(
                QStringLiteral("Cannot remove '%1'").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The autostart folder may not exist yet; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw PlatformError(
            QStringLiteral("Cannot create the folder of '%1'").arg(QDir::toNativeSeparators(path)));
    const QByteArray bytes = entryText();
    const QString error = writeWholeFile(path, [&](QIODevice& out) { out.write(bytes); });
    if (!error.isEmpty())
        throw PlatformError(
            QStringLiteral("Cannot write '%1': %2").arg(QDir::toNativeSeparators(path), error));
}

} // namespace velmora
