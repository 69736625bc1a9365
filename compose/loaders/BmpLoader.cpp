#include "compose/loaders/LoaderSupport.h"

#include <QList>
#include <QtEndian>

#include <algorithm>

namespace velmora::loaders {

namespace {

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

[[noreturn]] void invalid() {
    throwError(QStringLiteral("Bitmap image is not valid"));
}

quint16 u16(const uchar* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const uchar* p) {
    return qFromLittleEndian<quint32>(p);
}
qint32 s32(const uchar* p) {
    return qFromLittleEndian<qint32>(p);
}

struct Header {
    qint64 width = 0;
    qint64 height = 0; // negative: rows stored top-down
    int bits = 0;
    quint32 compression = Rgb;
    quint32 sizeImage = 0;
    quint32 masks[3] = {};
    QList<QRgb> palette;
    qint64 dataOffset = 0;
};

// A colour channel given by a bit mask, widened to 8 bits.
struct Channel {
    int shift = 0;
    quint32 max = 0;
    explicit Channel(quint32 mask) {
        if (mask == 0) {
            return;
        }
        while (!(mask & 1u)) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    int value(quint32 pixel) const {
        return max == 0 ? 0 : static_cast<int>(((pixel >> shift) & max) * 255u / max);
    }
};

Header readHeader(const PictureBytes& file) {
    const uchar* p = file.data;
    const qint64 size = file.size;
    if (size < 14 + 12 || p[0] != 'B' || p[1] != 'M') {
        invalid();
    }
    Header h;
    h.dataOffset = u32(p + 10);
    const quint32 infoSize = u32(p + 14);
    const uchar* info = p + 14;
    if (infoSize < 12 || 14 + qint64(infoSize) > size) {
        invalid();
    }
    int paletteEntry = 4;
    quint32 colorsUsed = 0;
    if (infoSize == 12) { // OS/2 core header: 16-bit sizes, RGB triples
        h.width = u16(info + 4);
        h.height = u16(info + 6);
        h.bits = u16(info + 10);
        paletteEntry = 3;
    } else if (infoSize >= 40) {
        h.width = s32(info + 4);
        h.height = s32(info + 8);
        h.bits = u16(info + 14);
        h.compression = u32(info + 16);
        h.sizeImage = u32(info + 20);
        colorsUsed = u32(info + 32);
    } else {
        invalid();
    }

    qint64 tableAt = 14 + qint64(infoSize);
    if (h.compression == BitFields || h.compression == AlphaBitFields) {
        if (h.bits != 16 && h.bits != 32) {
            invalid();
        }
        const uchar* maskAt = info + 40;
        if (infoSize < 52) { // the masks follow a plain info header
            maskAt = p + tableAt;
            tableAt += h.compression == AlphaBitFields ? 16 : 12;
            if (tableAt > size) {
                invalid();
            }
        }
        for (int i = 0; i < 3; ++i) {
            h.masks[i] = u32(maskAt + 4 * i);
        }
    } else if (h.bits == 16 && h.compression == Rgb) {
        h.masks[0] = 0x7c00;
        h.masks[1] = 0x03e0;
        h.masks[2] = 0x001f;
    } else if (h.bits == 32 && h.compression == Rgb) {
        h.masks[0] = 0xff0000;
        h.masks[1] = 0x00ff00;
        h.masks[2] = 0x0000ff;
    }

    const bool bitsOk =
        h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    const bool compressionOk = h.compression == Rgb || (h.compression == Rle8 && h.bits == 8) ||
                               (h.compression == Rle4 && h.bits == 4) ||
                               h.compression == BitFields || h.compression == AlphaBitFields;
    if (!bitsOk || !compressionOk || h.width <= 0 || h.height == 0) {
        invalid();
    }
    checkPictureSize(file.path, h.width, std::abs(h.height));

    if (h.bits <= 8) {
        const qint64 maxColors = qint64(1) << h.bits;
        const qint64 colors = colorsUsed == 0 ? maxColors : std::min<qint64>(colorsUsed, maxColors);
        if (tableAt + colors * paletteEntry > size) {
            invalid();
        }
        h.palette.fill(qRgb(0, 0, 0), 256); // indices past the table read as black
        for (qint64 i = 0; i < colors; ++i) {
            const uchar* e = p + tableAt + i * paletteEntry;
            h.palette[i] = qRgb(e[2], e[1], e[0]);
        }
        tableAt += colors * paletteEntry;
    }
    if (h.dataOffset == 0) {
        h.dataOffset = tableAt;
    }
    if (h.dataOffset > size) {
        throwTruncated(file.path, h.width, std::abs(h.height));
    }
    return h;
}

// Row in the image for a row in the file's order.
int imageRow(const Header& h, qint64 fileRow) {
    return static_cast<int>(h.height > 0 ? h.height - 1 - fileRow : fileRow);
}

QImage decodeUncompressed(const PictureBytes& file, const Header& h) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(std::abs(h.height));
    const qint64 stride = (h.width * h.bits + 31) / 32 * 4;
    const qint64 lastRow = (h.width * h.bits + 7) / 8; // the final row's padding may be missing
    if (h.dataOffset + stride * (height - 1) + lastRow > file.size) {
        throwTruncated(file.path, width, height);
    }
    const uchar* data = file.data + h.dataOffset;

