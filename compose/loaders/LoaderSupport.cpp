/*
 * Opens picture files for the decoders and turns failures into thrown errors. The constructor
 * refuses what is not a regular file of bounded size, then exposes the contents through one
 * pointer and length, backed by a memory mapping or by an owned copy. Decoders pass a declared
 * size through the checks here before allocating pixels, and the error helpers all end in
 * throwError.
 */
#include "compose/loaders/LoaderSupport.h"

#include "base/PlatformError.h"
#include "desktop/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::loaders {

PictureFile::PictureFile(const QString& path) : m_path(path), m_file(path) {
    auto cannotOpen = [&](const QString& reason) {
        throwError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    };
    // Checked before reading: a FIFO would wait for a writer and a device could be endless,
    // so only a regular file of a bounded size is read.
    const OpenResult opened = openRegularFile(m_file, nativePath(path));
    if (!opened.error.isEmpty()) {
        cannotOpen(opened.error);
    }
    if (!opened.opened) {
        cannotOpen(opened.kind == FileKind::Folder ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                   : QStringLiteral("Not a regular file"));
    }
    if (opened.size > MaxPictureFileSize) {
        m_file.close();
        cannotOpen(QStringLiteral("File too large"));
    }
    // An empty file is accepted: the constructor returns with size 0 and neither reads nor maps,
    // so users must test the size before touching the data.
    m_size = opened.size;
    if (m_size == 0) {
        return;
    }
    m_head = m_file.read(std::min(m_size, PictureHeadSize));
    if (m_file.error() != QFileDevice::NoError) {
        cannotOpen(m_file.errorString());
    }
    m_data = m_file.map(0, m_size);
    if (!m_data) {
        // Not mappable (some file systems): read it instead, never past the size seen.
        m_file.seek(0);
        m_copy = m_file.read(m_size);
        if (m_file.error() != QFileDevice::NoError) {
            cannotOpen(m_file.errorString());
        }
        // The pointer borrows m_copy's buffer, so m_copy must stay unmodified while m_data is in
        // use. The size then follows what was read, which may be less than at opening.
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = m_copy.size();
    }
}

void throwError(const QString& message) {
    throw PlatformError(message);
}

// loadJpeg also ends here when libjpeg exceeds its memory limit, so the sides reported may be
// within MaxPictureSide.
void throwTooLarge(const QString& path, qint64 width, qint64 height) {
    throwError(QStringLiteral("\"%1\": picture size %2 x %3 is too large")
                   .arg(path)
                   .arg(width)
                   .arg(height));
}

void throwTruncated(const QString& path, qint64 width, qint64 height) {
    throwError(QStringLiteral("\"%1\": picture size %2 x %3 needs more data than the file holds")
                   .arg(path)
                   .arg(width)
                   .arg(height));
}

// The 64-bit parameters keep unsigned header fields positive: a PNG width of 4294967295 is
// reported as too large instead of wrapping to -1.
void checkPictureSize(const QString& path, qint64 width, qint64 height) {
    if (width > MaxPictureSide || height > MaxPictureSide) {
        throwTooLarge(path, width, height);
    }
    if (width <= 0 || height <= 0) {
        throwError(QStringLiteral("\"%1\": picture size %2 x %3 is not valid")
                       .arg(path)
                       .arg(width)
                       .arg(height));
    }
}

QImage allocateImage(const QString& path, int width, int height, QImage::Format format) {
    checkPictureSize(path, width, height);
    // QImage leaves its pixels uninitialised, so the caller must write every row. A failed
    // allocation yields a null image.
    QImage image(width, height, format);
    if (image.isNull()) {
        throwError(QStringLiteral("\"%1\": not enough memory for a picture of %2 x %3")
                       .arg(path)
                       .arg(width)
                       .arg(height));
    }
    return image;
}

} // namespace velmora::loaders
