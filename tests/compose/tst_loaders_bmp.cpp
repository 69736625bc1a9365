// Windows bitmaps: every header and pixel layout real files use, and the invalid ones.
#include "compose/WallpaperLayout.h"
#include "compose/loaders/PictureLoader.h"
#include "helpers/LoadError.h"
#include "support/TempHome.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

#include <functional>

using velmora::loadPicture;

namespace {

using Grid = QList<QList<int>>; // palette indices, top row first

// Colour 0 is deliberately distinguishable from black, so a pixel looked up at index 0 cannot be
// confused with zeroed memory. The tests compare against these values by index.
const QList<QRgb> Palette = {qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 180, 0), qRgb(0, 0, 160)};

// 5 x 3: an odd width, so rows need padding at every depth.
const Grid Reference = {{1, 1, 1, 2, 3}, {0, 2, 2, 2, 0}, {3, 3, 0, 1, 1}};

// Describes one bitmap variant for bitmapFile, which writes headers and tables from it but never
// touches the pixel bytes. Depth, row order and compression must therefore agree with the pixels
// the caller passes in.
struct Layout {
    quint32 headerSize = 40; // 12 core, 40 info, 108 v4, 124 v5
    int bits = 24;
    quint32 compression = 0;
    bool topDown = false;
    QList<quint32> masks; // BITFIELDS; inside v4/v5 headers, after a 40-byte one
    // Read only at 8 bits or fewer. It sets both the count stored in the header and the number of
    // table entries written.
    int paletteColours = 4;
};

// Overwrites two bytes in place, so the array must already reach at + 2. data() detaches a shared
// QByteArray, which lets the tests patch a copy of a good file without changing the original.
void put16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// File header, info header, masks, palette, then the given pixel bytes.
QByteArray bitmapFile(const Layout& l, int width, int height, const QByteArray& pixels) {
    // Starts as zeros, so each header field not set below reads as zero, including the later
    // fields of the v4 and v5 headers.
    QByteArray info(static_cast<int>(l.headerSize), '\0');
    put32(info, 0, l.headerSize);
    // The 12-byte header stores its sizes in 16 bits and has no compression field or signed
    // height, so topDown and compression have no effect here.
    if (l.headerSize == 12) {
        put16(info, 4, static_cast<quint16>(width));
        put16(info, 6, static_cast<quint16>(height));
        put16(info, 8, 1);
        put16(info, 10, static_cast<quint16>(l.bits));
    } else {
        put32(info, 4, static_cast<quint32>(width));
        // A negative height is how the format marks rows stored top first; 3 rows become -3, kept
        // as its two's complement bits.
        put32(info, 8, static_cast<quint32>(l.topDown ? -height : height));
        put16(info, 12, 1);
        put16(info, 14, static_cast<quint16>(l.bits));
        put32(info, 16, l.compression);
        put32(info, 20, static_cast<quint32>(pixels.size()));
        if (l.bits <= 8) {
            put32(info, 32, static_cast<quint32>(l.paletteColours));
        }
    }
    QByteArray extra;
    for (int i = 0; i < l.masks.size(); ++i) {
        // Headers of 52 bytes or more have room for the masks at offset 40. After a 40-byte header
        // they follow as separate bytes, which also moves the palette and pixels further on.
        if (l.headerSize >= 52) {
            put32(info, 40 + 4 * i, l.masks[i]);
        } else {
            extra.append(4, '\0');
            put32(extra, static_cast<int>(extra.size()) - 4, l.masks[i]);
        }
    }
    if (l.bits <= 8) {
        for (int i = 0; i < l.paletteColours; ++i) {
            // value() gives 0 past the end of Palette, so asking for 256 colours writes the four
            // real ones and then 252 black entries.
            const QRgb c = Palette.value(i);
            extra.append(char(qBlue(c)));
            extra.append(char(qGreen(c)));
            extra.append(char(qRed(c)));
            // Table entries take four bytes, except after the 12-byte header, where they take
            // three.
            if (l.headerSize != 12) {
                extra.append('\0');
            }
        }
    }
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // Where the pixels begin. With a 40-byte header and four colours this is 14 + 40 + 16 = 70; at
    // 24 bits without masks it is 54.
    const int offset = 14 + static_cast<int>(info.size() + extra.size());
    put32(file, 2, static_cast<quint32>(offset + pixels.size()));
    put32(file, 10, static_cast<quint32>(offset));
    return file + info + extra + pixels;
}

