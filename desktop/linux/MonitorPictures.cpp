/*
 * Cuts one wide picture into a BMP file per monitor, and finds the wide picture again from such a
 * file. The parts share one folder with a small text file that holds the absolute path of the
 * picture they were cut from. Writing goes parts first, then that path, then removal of parts no
 * longer wanted, so a failure on the way leaves the earlier parts on disk. File names carry a
 * content hash, which lets an unchanged part be reused.
 */
#include "desktop/linux/MonitorPictures.h"

#include "base/PlatformError.h"
#include "desktop/WholeFileWrite.h"
#include "desktop/linux/DesktopChooserSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>

namespace velmora {

namespace {
const QString kPrefix = QStringLiteral("MottoWallpaper-");
const QString kSuffix = QStringLiteral(".bmp");
const QString kSource = QStringLiteral("/source"); // the picture the parts were cut from

// A monitor name as it may appear in a file name: anything but letters, digits, '-' and '_'
// becomes '_'.
QString fileSafe(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    return out;
}

// Twelve hex digits are the first 48 bits of the hash, enough to tell one monitor's pictures apart
// while the file name stays short.
QString contentTag(const QImage& part) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < part.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(part.constScanLine(y)),
                                    part.bytesPerLine()));
    return QString::fromLatin1(hash.result().toHex().left(12));
}
} // namespace

QString monitorPicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/monitor-pictures");
}

QList<MonitorPicture> writeMonitorPictures(const QString& desktop, const QString& path,
                                           const QList<MonitorRect>& monitors) {
    // Throws, so the code after a call to it does not run; calls inside the write callbacks leave
    // through the same exception.
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3").arg(desktop, setFailure(), reason));
    };
    QImage picture(path, "BMP");
    if (picture.isNull())
        fail(QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(path)));
    QRect all;
    for (const MonitorRect& m : monitors)
        all |= m.rect;
    if (all.isEmpty())
        fail(QStringLiteral("the monitors have no size"));
    // The picture is in device pixels where the desktop may count in scaled ones.
    const double sx = double(picture.width()) / all.width();
    const double sy = double(picture.height()) / all.height();
    const QString folder = monitorPicturesFolder();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create %1").arg(folder));
    QList<MonitorPicture> parts;
    QStringList files;
    for (const MonitorRect& m : monitors) {
        // Moving by the box's top left makes coordinates start at 0, also where a monitor sits at
        // a negative position. Two 1920 wide monitors side by side and a 7680 wide picture give sx
        // = 7680 / 3840 = 2, so the right one is cut from x = 3840, 3840 wide.
        const QRect r = m.rect.translated(-all.topLeft());
        const QRect cut(qRound(r.x() * sx), qRound(r.y() * sy), qRound(r.width() * sx),
                        qRound(r.height() * sy));
        const QImage part = picture.copy(cut);
        const QString file =
            folder + u'/' + kPrefix + fileSafe(m.monitor) + u'-' + contentTag(part) + kSuffix;
        // The name holds the content hash, so a file already there is taken to be this part and is
        // not written again.
        if (!QFile::exists(file)) {
            const QString error = writeWholeFile(file, [&](QIODevice& out) {
                QImageWriter writer(&out, "BMP");
                if (!writer.write(part))
                    fail(QStringLiteral("cannot write %1: %2").arg(file, writer.errorString()));
            });
            if (!error.isEmpty())
                fail(QStringLiteral("cannot write %1: %2").arg(file, error));
        }
        parts.append({m.monitor, file});
        files << file;
    }
    const QString error = writeWholeFile(folder + kSource, [&](QIODevice& out) {
        if (out.write(QFileInfo(path).absoluteFilePath().toUtf8()) < 0)
            fail(QStringLiteral("cannot write %1: %2").arg(folder + kSource, out.errorString()));
    });
    if (!error.isEmpty())
        fail(QStringLiteral("cannot write %1: %2").arg(folder + kSource, error));
    // Comes last, because from here on the earlier parts are gone. The kept paths are compared as
    // text, so they must be built from the same folder string as in removeMonitorPictures.
    removeMonitorPictures(files);
    return parts;
}

// The path must lie directly in our folder, match our name pattern and exist. All parts share the
// one source file, so the answer is the picture of the latest cut.
QString monitorPictureSource(const QString& file) {
    const QFileInfo part(file);
    if (part.absolutePath() != QFileInfo(monitorPicturesFolder()).absoluteFilePath() ||
        !part.fileName().startsWith(kPrefix) || !part.fileName().endsWith(kSuffix) ||
        !part.exists())
        return {};
    QFile source(monitorPicturesFolder() + kSource);
    return source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
}

void removeMonitorPictures(const QStringList& keep) {
    QDir folder(monitorPicturesFolder());
    // The source file does not match this pattern and stays, even when keep is empty.
    for (const QString& name : folder.entryList({kPrefix + u'*' + kSuffix}, QDir::Files)) {
        const QString path = folder.filePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}

} // namespace velmora
