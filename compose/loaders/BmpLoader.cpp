/*
 * Decodes Windows bitmaps, whole files or a loose header with pixel data, into just the part and
 * size a view asks for. readHeader checks the header and gathers size, masks and palette; loadBmp
 * then asks the view chooser what to show and gives a RowSink to one of two decoders, uncompressed
 * or run-length. Both push rows in the file's order, and the sink averages them block by block
 * into the image that finish returns. Rows of one block must arrive together, which holds because
 * rows run straight up or straight down the picture. decodeDib prepends a file header and takes
 * the same path.
 */
#include "compose/loaders/LoaderSupport.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::loaders {

namespace {

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

[[noreturn]] void invalid() {
    throwError(QStringLiteral("Bitmap image is not valid"));
}

// Reads through qFromLittleEndian rather than a cast, since header fields such as the offset at
// byte 10 are not aligned and the host may be big-endian.
quint16 u16(const uchar* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const uchar* p) {
    return qFromLittleEndian<quint32>(p);
}
qint32 s32(const uchar* p) {
    return qFromLittleEndian<qint32>(p);
}

// What the decoders need from the headers. The masks stay 0 for palette and 24-bit pictures, and
// the palette stays empty above 8 bits.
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
    // Splits the mask into a shift and the largest value left: 0x03e0 gives shift 5 and max 31. A
    // zero mask returns early, as the loop below would never find a set bit.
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
    // Scales so that the largest value becomes 255: with max 31, 31 gives 255 and 16 gives 131. A
    // channel without a mask reads as 0.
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
    // Widened to 64 bits so that a huge header size cannot wrap round and pass the check.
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