// Uncompressed rows in file order, each padded to four bytes.
QByteArray packRows(const Grid& grid, int bits, bool topDown,
                    const std::function<quint32(int)>& pixelValue) {
    QByteArray out;
    const int height = static_cast<int>(grid.size());
    const int width = static_cast<int>(grid[0].size());
    // Rounds the row's bits up to whole 32-bit words. Five pixels at 24 bits are 120 bits: (120 +
    // 31) / 32 = 4 words, so 16 bytes for 15 bytes of pixels.
    const int stride = (width * bits + 31) / 32 * 4;
    for (int r = 0; r < height; ++r) {
        // Bottom-up files begin with the last grid row: for three rows, r = 0 takes grid[2].
        const QList<int>& row = grid[topDown ? r : height - 1 - r];
        QByteArray line(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const quint32 v = pixelValue(row[x]);
            if (bits < 8) {
                const int perByte = 8 / bits;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0; at 1 bit, x = 4 shifts by 3. The value is not masked, so it must fit in
                // the depth or it spills into its neighbours.
                const int shift = 8 - bits * (x % perByte + 1);
                line[x / perByte] = char(uchar(line[x / perByte]) | (v << shift));
            } else {
                // Writes the low byte first, so the pixel functions below return the value as a
                // little-endian reader would see it.
                for (int k = 0; k < bits / 8; ++k) {
                    line[x * bits / 8 + k] = char((v >> (8 * k)) & 0xff);
                }
            }
        }
        out += line;
    }
    return out;
}

// Blue sits in the low byte, so packRows writes blue, green, red. At 32 bits the same value leaves
// the fourth byte zero.
quint32 bgr(int index) {
    const QRgb c = Palette[index];
    return quint32(qBlue(c)) | quint32(qGreen(c)) << 8 | quint32(qRed(c)) << 16;
}

// Keeps the top five bits of each channel and leaves bit 15 clear. Red 200 becomes 25, stored as
// 25 << 10.
quint32 rgb555(int index) {
    const QRgb c = Palette[index];
    return quint32(qRed(c) >> 3) << 10 | quint32(qGreen(c) >> 3) << 5 | quint32(qBlue(c) >> 3);
}

// Green keeps six bits here, so red moves up to bit 11. Green 180 becomes 45, stored as 45 << 5.
quint32 rgb565(int index) {
    const QRgb c = Palette[index];
    return quint32(qRed(c) >> 3) << 11 | quint32(qGreen(c) >> 2) << 5 | quint32(qBlue(c) >> 3);
}

