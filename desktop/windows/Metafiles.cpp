/*
 * Plays enhanced and Windows metafiles through GDI and returns them as pictures with transparency.
 * Both public functions turn the bytes into an enhanced metafile handle, work out its natural
 * pixel size and pass both to play. There the caller's choose callback picks the part and the
 * output size, and playOnBothGrounds draws that twice to recover the alpha. Failures give a null
 * image and an error text; a chosen part that lies outside the picture gives a null image with
 * error left as it was.
 */
#include "desktop/Metafiles.h"

#include <cmath>
#include <cstring>

#include <windows.h>

namespace velmora {

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;
// Length of the placeable header; the records that GDI understands start right after it.
constexpr qint64 kPlaceableSize = 22;

// Deletes the metafile handle when it goes out of scope.
struct Enhanced {
    HENHMETAFILE handle = nullptr;
    Enhanced() = default;
    Enhanced(const Enhanced&) = delete;
    Enhanced& operator=(const Enhanced&) = delete;
    ~Enhanced() {
        if (handle)
            DeleteEnhMetaFile(handle);
    }
};

// A 32-bit top-down DIB section on its own memory DC, filled with one colour.
class Canvas {
public:
    Canvas(QSize size, COLORREF fill) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.width();
        // A negative height puts row 0 at the top, the row order of QImage.
        info.bmiHeader.biHeight = -size.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (!m_dc || !m_bitmap)
            return;
        m_old = SelectObject(m_dc, m_bitmap);
        const RECT all{0, 0, size.width(), size.height()};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        if (m_old)
            SelectObject(m_dc, m_old);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_dc)
            DeleteDC(m_dc);
    }
    bool valid() const { return m_bits != nullptr; }
    HDC dc() const { return m_dc; }
    const quint32* pixels() const {
        // GDI may still hold drawing calls in a batch; they must reach the bitmap before its
        // memory is read directly.
        GdiFlush();
        return static_cast<const quint32*>(m_bits);
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    // Memory of the DIB section; it goes away with m_bitmap and is not freed separately.
    void* m_bits = nullptr;
};

// GDI draws without alpha: played once on black and once on white, a pixel that differs
// between the two was left undrawn (or drawn see-through) and its alpha says how much.
QImage playOnBothGrounds(HENHMETAFILE metafile, QSize size, const RECT& frame, QString& error) {
    Canvas black(size, RGB(0, 0, 0));
    Canvas white(size, RGB(255, 255, 255));
    if (!black.valid() || !white.valid()) {
        error = QStringLiteral("there is not enough memory for the picture");
        return {};
    }
    if (!PlayEnhMetaFile(black.dc(), metafile, &frame) ||
        !PlayEnhMetaFile(white.dc(), metafile, &frame)) {
        error = QStringLiteral("Windows could not play its records");
        return {};
    }
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull()) {
        error = QStringLiteral("there is not enough memory for the picture");
        return {};
    }
    const quint32* onBlack = black.pixels();
    const quint32* onWhite = white.pixels();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Rows of 32-bit pixels have no padding, so the bitmap can be indexed as one run.
            const qsizetype i = qsizetype(y) * size.width() + x;
            const QRgb b = onBlack[i];
            const QRgb w = onWhite[i];
            // Green stands for all channels. Equal values on both grounds give 255, opaque; 0 on
            // black and 255 on white give 0, undrawn. With 100 on black and 227 on white, alpha is
            // 128.
            const int alpha = 255 - (qGreen(w) - qGreen(b));
            // Black adds nothing to a see-through colour but darkens it by alpha, so dividing
            // restores it: 100 * 255 / 128 is 199. The first branch also keeps a zero alpha out of
            // the division.
            line[x] = alpha <= 0 ? qRgba(0, 0, 0, 0)
                                 : qRgba(qRed(b) * 255 / alpha, qGreen(b) * 255 / alpha,
                                         qBlue(b) * 255 / alpha, alpha);
        }
    }
    return image;
}

// The size in pixels of the device the picture was made for, from its frame.
QSize naturalSize(HENHMETAFILE metafile) {
    ENHMETAHEADER h{};
    if (!GetEnhMetaFileHeader(metafile, sizeof h, &h))
        return {};
    // 96 pixels per inch, used when the header does not give a usable device size.
    double perMmX = 96 / 25.4, perMmY = 96 / 25.4;
    if (h.szlDevice.cx > 0 && h.szlDevice.cy > 0 && h.szlMillimeters.cx > 0 &&
        h.szlMillimeters.cy > 0) {
        perMmX = double(h.szlDevice.cx) / h.szlMillimeters.cx;
        perMmY = double(h.szlDevice.cy) / h.szlMillimeters.cy;
    }
    // The frame is in hundredths of a millimetre: at 96 pixels per inch, a width of 2540 gives 96
    // pixels.
    const double w = std::round((h.rclFrame.right - h.rclFrame.left) * perMmX / 100);
    const double hgt = std::round((h.rclFrame.bottom - h.rclFrame.top) * perMmY / 100);
    // The range is checked before the conversion to int. Outside it the bounds are used, whose
    // edges are inclusive, hence the + 1.
    if (w >= 1 && hgt >= 1 && w < 1e6 && hgt < 1e6)
        return QSize(int(w), int(hgt));
    return QSize(h.rclBounds.right - h.rclBounds.left + 1,
                 h.rclBounds.bottom - h.rclBounds.top + 1);
}