    // Follows the end of whatever has been read so far: the info header, then any separate masks,
    // then the palette.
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
        // Only red, green and blue are kept; a fourth mask is stepped over above but never read,
        // so alpha is dropped.
        for (std::size_t i = 0; i < 3; ++i) {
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
    // A negative width is refused, while a negative height is valid and means top-down rows.
    if (!bitsOk || !compressionOk || h.width <= 0 || h.height == 0) {
        invalid();
    }
    checkPictureSize(file.path, h.width, std::abs(h.height));

    if (h.bits <= 8) {
        const qint64 maxColors = qint64(1) << h.bits;
        // A count of 0 means a full table, and a larger one is cut to what the bits can address:
        // 200 colours at 4 bits become 16.
        const qint64 colors = colorsUsed == 0 ? maxColors : std::min<qint64>(colorsUsed, maxColors);
        if (tableAt + colors * paletteEntry > size) {
            invalid();
        }
        // Always 256 entries, so whatever index a byte holds stays inside the list.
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
    // An offset equal to the file size passes here. decodeUncompressed then reports the file as
    // truncated, while decodeRle with no sizeImage gives a picture wholly in palette entry 0.
    if (h.dataOffset > size) {
        throwTruncated(file.path, h.width, std::abs(h.height));
    }
    return h;
}

// Row in the image for a row in the file's order.
int imageRow(const Header& h, qint64 fileRow) {
    // In a bottom-up picture 100 rows high, file row 0 is image row 99.
    return static_cast<int>(h.height > 0 ? h.height - 1 - fileRow : fileRow);
}

// Takes the picture's rows one at a time, in the file's order, and keeps only the view's
// part, averaged down by whole blocks when the view shows it smaller: memory for what is
// shown, never for the whole picture.
class RowSink {
public:
    RowSink(const PictureBytes& file, QSize natural, const PictureView& view)
        : m_source(view.source), m_reduce(reductionFor(view)) {
        // Rounded up so that a partial block at the edge still gets a pixel: 10 columns reduced by
        // 4 give 3, the last averaging 2 columns.
        const int w = (m_source.width() + m_reduce - 1) / m_reduce;
        const int h = (m_source.height() + m_reduce - 1) / m_reduce;
        if (!m_source.isEmpty()) {
            m_image = allocateImage(file.path, w, h, QImage::Format_RGB32);
            m_sums.assign(std::size_t(w) * 3, 0);
        }
        m_natural = natural;
    }

    // QRect's bottom() is the last row inside. An empty view has bottom() above top(), so no row
    // is wanted and the unallocated sums are never touched.
    bool wants(int row) const { return row >= m_source.top() && row <= m_source.bottom(); }

    // pixel(x) gives the colour at column x of the picture's row.
    template <typename Pixel> void put(int row, Pixel pixel) {
        if (!wants(row)) {
            return;
        }
        const int block = (row - m_source.top()) / m_reduce;
        // A new block means the previous one is complete, so it is written out before its sums are
        // reused. Bottom-up files reach the blocks from last to first.
        if (block != m_block) {
            flush();
            m_block = block;
        }
        for (int x = m_source.left(); x <= m_source.right(); ++x) {
            const QRgb c = pixel(x);
            quint32* sum = &m_sums[std::size_t((x - m_source.left()) / m_reduce) * 3];
            sum[0] += qRed(c);
            sum[1] += qGreen(c);
            sum[2] += qBlue(c);
        }
        ++m_rows;
    }

    Picture finish() {
        // The last block has no following row to push it out.
        flush();
        return {std::move(m_image), m_natural, QRectF(m_source)};
    }

private:
    void flush() {
        if (m_rows == 0) {
            return;
        }
        auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(m_block));
        for (int i = 0; i < m_image.width(); ++i) {
            // Divides by the pixels really added, not by the full block, so that partial blocks at
            // the right or bottom do not darken: 2 columns over 3 rows divide by 6.
            const int columns = std::min(m_reduce, m_source.width() - i * m_reduce);
            const quint32 n = quint32(columns * m_rows);
            const quint32* sum = &m_sums[std::size_t(i) * 3];
            out[i] = qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
        m_rows = 0;
    }

    QRect m_source;
    QSize m_natural;
    int m_reduce;
    QImage m_image;
    // Red, green and blue totals for each output column of the current block.
    std::vector<quint32> m_sums;
    int m_block = -1;
    int m_rows = 0;
};

Picture decodeUncompressed(const PictureBytes& file, const Header& h, RowSink& sink) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(std::abs(h.height));
    // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and a stride of 16.
    const qint64 stride = (h.width * h.bits + 31) / 32 * 4;
    const qint64 lastRow = (h.width * h.bits + 7) / 8; // the final row's padding may be missing
    // Checked once for the whole picture, so the pixel reads below need no bounds test of their
    // own.
    if (h.dataOffset + stride * (height - 1) + lastRow > file.size) {
        throwTruncated(file.path, width, height);
    }
    const uchar* data = file.data + h.dataOffset;
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    const int perByte = h.bits <= 8 ? 8 / h.bits : 1;
    const int mask = (1 << std::min(h.bits, 8)) - 1;
    for (int r = 0; r < height; ++r) {
        const uchar* in = data + r * stride;
        // The sink calls this only for columns of rows the view wants, so the other rows cost no
        // decoding.
        sink.put(imageRow(h, r), [&](int x) -> QRgb {
            if (h.bits <= 8) {
                // The leftmost pixel is in the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0.
                const int shift = 8 - h.bits * (x % perByte + 1);
                return h.palette[(in[x / perByte] >> shift) & mask];
            }
            const auto at = static_cast<std::ptrdiff_t>(x);
            if (h.bits == 24) {
                return qRgb(in[3 * at + 2], in[3 * at + 1], in[3 * at]);
            }
            const quint32 v = h.bits == 16 ? u16(in + 2 * at) : u32(in + 4 * at);
            return qRgb(red.value(v), green.value(v), blue.value(v));
        });
    }
    return sink.finish();
}

// RLE8 and RLE4: runs, absolute runs, end of line, end of bitmap and deltas. Pixels the
// stream skips keep index 0; a stream that ends early leaves the rest that way too. One row
// of indices is held at a time.
Picture decodeRle(const PictureBytes& file, const Header& h, RowSink& sink) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(std::abs(h.height));
    qint64 end = file.size;
    // Without a size in the header, the stream may run to the end of the file.
    if (h.sizeImage != 0) {
        if (h.dataOffset + qint64(h.sizeImage) > file.size) {
            throwTruncated(file.path, width, height);
        }
        end = h.dataOffset + h.sizeImage;
    }
    QByteArray row(width, '\0');
    qint64 y = 0;
    // Hands over rows up to (not including) `until`, each after the first blank.
    auto emitRows = [&](qint64 until) {
        // A delta may point below the last row.
        until = std::min<qint64>(until, height);
        for (; y < until; ++y) {
            sink.put(imageRow(h, y), [&](int x) { return h.palette[uchar(row[x])]; });
            row.fill('\0');
        }
    };