// Channels in unusual places, to show the masks are read: B in the top byte, R below it.
quint32 oddOrder(int index) {
    // Must match the masks of the v4 row in variants_data. The low byte belongs to no channel and
    // stays zero.
    const QRgb c = Palette[index];
    return quint32(qBlue(c)) << 24 | quint32(qRed(c)) << 16 | quint32(qGreen(c)) << 8;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table. Those tables hold file bytes or settings; the test slots write the file
// and load it.
class TestLoadersBmp : public QObject {
    Q_OBJECT

private slots:
    void variants_data();
    void variants();
    void invalid_data();
    void invalid();
    void truncatedPixelData();
    void oversizeHeader();
    void rleDecodesOnlyTheView_data();
    void rleDecodesOnlyTheView();

private:
    TempHome m_home;
    // Each call replaces the same file, so a path returned earlier names the newest contents.
    // Truncate keeps no tail of a longer predecessor, and f closes on return, before the caller
    // loads the file.
    QString write(const QByteArray& bytes) {
        const QString path = m_home.path() + "/picture.bmp";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
};

void TestLoadersBmp::variants_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Grid>("expected");
    QTest::addColumn<int>("tolerance");

    auto index = [](int i) { return quint32(i); };
    // One bit can hold only 0 and 1, so the indices are reduced modulo 2: the top row 1, 1, 1, 2,
    // 3 becomes 1, 1, 1, 0, 1.
    Grid twoColours = Reference;
    for (auto& row : twoColours) {
        for (int& v : row) {
            v %= 2;
        }
    }
    Layout l;
    l.bits = 1;
    l.paletteColours = 2;
    QTest::newRow("1 bit") << bitmapFile(l, 5, 3, packRows(twoColours, 1, false, index))
                           << twoColours << 0;
    // Resetting to the defaults drops the previous row's settings. Where there is no reset, the
    // next row builds on them on purpose.
    l = Layout();
    l.bits = 4;
    QTest::newRow("4 bits") << bitmapFile(l, 5, 3, packRows(Reference, 4, false, index))
                            << Reference << 0;
    l.bits = 8;
    QTest::newRow("8 bits") << bitmapFile(l, 5, 3, packRows(Reference, 8, false, index))
                            << Reference << 0;
    l.paletteColours = 0; // zero means the full 256-entry table; only 4 are given here
    QByteArray fullTable = bitmapFile(l, 5, 3, packRows(Reference, 8, false, index));
    {
        // Give it the whole table: 252 black entries after the four colours.
        Layout four;
        four.bits = 8;
        QByteArray withFour = bitmapFile(four, 5, 3, packRows(Reference, 8, false, index));
        const int tableEnd = 14 + 40 + 16;
        // Inserts 1008 zero bytes after the four colours, completing 256 entries of four bytes.
        fullTable = withFour.left(tableEnd) + QByteArray(252 * 4, '\0') + withFour.mid(tableEnd);
        // Offset 46 is the colour count, 14 + 32; zero selects the full table. The pixel offset
        // must then move as well, from 70 to 1078.
        put32(fullTable, 46, 0);
        put32(fullTable, 10, static_cast<quint32>(tableEnd + 252 * 4));
    }
    QTest::newRow("8 bits full table") << fullTable << Reference << 0;
    l = Layout();
    l.headerSize = 12;
    l.bits = 8;
    l.paletteColours = 256;
    {
        // Core headers have RGB triples and always a full table.
        QByteArray core = bitmapFile(l, 5, 3, packRows(Reference, 8, false, index));
        QTest::newRow("8 bits core header") << core << Reference << 0;
    }
    l = Layout();
    QTest::newRow("24 bits") << bitmapFile(l, 5, 3, packRows(Reference, 24, false, bgr))
                             << Reference << 0;
    // Both the header and packRows are told top-down. Changing just one would turn the picture
    // upside down.
    l.topDown = true;
    QTest::newRow("24 bits top-down")
        << bitmapFile(l, 5, 3, packRows(Reference, 24, true, bgr)) << Reference << 0;
    l = Layout();
    l.headerSize = 124;
    QTest::newRow("24 bits v5 header")
        << bitmapFile(l, 5, 3, packRows(Reference, 24, false, bgr)) << Reference << 0;
    l = Layout();
    l.bits = 32;
    // The fourth byte is zero: plain 32-bit pixels carry no transparency.
    QTest::newRow("32 bits") << bitmapFile(l, 5, 3, packRows(Reference, 32, false, bgr))
                             << Reference << 0;
    l.headerSize = 108;
    l.compression = 3;
    // In the order red, green, blue, as the format stores them.
    l.masks = {0x00ff0000, 0x0000ff00, 0xff000000};
    QTest::newRow("32 bits bitfields v4")
        << bitmapFile(l, 5, 3, packRows(Reference, 32, false, oddOrder)) << Reference << 0;
    l = Layout();
    l.bits = 16;
    // Dropping the low three bits of a channel loses at most 7, so a tolerance of 8 accepts any
    // usual way of widening it back.
    QTest::newRow("16 bits 555") << bitmapFile(l, 5, 3, packRows(Reference, 16, false, rgb555))
                                 << Reference << 8;
    l.compression = 3;
    // With a 40-byte header the three masks come after it, putting the pixels at 14 + 40 + 12 =
    // 66.
    l.masks = {0xf800, 0x07e0, 0x001f};
    QTest::newRow("16 bits 565 bitfields")
        << bitmapFile(l, 5, 3, packRows(Reference, 16, false, rgb565)) << Reference << 8;

    // RLE8, bottom row first: runs, an absolute run with its pad byte, a delta that skips a
    // pixel (left at index 0), an early end of line, end of bitmap.
    l = Layout();
    l.bits = 8;
    l.compression = 1;
    // The rows arrive as 3, 3, 0, 1, 1, then 0, 2, 2, 2, 0, then 1, 1, 1, 2, 3. The middle row
    // ends one pixel early, and that pixel must come out as index 0.
    const QByteArray rle8 = QByteArray::fromHex("0203"
                                                "0100"
                                                "0201"
                                                "0000"
                                                "00020100"
                                                "0302"
                                                "0000"
                                                "0003010101"
                                                "00"
                                                "0102"
                                                "0103"
                                                "0001");
    QTest::newRow("rle8") << bitmapFile(l, 5, 3, rle8) << Reference << 0;
    l.topDown = true;
    // Top-down rows: two pixels, a delta of one right and one row on, one pixel, end.
    const Grid downDelta = {{1, 1, 0, 0, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 0, 0}};
    // After two pixels the position is column 2 of row 0. The delta moves it to column 3 of row 1,
    // where downDelta holds its single 2; everything passed over stays at index 0.
    QTest::newRow("rle8 top-down with delta") << bitmapFile(l, 5, 3,
                                                            QByteArray::fromHex("0201"
                                                                                "00020101"
                                                                                "0102"
                                                                                "0001"))
                                              << downDelta << 0;
    // RLE4: an absolute run of five nibbles (three bytes, one pad), end of line, runs of
    // alternating nibbles, end of bitmap.
    l = Layout();
    l.bits = 4;
    l.compression = 2;
    const QByteArray rle4 = QByteArray::fromHex("0005330110"
                                                "00"
                                                "0000"
                                                "0100"
                                                "0322"
                                                "0100"
                                                "0000"
                                                "0311"
                                                "0122"
                                                "0133"
                                                "0001");
    QTest::newRow("rle4") << bitmapFile(l, 5, 3, rle4) << Reference << 0;
}

void TestLoadersBmp::variants() {
    QFETCH(QByteArray, bytes);
    QFETCH(Grid, expected);
    QFETCH(int, tolerance);
    const QImage image = loadPicture(write(bytes));
    // RGB32 has no alpha, so this also checks that the zero fourth byte of the 32-bit rows was not
    // taken as transparency.
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const QRgb want = Palette[expected[y][x]];
            const QRgb got = image.pixel(x, y);
            // Each channel is compared on its own. With a tolerance of 0 this demands the exact
            // palette colour; the first bad pixel ends the row.
            const bool ok = std::abs(qRed(got) - qRed(want)) <= tolerance &&
                            std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                            std::abs(qBlue(got) - qBlue(want)) <= tolerance;
            QVERIFY2(ok, qPrintable(QStringLiteral("pixel %1,%2 is %3, want %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got, 8, 16)
                                        .arg(want, 8, 16)));
        }
    }
}

