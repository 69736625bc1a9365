#include "compose/loaders/LoaderSupport.h"

#include "base/PlatformError.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::loaders {

PictureFile::PictureFile(const QString& path) : m_path(path), m_file(path) {
    auto cannotOpen = [&](const QString& reason) {
        throwError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    };
    // Opened without blocking and checked before reading: a FIFO would wait for a writer and a
    // device could be endless, so only a regular file of a bounded size is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        cannotOpen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd);
        cannotOpen(error ? QString::fromLocal8Bit(std::strerror(error))
                         : QStringLiteral("Not a regular file"));
    }
    if (st.st_size > MaxPictureFileSize) {
        ::close(fd);
        cannotOpen(QStringLiteral("File too large"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotOpen(m_file.errorString());
    }
    m_size = st.st_size;
    if (m_size == 0) {
        return;
    }
    m_data = m_file.map(0, m_size);
    if (!m_data) {
        // Not mappable (some file systems): read it instead, never past the size seen.
        m_copy = m_file.read(m_size);
        if (m_file.error() != QFileDevice::NoError) {
            cannotOpen(m_file.errorString());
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
