/*
 * Turns a path into a decoded picture: settles on a format, opens the file, then decodes it or
 * follows it to another picture. The format comes from the name, from the file its links lead to
 * or from the leading bytes, and bytes that contradict the name are tried first. Wallpaper
 * packages and background XML lead back into the same search, with a depth counter passed along so
 * that a chain of them ends. The caller's view travels down to the decoder unchanged, except that
 * a transition's second picture gets the first one's frame.
 */
#include "compose/loaders/PictureLoader.h"

#include "base/PlatformError.h"
#include "compose/loaders/LoaderSupport.h"
#include "compose/loaders/WallpaperSources.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace velmora {

namespace {

// A background XML may name another; real ones never nest deeper than this.
constexpr int MaxIndirection = 4;

// Looks at the last path component alone, so a dot in a folder name is no extension: "/a.b/pic"
// gives an empty text and "x.tar.PNG" gives "PNG", case kept.
QString extensionOf(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// Our name for the format a file's extension promises; empty when nothing reads it.
QByteArray formatOfExtension(const QString& ext) {
    const QByteArray lower = ext.toLower().toLatin1();
    // Aliases are folded into one name because load compares this result with formatOfContent;
    // otherwise a correct .jpg would look like a mismatch.
    if (lower == "jpg" || lower == "jpeg")
        return "jpeg";
    if (lower == "tif")
        return "tiff";
    static const QByteArray own[] = {"bmp", "tiff", "ico", "wmf", "emf", "svg", "svgz", "xml"};
    for (const QByteArray& f : own)
        if (lower == f)
            return f;
    return !lower.isEmpty() && QImageReader::supportedImageFormats().contains(lower) ? lower
                                                                                     : QByteArray();
}

// The size test keeps the compare inside the buffer: " EMF" at 40 needs at least 44 bytes. The
// length ends at the first zero byte, so a signature containing one cannot be passed here.
bool startsWith(const loaders::PictureBytes& f, const char* magic, qsizetype at = 0) {
    const auto n = static_cast<qsizetype>(qstrlen(magic));
    return f.size >= at + n && std::memcmp(f.data + at, magic, size_t(n)) == 0;
}

// The format the bytes are in, where they say so; empty when they do not.
QByteArray formatOfContent(const loaders::PictureBytes& f) {
    if (startsWith(f, "BM"))
        return "bmp";
    if (startsWith(f, "\xff\xd8\xff"))
        return "jpeg";
    // Compared byte by byte because the signature contains a zero; both byte orders count.
    if (f.size >= 4 && ((f.data[0] == 'I' && f.data[1] == 'I' && f.data[2] == 42 && !f.data[3]) ||
                        (f.data[0] == 'M' && f.data[1] == 'M' && !f.data[2] && f.data[3] == 42)))
        return "tiff";
    if (startsWith(f, "\xd7\xcd\xc6\x9a"))
        return "wmf";
    if (startsWith(f, " EMF", 40) && f.data[0] == 1 && f.data[1] == 0)
        return "emf";
    if (startsWith(f, "\x1f\x8b"))
        return "svgz";
    const QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(f.data),
                                                    qsizetype(std::min<qint64>(f.size, 4096)));
    // Tested before "<svg", so text holding both counts as a background.
    if (head.contains("<background"))
        return "xml";
    if (head.contains("<svg"))
        return "svg";
    QBuffer buffer;
    buffer.setData(head.size() == f.size ? head : QByteArray(head.constData(), head.size()));
    buffer.open(QIODevice::ReadOnly);
    const QByteArray qt = QImageReader::imageFormat(&buffer);
    // An SVG answer from Qt counts as no answer, which leaves the choice to the file's name.
    return qt == "svg" || qt == "svgz" ? QByteArray() : qt;
}

// Expects xml to be handled already, since a format not listed here goes to Qt's reader. TIFF and
// ICO are decoded whole and then cut to the view.
Picture decode(const loaders::PictureBytes& file, const QByteArray& format, const ViewOf& view) {
    using namespace loaders;
    if (format == "bmp")
        return loadBmp(file, view);
    if (format == "jpeg")
        return loadJpeg(file, view);
    if (format == "svg" || format == "svgz")
        return loadSvg(file, view);
    if (format == "tiff")
        return viewOfWhole(loadTiff(file), view);
    if (format == "ico")
        return viewOfWhole(loadIco(file), view);
    if (format == "wmf")
        return loadWmf(file, view);
    if (format == "emf")
        return loadEmf(file, view);
    return loadWithQt(file, format, view);
}

// Declared ahead because it and load call each other.
Picture decodeOrPick(const loaders::PictureFile& file, const QByteArray& format, const ViewOf& view,
                     QSize screen, const QDateTime& now, int depth);

Picture load(const QString& path, const ViewOf& view, QSize screen, const QDateTime& now,
             int depth) {
    const QString ext = extensionOf(path);
    QByteArray format = formatOfExtension(ext);
    if (format.isEmpty() || QFileInfo(path).isDir()) {
        // A KDE wallpaper package: its folder, or its metadata inside.
        const QString package = loaders::kdePackageRoot(path);
        const QString picture =
            package.isEmpty() ? QString() : loaders::kdePackagePicture(package, screen);
        // At the depth limit the package is not followed and the path goes on as if it were none.
        if (!picture.isEmpty() && depth < MaxIndirection)
            return load(picture, view, screen, now, depth + 1);
    }
    const QFileInfo info(path);
    if (format.isEmpty() && info.isFile() && info.isReadable()) {
        // A name that hides the format (desktop-base's "default" link, Windows'
        // TranscodedWallpaper): the file the links lead to names it, else the content does.
        format = formatOfExtension(extensionOf(info.canonicalFilePath()));
        if (format.isEmpty()) {
            const loaders::PictureFile file(path);
            const QByteArray content = formatOfContent(file.head());
            // The name gave no format to fall back on, so an error from this decode reaches the
            // caller.
            if (!content.isEmpty())
                return decodeOrPick(file, content, view, screen, now, depth);
        }
    }
    if (format.isEmpty())
        loaders::throwError(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));