// Each damaged row but the empty one starts from a valid 102-byte file and breaks one thing. Patch
// offsets count from the start of the file, so they are the info header offsets plus 14: depth 28,
// compression 30, width 18, height 22.
void TestLoadersBmp::invalid_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = bitmapFile(Layout(), 5, 3, packRows(Reference, 24, false, bgr));
    QByteArray badSignature = good;
    badSignature[0] = 'X';
    QByteArray badDepth = good;
    put16(badDepth, 28, 7);
    QByteArray rleOnTrueColour = good;
    put32(rleOnTrueColour, 30, 1);
    QByteArray zeroWidth = good;
    put32(zeroWidth, 18, 0);
    QByteArray zeroHeight = good;
    put32(zeroHeight, 22, 0);
    QByteArray oddHeader = good;
    put32(oddHeader, 14, 30);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("signature") << badSignature;
    QTest::newRow("bit depth") << badDepth;
    QTest::newRow("rle on 24 bits") << rleOnTrueColour;
    QTest::newRow("zero width") << zeroWidth;
    QTest::newRow("zero height") << zeroHeight;
    QTest::newRow("header size") << oddHeader;
    // Changes the depth to 8 while the colour count stays zero, so the header calls for 256
    // entries, 1024 bytes, and only two bytes follow it.
    QTest::newRow("palette past the end") << good.left(14 + 40)
                                                 .append(QByteArray::fromHex("0000"))
                                                 .replace(28, 2, QByteArray::fromHex("0800"));
}

void TestLoadersBmp::invalid() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(loadError(write(bytes)), QStringLiteral("Bitmap image is not valid"));
}

void TestLoadersBmp::truncatedPixelData() {
    const QByteArray good = bitmapFile(Layout(), 5, 3, packRows(Reference, 24, false, bgr));
    // Leaves 28 of the 48 pixel bytes. The headers stay valid, so the error names the size instead
    // of calling the bitmap invalid.
    const QString path = write(good.left(good.size() - 20));
    QCOMPARE(
        loadError(path),
        QStringLiteral("\"%1\": picture size 5 x 3 needs more data than the file holds").arg(path));
}