    if (h.bits <= 8) {
        QImage image = allocateImage(file.path, width, height, QImage::Format_Indexed8);
        image.setColorTable(h.palette);
        const int perByte = 8 / h.bits;
        const int mask = (1 << h.bits) - 1;
        for (int r = 0; r < height; ++r) {
            const uchar* in = data + r * stride;
            uchar* out = image.scanLine(imageRow(h, r));
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - h.bits * (x % perByte + 1);
                out[x] = static_cast<uchar>((in[x / perByte] >> shift) & mask);
            }
        }
        return image;
    }

    QImage image = allocateImage(file.path, width, height, QImage::Format_RGB32);
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    for (int r = 0; r < height; ++r) {
        const uchar* in = data + r * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(imageRow(h, r)));
        for (int x = 0; x < width; ++x) {
            if (h.bits == 24) {
                out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                continue;
            }
            const quint32 v = h.bits == 16 ? u16(in + 2 * x) : u32(in + 4 * x);
            out[x] = qRgb(red.value(v), green.value(v), blue.value(v));
        }
    }
    return image;
}

// RLE8 and RLE4: runs, absolute runs, end of line, end of bitmap and deltas. Pixels the
// stream skips keep index 0; a stream that ends early leaves the rest that way too.
QImage decodeRle(const PictureBytes& file, const Header& h) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(std::abs(h.height));
    qint64 end = file.size;
    if (h.sizeImage != 0) {
        if (h.dataOffset + qint64(h.sizeImage) > file.size) {
            throwTruncated(file.path, width, height);
        }
        end = h.dataOffset + h.sizeImage;
    }
    QImage image = allocateImage(file.path, width, height, QImage::Format_Indexed8);
    image.setColorTable(h.palette);
    image.fill(0);

    const bool rle4 = h.compression == Rle4;
    const uchar* p = file.data;
    qint64 pos = h.dataOffset;
    qint64 x = 0, y = 0;
    auto put = [&](int index) {
        if (x < width && y < height) {
            image.scanLine(imageRow(h, y))[x] = static_cast<uchar>(index);
        }
        ++x;
    };
    while (pos + 2 <= end && y < height) {
        const int count = p[pos];
        const int value = p[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0f) : value);
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (pos + 2 > end) {
                break;
            }
            x += p[pos];
            y += p[pos + 1];
            pos += 2;
        } else {
            const qint64 bytes = rle4 ? (value + 1) / 2 : value;
            if (pos + bytes > end) {
                break;
            }
            for (int i = 0; i < value; ++i) {
                const int b = p[pos + (rle4 ? i / 2 : i)];
                put(rle4 ? (i % 2 == 0 ? b >> 4 : b & 0x0f) : b);
            }
            pos += (bytes + 1) & ~qint64(1); // absolute runs are padded to a 16-bit boundary
        }
    }
    return image;
}

} // namespace

QImage loadBmp(const PictureBytes& file) {
    const Header h = readHeader(file);
    QImage image = h.compression == Rle8 || h.compression == Rle4 ? decodeRle(file, h)
                                                                  : decodeUncompressed(file, h);
    return image.format() == QImage::Format_Indexed8 ? image.convertToFormat(QImage::Format_RGB32)
                                                     : image;
}

} // namespace velmora::loaders

namespace velmora::loaders {

QImage decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                 qint64 bitsSize) {
    // A file header in front turns it into a .bmp file for the decoder above.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(14 + infoSize + bitsSize), file.data() + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(14 + infoSize), file.data() + 10);
    file.append(reinterpret_cast<const char*>(info), infoSize);
    file.append(reinterpret_cast<const char*>(bits), bitsSize);
    return loadBmp({path, reinterpret_cast<const uchar*>(file.constData()), file.size()});
}

} // namespace velmora::loaders
