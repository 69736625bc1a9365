#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include "compose/loaders/PictureLoader.h"

namespace velmora::loaders {

// Largest width or height a picture may have; checked before any pixel memory is allocated.
inline constexpr qint64 MaxPictureSide = 16384;

// How much of a file head() holds.
inline constexpr qint64 PictureHeadSize = 4096;

// Largest picture file read: an uncompressed picture at the largest size, with room to spare.
inline constexpr qint64 MaxPictureFileSize = MaxPictureSide * MaxPictureSide * 4 + (64 << 20);

// The bytes of a picture and the path that names it in messages.
struct PictureBytes {
    QString path;
    const uchar* data = nullptr;
    qint64 size = 0;
    bool mapped = false; // data is a read-only mapping of the file (pages may be given back)
    int fd = -1; // the open file, when mapped: a reader may read it instead of touching data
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
    // The first bytes of the file, read rather than mapped: enough to tell its format without
    // touching the mapping, which a reader that reads the file itself never touches.
    PictureBytes head() const {
        return {m_path, reinterpret_cast<const uchar*>(m_head.constData()), m_head.size()};
    }
    PictureBytes bytes() const {
        return {m_path, m_data, m_size, m_copy.isNull(), m_copy.isNull() ? m_file.handle() : -1};
    }

private:
    QString m_path;
    QFile m_file;
    QByteArray m_copy;
    QByteArray m_head;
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

// The file's bytes as a QByteArray that shares them (no copy).
QByteArray rawBytes(const PictureBytes& file);
// The view checked against the picture: inside it, and never asking to enlarge beyond the limit.
PictureView checkedView(const PictureBytes& file, QSize natural, const ViewOf& view);

// One loader per format; each returns an image that may still carry alpha. Those given a
// view decode only what it shows.
QImage loadBmp(const PictureBytes& file);
Picture loadBmp(const PictureBytes& file, const ViewOf& view);
Picture loadJpeg(const PictureBytes& file, const ViewOf& view);
Picture loadSvg(const PictureBytes& file, const ViewOf& view);
// Qt's image plugins (png, gif, webp, ...): clipped and scaled by the plugin where it can.
Picture loadWithQt(const PictureBytes& file, const QByteArray& format, const ViewOf& view);
QImage loadTiff(const PictureBytes& file);
QImage loadIco(const PictureBytes& file);
// Metafiles are played at the view's size, only its part: never at the declared size first.
Picture loadWmf(const PictureBytes& file, const ViewOf& view);
Picture loadEmf(const PictureBytes& file, const ViewOf& view);

// A device-independent bitmap held in memory (BITMAPINFO then the pixel bits), as metafiles
// embed them; decoded like a .bmp file.
// The view's part of a picture decoded whole.
Picture viewOfWhole(QImage image, const ViewOf& view);

// The scale a loader may decode the view's source at: the largest of 1/1, 1/2, 1/3, ...
// that still keeps it at least view.size in both directions.
int reductionFor(const PictureView& view);

QImage decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                 qint64 bitsSize);
Picture decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                  qint64 bitsSize, const ViewOf& view);

} // namespace velmora::loaders
