/*
 * Encodes generated pictures with encodeJpeg() and exportJpeg() and checks the result by decoding
 * it again with libjpeg itself. decode() collects what the header declares (progressive mode,
 * components, quantisation tables) along with the pixels, and the tests compare these with values
 * worked out from the standard's tables and with the source picture. canvas() supplies the input,
 * and psnr() turns the loss into one number. The export tests work in a temporary home and also
 * look at the folder afterwards, so a stray or renamed file fails them as much as wrong bytes do.
 */
#include "base/PlatformError.h"
#include "publish/JpegExport.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtTest>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

using namespace velmora;

namespace {

// The example tables of the JPEG standard (Annex K), natural order.
const unsigned kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                 58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                 22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                 77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                 103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
// Natural order means row by row, not zigzag. libjpeg keeps quantval[] in the same order, so the
// tests can compare index by index.
const unsigned kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                   24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                   99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                   99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The first index of quant is the table slot in the file, while quantTableOf is indexed by
// component (Y, Cb, Cr) and gives the slot that component uses. A slot the file does not define
// stays all zero.
struct Decoded {
    bool ok = false;
    bool progressive = false;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    unsigned quant[2][64] = {};
    int quantTableOf[3] = {};
    QImage image;
};

// pub has to stay the first member: libjpeg holds a pointer to it, and jumpOut() casts that
// pointer back to the whole struct to reach the jump buffer.
struct JumpError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns, and its default handler ends the process.
// Jumping back into decode() turns a broken file into a failed check instead.
void jumpOut(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

Decoded decode(const QByteArray& data) {
    Decoded out;
    jpeg_decompress_struct cinfo;
    JumpError err;
    // jpeg_std_error() fills in the whole handler table, so the replacement of error_exit has to
    // come after it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpOut;
    // setjmp() returns 0 on the direct call and 1 when jumpOut() fires. It must be armed before
    // the first libjpeg call that can fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.ok = false;
        return out;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this buffer and makes no copy, so data must stay unchanged until
    // decompression has finished.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.progressive = cinfo.progressive_mode;
    out.components = cinfo.num_components;
    out.colorSpace = cinfo.jpeg_color_space;
    for (int t = 0; t < 2; ++t)
        if (cinfo.quant_tbl_ptrs[t])
            for (int i = 0; i < 64; ++i)
                out.quant[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
    // The bound of 3 matches the size of quantTableOf; a greyscale file would fill just the first
    // entry.
    for (int c = 0; c < qMin(3, cinfo.num_components); ++c)
        out.quantTableOf[c] = cinfo.comp_info[c].quant_tbl_no;
    // jpeg_read_header() sets a default output colour space, so the choice of RGB has to follow it
    // and precede jpeg_start_decompress(), which also settles output_width and output_height.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows are addressed through scanLine() because QImage pads them to a multiple of 4 bytes:
        // 257 pixels take 771 bytes but occupy 772.
        JSAMPROW row = out.image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.ok = true;
    return out;
}

// Smooth colour gradients with solid red, green and blue patches.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)));
    QPainter p(&img);
    // Patch edges lie on multiples of 16 and so on the borders of JPEG's 8x8 blocks, which keeps
    // the gradient out of the blocks inside a patch. On smaller canvases the painter clips
    // whatever falls outside.
    p.fillRect(16, 16, 32, 32, Qt::red);
    p.fillRect(64, 16, 32, 32, Qt::green);
    p.fillRect(112, 16, 32, 32, Qt::blue);
    return img;
}

// Peak signal-to-noise ratio in decibels over all colour bytes. Both pictures must be RGB888 and
// of equal size, as b is read with a's dimensions. If each byte were off by 8, the mean square
// would be 64 and the result about 30.1. Identical pictures give 99 in place of a division by
// zero.
double psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i) {
            const double d = double(pa[i]) - double(pb[i]);
            sum += d * d;
        }
    }
    // Divides by the bytes compared, three per pixel; the row padding is left out here as in the
    // loop.
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class TestJpegExport : public QObject {
    Q_OBJECT

private slots:
    void progressiveColourQuality90_data();
    void progressiveColourQuality90();
    void pixelsCloseToCanvas();
    void exportWritesJpegWhateverTheName_data();
    void exportWritesJpegWhateverTheName();
    void encoderFailureKeepsTheOldFile();
    void missingFolderCreatesNothing();
};

void TestJpegExport::progressiveColourQuality90_data() {
    QTest::addColumn<QImage>("picture");
    // Neither 257 nor 131 is a multiple of 8, so the right and bottom edges exercise incomplete
    // blocks. The other row has four bytes per pixel where this one has three.
    QTest::newRow("RGB888 canvas") << canvas(257, 131);
    QTest::newRow("RGB32 picture") << canvas(160, 90).convertToFormat(QImage::Format_RGB32);
}