    const loaders::PictureFile file(path);
    // The content decides where it tells; a file that hides its format goes by its name.
    const QByteArray content = formatOfContent(file.head());
    // A .png holding JPEG bytes is tried as jpeg first, and as png only if that throws. The first
    // error is dropped, so the caller sees the one from the second try.
    if (!content.isEmpty() && content != format) {
        try {
            return decodeOrPick(file, content, view, screen, now, depth);
        } catch (const PlatformError&) {
            // Not what it looked like either: the name's format has the last word.
        }
    }
    return decodeOrPick(file, format, view, screen, now, depth);
}

Picture decodeOrPick(const loaders::PictureFile& file, const QByteArray& format, const ViewOf& view,
                     QSize screen, const QDateTime& now, int depth) {
    const QString& path = file.path();
    if (format == "xml") {
        // Depth starts at 0, so an XML is followed at depths 0 to 3 and refused at 4. This also
        // stops a background that names itself.
        if (depth >= MaxIndirection)
            loaders::throwError(QStringLiteral("\"%1\": backgrounds nested too deep").arg(path));
        // Shares the file's bytes, so file must outlive xml; the caller holds it for the whole
        // call.
        const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                                       qsizetype(file.size()));
        const loaders::BackgroundShown shown =
            loaders::gnomeBackgroundPicture(path, xml, screen, now);
        Picture picture = load(shown.picture, view, screen, now, depth + 1);
        if (shown.next.isEmpty() || shown.share <= 0)
            return picture;
        // Inside a transition: the next picture stretched to this one's frame, blended in.
        const ViewOf frame = [&picture](QSize natural) {
            return loaders::sameFrame(picture, natural);
        };
        // frame reads picture by reference, so this load has to finish before picture is moved
        // into blend.
        const Picture next = load(shown.next, frame, screen, now, depth + 1);
        return loaders::blend(std::move(picture), next, shown.share);
    }
    return decode(file.bytes(), format, view);
}

} // namespace

Picture loadPicture(const QString& path, const ViewOf& view, QSize screen, const QDateTime& now) {
    return load(path, view, screen, now, 0);
}

QImage loadPicture(const QString& path, QSize shrinkTo) {
    const ViewOf whole = [shrinkTo](QSize natural) {
        // With natural as the size nothing is reduced. A 4000 x 3000 picture with shrinkTo 1000 x
        // 1000 gives reductionFor min(4, 3) = 3, so the result can stay larger than shrinkTo.
        return PictureView{QRect(QPoint(0, 0), natural), shrinkTo.isValid() ? shrinkTo : natural};
    };
    // shrinkTo also serves as the screen size that packages and background XML choose by; 1920 x
    // 1080 takes its place when it is not valid.
    Picture picture = load(path, whole, shrinkTo.isValid() ? shrinkTo : QSize(1920, 1080),
                           QDateTime::currentDateTime(), 0);
    return std::move(picture.image);
}

} // namespace velmora
