#include "compose/loaders/LoaderSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora::loaders {

namespace {

struct Entry {
    int index = 0;
    qint64 width = 0, height = 0;
};

// The size each directory entry's picture declares (PNG header, or the bitmap header whose
// height counts the colour and mask halves), read without decoding anything.
std::vector<Entry> entries(const PictureBytes& file) {
    std::vector<Entry> out;
    if (file.size < 6) {
        return out;
    }
    const int count = qFromLittleEndian<quint16>(file.data + 4);
    for (int i = 0; i < count && 6 + 16 * qint64(i + 1) <= file.size; ++i) {
        const uchar* dir = file.data + 6 + 16 * qint64(i);
        const qint64 size = qFromLittleEndian<quint32>(dir + 8);
        const qint64 offset = qFromLittleEndian<quint32>(dir + 12);
        if (offset + 24 > file.size || size < 24) {
            continue;
        }
        const uchar* p = file.data + offset;
        Entry e{i, dir[0] ? dir[0] : 256, dir[1] ? dir[1] : 256};
        if (std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) {
            e.width = qFromBigEndian<quint32>(p + 16);
            e.height = qFromBigEndian<quint32>(p + 20);
        } else if (qFromLittleEndian<quint32>(p) >= 40) {
            e.width = std::abs(qint64(qFromLittleEndian<qint32>(p + 4)));
            e.height = std::abs(qint64(qFromLittleEndian<qint32>(p + 8))) / 2;
        }
        out.push_back(e);
    }
    return out;
}

} // namespace

// An icon file holds several sizes of one picture; the wallpaper uses the largest. Only that
// entry is decoded, after its declared size has been checked; a later one only when it fails.
QImage loadIco(const PictureBytes& file) {
    std::vector<Entry> list = entries(file);
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        // In floating point: a PNG entry may declare sides whose product no integer holds.
        return double(a.width) * double(a.height) > double(b.width) * double(b.height);
    });
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data),
                                                     static_cast<qsizetype>(file.size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    for (const Entry& e : list) {
        checkPictureSize(file.path, e.width, e.height);
        if (!reader.jumpToImage(e.index)) {
            break;
        }
        QImage image = reader.read();
        if (!image.isNull()) {
            checkPictureSize(file.path, image.width(), image.height());
            return image;
        }
    }
    throwError(QStringLiteral("Icon image is not valid"));
}

} // namespace velmora::loaders