void TestJpegExport::progressiveColourQuality90() {
    QFETCH(QImage, picture);
    const Decoded d = decode(encodeJpeg(picture));
    QVERIFY(d.ok);
    QVERIFY(d.progressive);
    QCOMPARE(d.components, 3);
    QCOMPARE(d.colorSpace, JCS_YCbCr);
    QCOMPARE(d.image.size(), picture.size());

    const int scale = jpeg_quality_scaling(90);
    const unsigned* base[2] = {kLuminance, kChrominance};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) {
            // This is libjpeg's own scaling rule. Quality 90 gives a scale of 20, so the luminance
            // entry 16 becomes (16 * 20 + 50) / 100 = 3 and the chrominance entry 99 becomes 20.
            // The limits 1 and 255 are those of 8-bit tables.
            const unsigned want = qBound(1u, (base[t][i] * unsigned(scale) + 50) / 100, 255u);
            QCOMPARE(d.quant[t][i], want);
        }
    QCOMPARE(d.quantTableOf[0], 0);
    // Cb and Cr share the chrominance table in slot 1.
    QCOMPARE(d.quantTableOf[1], 1);
    QCOMPARE(d.quantTableOf[2], 1);
}

void TestJpegExport::pixelsCloseToCanvas() {
    const QImage img = canvas(257, 131);
    const Decoded d = decode(encodeJpeg(img));
    QVERIFY(d.ok);
    const double quality = psnr(img, d.image);
    QVERIFY2(quality > 30, qPrintable(QString::number(quality)));
    // Channels in their places: the middle of each patch keeps its colour.
    const QPoint centres[3] = {{32, 32}, {80, 32}, {128, 32}};
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        const QRgb got = d.image.pixel(centres[i]);
        // A tolerance of 12 absorbs the coding loss, while swapped channels would be off by about
        // 255.
        QVERIFY2(qAbs(qRed(got) - qRed(colours[i])) < 12 &&
                     qAbs(qGreen(got) - qGreen(colours[i])) < 12 &&
                     qAbs(qBlue(got) - qBlue(colours[i])) < 12,
                 qPrintable(QStringLiteral("patch %1 decoded as %2").arg(i).arg(got, 8, 16)));
    }
}

void TestJpegExport::exportWritesJpegWhateverTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("jpg") << "wall.jpg";
    QTest::newRow("no extension") << "MyMottoWallpaper";
    QTest::newRow("bmp extension") << "wall.bmp";
}

void TestJpegExport::exportWritesJpegWhateverTheName() {
    QFETCH(QString, name);
    TempHome home;
    const QString path = home.path() + u'/' + name;
    const QImage img = canvas(100, 60);
    exportJpeg(img, path);
    const QByteArray data = readAll(path);
    // Encoding the same picture twice must give the same bytes, and the file must hold these and
    // nothing more.
    QCOMPARE(data, encodeJpeg(img));
    // FF D8 is the start-of-image marker and the next FF opens the following marker, so even
    // wall.bmp has to contain a JPEG.
    QVERIFY(data.startsWith("\xFF\xD8\xFF"));
    QVERIFY(decode(data).progressive);
    // Exactly one file under the given name: no extension added, no temporary file left behind.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{name});
}

void TestJpegExport::encoderFailureKeepsTheOldFile() {
    TempHome home;
    const QString path = home.path() + "/wall.jpg";
    exportJpeg(canvas(40, 30), path);
    const QByteArray before = readAll(path);
    // Without this, the comparison at the end could pass on two empty reads.
    QVERIFY(!before.isEmpty());
    // Wider than a JPEG can be: libjpeg refuses after the export has started.
    const QImage tooWide(70000, 1, QImage::Format_RGB888);
    try {
        exportJpeg(tooWide, path);
        QFAIL("an over-wide picture was exported");
    } catch (const PlatformError& e) {
        QVERIFY2(e.message().startsWith("JPEG error #"), qPrintable(e.message()));
    }
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{"wall.jpg"});
}

void TestJpegExport::missingFolderCreatesNothing() {
    TempHome home;
    const QString path = home.path() + "/missing/wall.jpg";
    try {
        exportJpeg(canvas(10, 10), path);
        QFAIL("exported into a missing folder");
    } catch (const PlatformError& e) {
        QVERIFY2(e.message().startsWith("Cannot create file"), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestJpegExport)
#include "tst_jpegexport.moc"
