#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace velmora::loaders {

// Largest width or height a picture may have; checked before any pixel memory is allocated.
inline constexpr qint64 MaxPictureSide = 16384;

// Largest picture file read: an uncompressed picture at the largest size, with room to spare.
inline constexpr qint64 MaxPictureFileSize = MaxPictureSide * MaxPictureSide * 4 + (64 << 20);

// The bytes of a picture and the path that names it in messages.
struct PictureBytes {
    QString path;
    const uchar* data = nullptr;
    qint64 size = 0;
};

// The whole picture file, memory-mapped where possible so a large file costs no heap.
class PictureFile {
public:
    // Throws "Cannot open file ..." unless path is a regular file within MaxPictureFileSize.
    explicit PictureFile(const QString& path);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    const QString& path() const { return m_path; }
    const uchar* data() const { return m_data; }
    qint64 size() const { return m_size; }
    PictureBytes bytes() const { return {m_path, m_data, m_size}; }

private:
    QString m_path;
    QFile m_file;
    QByteArray m_copy;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
};

[[noreturn]] void throwError(const QString& message);
[[noreturn]] void throwTooLarge(const QString& path, qint64 width, qint64 height);
[[noreturn]] void throwTruncated(const QString& path, qint64 width, qint64 height);

// Throws when either side is not positive or above MaxPictureSide.
void checkPictureSize(const QString& path, qint64 width, qint64 height);

// Allocates the result image after the size check; throws when memory is short.
QImage allocateImage(const QString& path, int width, int height, QImage::Format format);

// One loader per format; each returns an image that may still carry alpha.
QImage loadBmp(const PictureBytes& file);
QImage loadJpeg(const PictureBytes& file, QSize shrinkTo);
QImage loadTiff(const PictureBytes& file);
QImage loadIco(const PictureBytes& file);
QImage loadWmf(const PictureBytes& file);
QImage loadEmf(const PictureBytes& file);

// A device-independent bitmap held in memory (BITMAPINFO then the pixel bits), as metafiles
// embed them; decoded like a .bmp file.
QImage decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                 qint64 bitsSize);

} // namespace velmora::loaders