    const bool rle4 = h.compression == Rle4;
    const uchar* p = file.data;
    qint64 pos = h.dataOffset;
    qint64 x = 0;
    // Pixels past the right edge are dropped, but x still advances.
    auto put = [&](int index) {
        if (x < width) {
            row[x] = static_cast<char>(index);
        }
        ++x;
    };
    while (pos + 2 <= end && y < height) {
        const int count = p[pos];
        const int value = p[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i) {
                // RLE4 alternates the two halves of the byte, high first: count 3 with value 0x12
                // gives 1, 2, 1.
                put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0f) : value);
            }
        } else if (value == 0) {
            // Only an end of line returns x to 0; a delta keeps it and moves right from there.
            x = 0;
            emitRows(y + 1);
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (pos + 2 > end) {
                break;
            }
            x += p[pos];
            if (p[pos + 1] > 0) {
                // Rows skipped by the delta keep index 0 from column x on; the current row
                // keeps what it has.
                const qint64 target = y + p[pos + 1];
                // The target is worked out first because emitRows moves y. With y = 3 and a delta
                // of 2, row 3 goes out as drawn, row 4 blank, and drawing goes on in row 5.
                emitRows(y + 1);
                emitRows(target);
            }
            pos += 2;
        } else {
            // Five RLE4 pixels take 3 bytes, and the position then moves by 4.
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
    // Hands over the unfinished row and blanks for those never reached.
    emitRows(height);
    return sink.finish();
}

} // namespace

Picture loadBmp(const PictureBytes& file, const ViewOf& view) {
    const Header h = readHeader(file);
    const QSize natural(static_cast<int>(h.width), static_cast<int>(std::abs(h.height)));
    PictureView v = view(natural);
    // Cut to the picture, since the decoders index rows by the view's columns without checking
    // them.
    v.source &= QRect(QPoint(0, 0), natural);
    RowSink sink(file, natural, v);
    return h.compression == Rle8 || h.compression == Rle4 ? decodeRle(file, h, sink)
                                                          : decodeUncompressed(file, h, sink);
}

QImage loadBmp(const PictureBytes& file) {
    const ViewOf whole = [](QSize natural) {
        return PictureView{QRect(QPoint(0, 0), natural), natural};
    };
    return loadBmp(file, whole).image;
}

} // namespace velmora::loaders

namespace velmora::loaders {

// The info block must include any masks and colour table, since the pixel offset is set right
// behind it. Both blocks are copied into a buffer that lives until loadBmp returns.
Picture decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                  qint64 bitsSize, const ViewOf& view) {
    // A file header in front turns it into a .bmp file for the decoder above.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(14 + infoSize + bitsSize), file.data() + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(14 + infoSize), file.data() + 10);
    file.append(reinterpret_cast<const char*>(info), infoSize);
    file.append(reinterpret_cast<const char*>(bits), bitsSize);
    return loadBmp({path, reinterpret_cast<const uchar*>(file.constData()), file.size()}, view);
}

QImage decodeDib(const QString& path, const uchar* info, qint64 infoSize, const uchar* bits,
                 qint64 bitsSize) {
    const ViewOf whole = [](QSize natural) {
        return PictureView{QRect(QPoint(0, 0), natural), natural};
    };
    return decodeDib(path, info, infoSize, bits, bitsSize, whole).image;
}

} // namespace velmora::loaders
