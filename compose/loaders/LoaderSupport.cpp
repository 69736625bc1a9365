#include "compose/loaders/LoaderSupport.h"

#include "desktop/PlatformError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace velmora::loaders {

PictureFile::PictureFile(const QString& path) : m_path(path), m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly)) {
        // Qt words the folder case its own way; the others are already the system's text.
        const QString reason = QFileInfo(path).isDir()
                                   ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                   : m_file.errorString();
        throwError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
    m_size = m_file.size();
    if (m_size == 0) {
        return;
    }
    m_data = m_file.map(0, m_size);
    if (!m_data) {
        // Not mappable (a pipe or a special file): read it instead.
        m_copy = m_file.readAll();
        if (m_file.error() != QFileDevice::NoError) {
            throwError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(path, m_file.errorString()));
        }
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = m_copy.size();
    }
}

void throwError(const QString& message) {
    throw PlatformError(message);
}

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