// The whole picture's frame placed so that its part source fills a DC of the shown size:
// GDI scales the records' own mapping (pens, fonts, bitmaps, clipping) and clips the rest.
QImage play(HENHMETAFILE metafile, QSize natural, const MetafileChoice& choose, QString& error) {
    const MetafilePart part = choose(natural);
    // The part is given in natural pixels and is cut to the picture.
    const QRect source = part.source & QRect(QPoint(0, 0), natural);
    if (source.isEmpty())
        return {};
    // Without a size of its own the part is drawn one to one.
    const QSize size = part.size.isEmpty() ? source.size() : part.size;
    const double kx = double(size.width()) / source.width();
    const double ky = double(size.height()) / source.height();
    // For a picture of 200x100, the part at 50,0 of 100x100 shown at 200x200 has both factors 2.
    // The frame then runs from -100 to 300 across, and the DC's 0 to 200 shows just the columns 50
    // to 150.
    const RECT frame{LONG(std::lround(-source.left() * kx)), LONG(std::lround(-source.top() * ky)),
                     LONG(std::lround((natural.width() - source.left()) * kx)),
                     LONG(std::lround((natural.height() - source.top()) * ky))};
    return playOnBothGrounds(metafile, size, frame, error);
}

// Low byte first, as metafiles store it: the bytes 34 12 give 0x1234.
quint16 word(const uchar* at) {
    return quint16(at[0] | (at[1] << 8));
}

} // namespace

QImage playEnhancedMetafile(const uchar* data, qint64 size, const MetafileChoice& choose,
                            QString& error) {
    Enhanced metafile;
    // The API takes a 32-bit length, so a larger size must not reach the cast.
    if (size > 0 && size < qint64(UINT_MAX))
        metafile.handle = SetEnhMetaFileBits(UINT(size), data);
    if (!metafile.handle) {
        error = QStringLiteral("not an enhanced metafile");
        return {};
    }
    return play(metafile.handle, naturalSize(metafile.handle), choose, error);
}

QImage playWindowsMetafile(const uchar* data, qint64 size, const MetafileChoice& choose,
                           QString& error) {
    // A placeable file names its frame in its own header, which GDI does not read.
    METAFILEPICT picture{};
    METAFILEPICT* frame = nullptr;
    QSize natural;
    if (size >= kPlaceableSize) {
        quint32 key = 0;
        // Copied out because data need not be aligned for a 32-bit read.
        std::memcpy(&key, data, sizeof key);
        if (key == kPlaceableKey) {
            // The corners are signed, and a box may start left of or above zero.
            const auto left = qint16(word(data + 6)), top = qint16(word(data + 8));
            const auto right = qint16(word(data + 10)), bottom = qint16(word(data + 12));
            const int inch = word(data + 14);
            if (inch > 0) {
                // The corners may come in either order, so only the distance counts.
                const int w = std::abs(right - left), h = std::abs(bottom - top);
                // inch is the number of units per inch: 1440 units at 1440 per inch make 96 pixels
                // here, and 2540 hundredths of a millimetre for the extents below.
                natural = QSize(w * 96 / inch, h * 96 / inch);
                picture.mm = MM_ANISOTROPIC;
                picture.xExt = w * 2540 / inch;
                picture.yExt = h * 2540 / inch;
                frame = &picture;
            }
            // Skipped even when inch is 0, since SetWinMetaFileBits expects the plain metafile
            // header first.
            data += kPlaceableSize;
            size -= kPlaceableSize;
        }
    }
    Enhanced metafile;
    if (size > 0 && size < qint64(UINT_MAX))
        metafile.handle = SetWinMetaFileBits(UINT(size), data, nullptr, frame);
    if (!metafile.handle) {
        error = QStringLiteral("not a Windows metafile");
        return {};
    }
    // No usable placeable header, or a box so small that the division gave 0: 10 units at 1440 per
    // inch come to 960 / 1440, which is 0.
    if (natural.isEmpty())
        natural = naturalSize(metafile.handle);
    return play(metafile.handle, natural, choose, error);
}

} // namespace velmora