void TestLoadersBmp::oversizeHeader() {
    // A header that claims 20000 x 10 pixels in a file of a few bytes: refused before any
    // pixel memory is taken.
    QByteArray bytes = bitmapFile(Layout(), 5, 3, packRows(Reference, 24, false, bgr));
    // 20000 x 10 is only 200000 pixels, far fewer than the 16384 x 16384 accepted further down, so
    // the limit being tested is on a side and not on the area.
    put32(bytes, 18, 20000);
    put32(bytes, 22, 10);
    const QString path = write(bytes);
    QCOMPARE(loadError(path),
             QStringLiteral("\"%1\": picture size 20000 x 10 is too large").arg(path));
    put32(bytes, 18, 100);
    // A top-down height is checked without its sign: the message must say 17000, not -17000.
    put32(bytes, 22, static_cast<quint32>(-17000));
    // Replaces the file behind the same path, so path needs no update.
    write(bytes);
    QCOMPARE(loadError(path),
             QStringLiteral("\"%1\": picture size 100 x 17000 is too large").arg(path));
}

void TestLoadersBmp::rleDecodesOnlyTheView_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<QSize>("largest");
    // A 1 KB RLE8 file declaring 16384 x 16384: the whole picture would take 1 GB; the
    // view takes what the canvas shows (centred) or whole blocks of 8 x 8 (stretched).
    QTest::newRow("centred") << int(velmora::WallpaperLayout::Centred) << QSize(1920, 1080);
    // 16384 / 8 = 2048 on each side.
    QTest::newRow("stretched") << int(velmora::WallpaperLayout::Stretched) << QSize(2048, 2048);
    // A 16:9 canvas shows 16384 x 9216 of the square picture, which is 2048 x 1152 in blocks of 8.
    // The other 8 rows are slack for the edges of the view.
    QTest::newRow("fill") << int(velmora::WallpaperLayout::Fill) << QSize(2048, 1152 + 8);
}

void TestLoadersBmp::rleDecodesOnlyTheView() {
    QFETCH(int, layout);
    QFETCH(QSize, largest);
    Layout l;
    l.bits = 8;
    l.compression = 1;
    // Runs of colour 2 for the top half's rows... then the end of the bitmap: the rest
    // (the lower rows in the file's bottom-up order) is index 0.
    QByteArray rle;
    // Each row codes 64 runs of 255, or 16320 pixels, and leaves its last 64 at index 0. Eight
    // such rows take 8 * 130 bytes, and the end mark adds two.
    for (int row = 0; row < 8; ++row) {
        for (int run = 0; run < 64; ++run) {
            rle += QByteArray::fromHex("ff02");
        }
        rle += QByteArray::fromHex("0000");
    }
    rle += QByteArray::fromHex("0001");
    const QByteArray bytes = bitmapFile(l, 16384, 16384, rle);
    // 1042 bytes of runs after a 70-byte start make 1112. Unlike uncompressed pixels, RLE data
    // this short is still a complete picture, so file size alone cannot rule it out.
    QVERIFY(bytes.size() < 1200);
    const QString path = write(bytes);
    const auto lay = velmora::WallpaperLayout(layout);
    const QSize canvasSize(1920, 1080);
    const velmora::Picture picture =
        velmora::loadPicture(path, velmora::viewFor(lay, canvasSize), canvasSize);
    // The declared size must be reported even though the decoded image is smaller.
    QCOMPARE(picture.natural, QSize(16384, 16384));
    QVERIFY2(
        picture.image.width() <= largest.width() && picture.image.height() <= largest.height(),
        qPrintable(QStringLiteral("%1x%2").arg(picture.image.width()).arg(picture.image.height())));
    QImage canvas(canvasSize, QImage::Format_RGB888);
    // White matches no palette colour, so the check of the centre below cannot pass on a white
    // background.
    velmora::layoutWallpaper(canvas, picture, lay, Qt::white);
    // Colour 0 everywhere but the bottom 8 rows.
    QCOMPARE(canvas.pixel(960, 540), Palette[0]);
}

// Runs under QCoreApplication; QImage needs no GUI application for this work.
QTEST_GUILESS_MAIN(TestLoadersBmp)
#include "tst_loaders_bmp.moc"
