/*
 * Builds the text of a launcher file, writes it to the desktop folder, and removes it again if it
 * is unchanged. A program path goes through two layers of escaping in a fixed order: execLine
 * quotes it for the Exec key, then desktopEntryString escapes the whole value for the key file.
 * Writing and removing both take their bytes from desktopEntryText with the same icon name, and
 * that shared text is how a launcher is recognised as ours.
 */
#include "desktop/linux/DesktopEntry.h"

#include "base/PlatformError.h"
#include "desktop/Shell.h"
#include "desktop/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {

namespace {
const QString kIconName = QStringLiteral("velmora");
}

// Works on the bare argument and must run before desktopEntryString, which doubles the backslashes
// added here. For example a$b becomes "a\$b" with its quotes, and is stored in the file as
// "a\\$b".
QString quoteExecArgument(const QString& argument) {
    QString out;
    out.reserve(argument.size() + 2);
    out += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%'; // a literal percent sign is "%%"; a lone one is a field code
        out += c;
    }
    out += u'"';
    return out;
}

// Escapes the backslash along with the control characters, so that a backslash already in the
// value is not read back as the start of an escape. A line feed left raw would end the key and
// turn the rest of the value into a new line of the file.
QString desktopEntryString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString execLine(const QString& executablePath, const QString& argument) {
    // The leading space belongs to the tail, so an empty argument adds nothing at all to the line.
    const QString tail = argument.isEmpty() ? QString() : u' ' + quoteExecArgument(argument);
    // GLib looks for the program before it expands "%%", so a program whose path holds "%" is
    // never found and the launcher is refused. Such a path goes to sh as an argument instead,
    // where "%%" has become "%" by the time sh runs it.
    if (executablePath.contains(u'%'))
        return QStringLiteral("sh -c ") +
               quoteExecArgument(tail.isEmpty() ? QStringLiteral("exec \"$0\"")
                                                : QStringLiteral("exec \"$0\" \"$@\"")) +
               u' ' + quoteExecArgument(executablePath) + tail;
    // The sh form above passes the program as $0 and the argument, if there is one, through "$@",
    // so neither is parsed as shell code. With /opt/50%/app the line ends in "/opt/50%%/app", and
    // exec lets the program take the shell's place.
    return quoteExecArgument(executablePath) + tail;
}

// The result must depend on nothing but the three arguments, because removeDesktopShortcut
// rebuilds it to compare. Changing a line here means that launchers already written with the old
// text no longer match and are left in place.
QString desktopEntryText(const QString& name, const QString& executablePath,
                         const QString& iconName) {
    const QString folder = QFileInfo(executablePath).absolutePath();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + desktopEntryString(name) + u'\n';
    text += QStringLiteral("Exec=") + desktopEntryString(execLine(executablePath)) + u'\n';
    text += QStringLiteral("Path=") + desktopEntryString(folder) + u'\n';
    text += QStringLiteral("Icon=") + desktopEntryString(iconName) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    return text;
}

QString writeDesktopShortcut(const QString& desktopFolder, const QString& name,
                             const QString& executablePath) {
    if (desktopFolder.isEmpty() || !QFileInfo(desktopFolder).isDir())
        throw PlatformError(QStringLiteral("The desktop folder '%1' was not found")
                                .arg(QDir::toNativeSeparators(desktopFolder)));
    QString path = QDir(desktopFolder).filePath(name + QStringLiteral(".desktop"));
    // QSaveFile writes to a temporary file and puts it under the final name in commit, so a failed
    // write leaves an existing launcher as it was.
    QSaveFile file(path);
    const QByteArray bytes = desktopEntryText(name, executablePath, kIconName).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("Cannot create the shortcut '%1': %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    // A launcher runs only with its run bit set.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Set on the final path after the commit, since that is when the new file stands there.
    if (!QFile::setPermissions(path, perms))
        throw PlatformError(QStringLiteral("Cannot make the shortcut '%1' executable").arg(path));
    return path;
}

bool removeDesktopShortcut(const QString& desktopFolder, const QString& name,
                           const QString& executablePath) {
    if (desktopFolder.isEmpty())
        return false;
    const QString path = QDir(desktopFolder).filePath(name + QStringLiteral(".desktop"));
    QFile file(path);
    // Ours only as we wrote it, byte for byte: an edited launcher belongs to the user.
    const QByteArray ours = desktopEntryText(name, executablePath, kIconName).toUtf8();
    // One byte more than our text is asked for, so a file that starts with our text and goes on is
    // seen as different: for a text of 200 bytes, up to 201 are read. A missing, unreadable or
    // edited launcher gives false, while a failed removal of our own throws.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        file.read(ours.size() + 1) != ours)
        return false;
    file.close();
    if (!file.remove())
        throw PlatformError(
            QStringLiteral("Cannot remove the shortcut '%1': %2").arg(path, file.errorString()));
    return true;
}

void CreateDesktopShortcut(const QString& Name) {
    const QString path =
        writeDesktopShortcut(desktopFolder(), Name, QCoreApplication::applicationFilePath());
    // GNOME's desktop runs a launcher only once it is marked trusted.
    if (!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        shell().startDetached(QStringLiteral("gio"),
                              {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"),
                               QStringLiteral("true")});
}

} // namespace velmora
