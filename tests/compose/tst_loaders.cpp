// Picture loading by extension: dispatch, error texts, JPEG (libjpeg), TIFF, ICO.
#include "compose/WallpaperLayout.h"
#include "compose/loaders/PictureLoader.h"
#include "helpers/LoadError.h"
#include "helpers/TiffFile.h"
#include "helpers/TimedLoad.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

using velmora::loadPicture;

namespace {

// Makes picture files byte by byte or through encoders, puts them in a temporary folder and checks
// the image, or the exact error text, that loadPicture gives for them. Encoded test pictures
// mostly come from quadrants, whose four known colours let a few pixel checks tell channel swaps,
// inversion and misplacement apart. Qt Test runs a _data method first and then its partner once
// per row, and the rows reach the test body through QFETCH. The files live in a folder shared by
// the whole run, and two tests rely on that to encode their large picture a single time. Tests of
// costly input also measure processor time, so that a late refusal fails as well.
enum class JpegKind { Rgb, Grey, Cmyk, AdobeCmyk };

// Writes a JPEG through libjpeg, so every colour space the loader must read can be made.
QByteArray encodeJpeg(const QImage& source, JpegKind kind, bool progressive, int quality = 95) {
    // RGB888 fixes the byte order at R, G, B with three bytes per pixel, which the in[3 * x]
    // indexing below relies on.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null pointer and size 0, libjpeg allocates the output itself and stores address and
    // length through these two variables. They are final after jpeg_finish_compress, and the
    // caller has to free the buffer.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(rgb.width());
    c.image_height = static_cast<JDIMENSION>(rgb.height());
    const bool cmyk = kind == JpegKind::Cmyk || kind == JpegKind::AdobeCmyk;
    c.input_components = kind == JpegKind::Grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults are derived from in_color_space, so that field must be set first. Quality,
    // colour space and progression are changed afterwards because this call would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (cmyk) {
        jpeg_set_colorspace(&c, JCS_CMYK);
        // jpeg_set_colorspace switches the Adobe marker on for CMYK, so the choice has to follow
        // it. Without the marker a reader has no sign that the ink values are inverted.
        c.write_Adobe_marker = kind == JpegKind::AdobeCmyk;
    }
    if (progressive) {
        // The scan script depends on the number of components and their colour space, so it is
        // built once those are settled.
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    // Four bytes per pixel is the widest case, CMYK; the grey and RGB rows use just the front of
    // the buffer.
    QByteArray row(rgb.width() * 4, '\0');
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        const uchar* in = rgb.constScanLine(static_cast<int>(c.next_scanline));
        auto* o = reinterpret_cast<uchar*>(row.data());
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            if (kind == JpegKind::Grey) {
                // Grey takes the red channel alone, so a source for this kind must have equal
                // channels to come back unchanged.
                o[x] = static_cast<uchar>(r);
            } else if (cmyk) {
                // Plain CMYK: amount of ink; Adobe stores it inverted.
                const int k = 255 - std::max({r, g, b});
                int cc = 255 - r - k, mm = 255 - g - k, yy = 255 - b - k;
                // Pure black would make the divisor 255 - k zero, so it is written as black ink
                // alone.
                if (k == 255) {
                    cc = mm = yy = 0;
                } else {
                    // Black takes the part common to the three inks, and the rest is scaled to
                    // what black leaves. For (230, 20, 20), k is 25, cyan is 0, and magenta and
                    // yellow are 210 * 255 / 230 = 232.
                    cc = (255 - r - k) * 255 / (255 - k);
                    mm = (255 - g - k) * 255 / (255 - k);
                    yy = (255 - b - k) * 255 / (255 - k);
                }
                // The same red is stored as 0, 232, 232, 25 in plain CMYK and as 255, 23, 23, 230
                // in the Adobe form.
                const int v[4] = {cc, mm, yy, k};
                for (int i = 0; i < 4; ++i) {
                    o[4 * x + i] =
                        static_cast<uchar>(kind == JpegKind::AdobeCmyk ? 255 - v[i] : v[i]);
                }
            } else {
                o[3 * x] = static_cast<uchar>(r);
                o[3 * x + 1] = static_cast<uchar>(g);
                o[3 * x + 2] = static_cast<uchar>(b);
            }
        }
        JSAMPROW rows[1] = {o};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied before the free below; jpeg_destroy_compress leaves the output buffer
    // to its caller.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

// Four colour blocks, 16 x 16 each.
QImage quadrants(QColor a, QColor b, QColor c, QColor d) {
    // The order is top left, top right, bottom left, bottom right. Blocks of 16 match the 16 x 16
    // units of JPEG with halved chroma, so colours do not bleed across the borders, and (8, 8) or
    // (24, 24) lies well inside its block.
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor& col = y < 16 ? (x < 16 ? a : b) : (x < 16 ? c : d);
            image.setPixel(x, y, col.rgb());
        }
    }
    return image;
}

// Compares channel by channel with the limit included, and ignores alpha. JPEG is lossy, so the
// tests of JPEG pictures use this in place of an exact match.
bool near(QRgb got, QColor want, int tolerance) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Both accepted formats have no alpha channel, so a loader that returned an opaque picture in an
// ARGB format would fail here.
bool opaqueFormat(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888;
}

// Rewrites the size a JPEG's start-of-frame segment (marker given in hex) declares: after the
// marker come the length, the precision, then height and width.
bool declareSize(QByteArray& jpeg, const char* markerHex, quint16 width, quint16 height) {
    const qsizetype sof = jpeg.indexOf(QByteArray::fromHex(markerHex));
    // A JPEG opens with its start-of-image marker, so a frame marker at 0 is as wrong as the -1 of
    // a failed search.
    if (sof <= 0) {
        return false;
    }
    // The marker fills offsets 0 and 1, the length 2 and 3, the precision 4, which puts the height
    // at 5 and the width at 7. The scan data stays that of the small picture, so just the declared
    // size grows.
    qToBigEndian<quint16>(height, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(width, jpeg.data() + sof + 7);
    return true;
}

} // namespace

// One object serves the whole run, so files made by one row are still there for later rows and
// tests. A test that needs its own names has to make its own subfolder, as noKnownExtension does.
class TestLoaders : public QObject {
    Q_OBJECT

private slots:
    void unknownExtension_data();
    void unknownExtension();
    void noKnownExtension_data();
    void noKnownExtension();
    void cannotOpen_data();
    void cannotOpen();
    void extensionIgnoresLetterCase_data();
    void extensionIgnoresLetterCase();
    void jpegColourSpaces_data();
    void jpegColourSpaces();
    void jpegDctScaling_data();
    void jpegDctScaling();
    void jpegErrors_data();
    void jpegErrors();
    void jpegOversizeHeader();
    void jpegTruncatedIsAnError_data();
    void jpegTruncatedIsAnError();
    void jpegEndlessScansAreRefused();
    void jpegHugeProgressiveIsRefused();
    void jpegDecodesOnlyTheView_data();
    void jpegDecodesOnlyTheView();
    void tiffPixels();
    void tiffAlphaKept();
    void tiffErrorsNameTheFile_data();
    void tiffErrorsNameTheFile();
    void icoLargestImage();
    void icoInvalid();

private:
    TempHome m_home;
    // Joins the name to the folder and creates nothing, so it also serves for files that are meant
    // to be missing.
    QString file(const QString& name) const { return m_home.path() + "/" + name; }
};

void TestLoaders::unknownExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("heic") << "wall.heic"
                          << "Unknown picture file extension (.heic)";
    // The message repeats the extension in the letter case of the name, though known extensions
    // are matched without regard to case.
    QTest::newRow("upper DOC") << "wall.DOC"
                               << "Unknown picture file extension (.DOC)";
    // Without an extension the brackets hold the dot alone.
    QTest::newRow("none") << "wallpaper"
                          << "Unknown picture file extension (.)";
    // The dot belongs to the folder, so the extension must be taken from the file name and not
    // from the whole path.
    QTest::newRow("dot in folder only") << "pics.d/wallpaper"
                                        << "Unknown picture file extension (.)";
    QTest::newRow("last dot counts") << "wall.bmp.txt"
                                     << "Unknown picture file extension (.txt)";
}

void TestLoaders::unknownExtension() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    // The extension is judged before the file is opened: none of these files exist.
    QCOMPARE(loadError(file(name)), message);
}

// A name without a known extension: the file its links lead to names the format, else the
// content does (desktop-base's "default" link, Windows' TranscodedWallpaper).
void TestLoaders::noKnownExtension_data() {
    QTest::addColumn<QStringList>("chain"); // each a link to the next; the last holds bytes
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: the picture loads
    const QImage picture = quadrants(Qt::red, Qt::green, Qt::blue, Qt::white);
    const auto encoded = [&picture](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return bytes;
    };
    // Red in the top left quarter on white answers the same two pixel checks as the quadrants
    // picture, so one test body serves both.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                           "<rect width=\"32\" height=\"32\" fill=\"white\"/>"
                           "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>";
    const QByteArray jpeg = encodeJpeg(picture, JpegKind::Rgb, false);
    const QByteArray garbage = "neither a picture nor a background";
    QTest::newRow("link chain to svg")
        << QStringList{"default", "desktop-background", "1920x1080.svg"} << svg << QString();
    QTest::newRow("link to png") << QStringList{"wall", "wall.png"} << encoded("PNG") << QString();
    QTest::newRow("link to JPG") << QStringList{"wall", "photo.JPG"} << jpeg << QString();
    QTest::newRow("jpeg") << QStringList{"TranscodedWallpaper"} << jpeg << QString();
    QTest::newRow("bmp") << QStringList{"TranscodedWallpaper"} << encoded("BMP") << QString();
    // Neither name has an extension, so following the link settles nothing and the content has to.
    QTest::newRow("link to extensionless jpeg")
        << QStringList{"current", "TranscodedWallpaper"} << jpeg << QString();
    QTest::newRow("garbage") << QStringList{"wallpaper"} << garbage
                             << "Unknown picture file extension (.)";
    QTest::newRow("garbage named txt")
        << QStringList{"notes.txt"} << garbage << "Unknown picture file extension (.txt)";
    // The message shows the extension of the name that was asked for, here none, and not the .txt
    // the link leads to.
    QTest::newRow("link to garbage")
        << QStringList{"wallpaper", "notes.txt"} << garbage << "Unknown picture file extension (.)";
}

void TestLoaders::noKnownExtension() {
    QFETCH(QStringList, chain);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
#ifdef Q_OS_WIN
    // QFile::link makes a shell shortcut there, which names no picture.
    if (chain.size() > 1)
        QSKIP("symbolic links are a Linux desktop's");
#endif
    // A folder named after the row keeps rows apart: several reuse names such as "wall" and
    // "wallpaper", and QFile::link fails where the link name is taken.
    const QString folder = file(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    // The targets are bare names, resolved from the folder that holds the link. A link may be made
    // before its target exists, so the bytes can be written last; a chain of one name makes no
    // link.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QVERIFY(QFile::link(chain[i + 1], folder + "/" + chain[i]));
    QVERIFY(writeFile(folder + "/" + chain.back(), bytes));
    const QString path = folder + "/" + chain.front();
    QCOMPARE(loadError(path), message);
    // Rows that expect an error end here, since loadPicture would throw.
    if (!message.isEmpty())
        return;
    const QImage image = loadPicture(path);
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(near(image.pixel(8, 8), Qt::red, 12));
    QVERIFY(near(image.pixel(24, 24), Qt::white, 12));
}

void TestLoaders::cannotOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.jpg"
                             << "No such file or directory";
    // This row depends on the test removing the read permission from the file.
    QTest::newRow("unreadable") << "locked.bmp"
                                << "Permission denied";
    QTest::newRow("folder") << "folder.tif"
                            << "Is a directory";
}

void TestLoaders::cannotOpen() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString path = file(name);
    if (name.startsWith(u"folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    if (name.startsWith(u"locked")) {
        QVERIFY(writeFile(path, "BM"));
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        // Trying to open the file shows whether the permission counts at all: root reads it
        // regardless, and then the expected error cannot occur.
        if (QFile(path).open(QIODevice::ReadOnly)) {
            QSKIP("running with rights that ignore file permissions");
        }
    }
    // The two-argument arg fills both places in one pass, so a percent sign in the path is not
    // taken for a placeholder.
    QCOMPARE(loadError(path), QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

void TestLoaders::extensionIgnoresLetterCase_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("JPG") << "upper.JPG";
    QTest::newRow("Jpeg") << "mixed.Jpeg";
    QTest::newRow("jpeg") << "lower.jpeg";
}

void TestLoaders::extensionIgnoresLetterCase() {
    QFETCH(QString, name);
    QVERIFY(writeFile(file(name), encodeJpeg(quadrants(Qt::red, Qt::green, Qt::blue, Qt::white),
                                             JpegKind::Rgb, false)));
    const QImage image = loadPicture(file(name));
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(near(image.pixel(8, 8), Qt::red, 12));
}

void TestLoaders::jpegColourSpaces_data() {
    // The enum travels as an int and is turned back with JpegKind(kind) in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("grey");
    QTest::newRow("baseline") << int(JpegKind::Rgb) << false << false;
    QTest::newRow("progressive") << int(JpegKind::Rgb) << true << false;
    QTest::newRow("greyscale") << int(JpegKind::Grey) << false << true;
    QTest::newRow("greyscale progressive") << int(JpegKind::Grey) << true << true;
    // White shows a wrong inversion best: it is 0, 0, 0, 0 in the plain row and 255, 255, 255, 255
    // in the Adobe row, and both must load as white.
    QTest::newRow("cmyk") << int(JpegKind::Cmyk) << false << false;
    QTest::newRow("adobe cmyk") << int(JpegKind::AdobeCmyk) << false << false;
}

void TestLoaders::jpegColourSpaces() {
    QFETCH(int, kind);
    QFETCH(bool, progressive);
    QFETCH(bool, grey);
    // The grey rows need colours with equal channels, because the encoder keeps just the red one.
    const QColor colours[4] = {grey ? QColor(200, 200, 200) : QColor(230, 20, 20),
                               grey ? QColor(30, 30, 30) : QColor(20, 200, 40),
                               grey ? QColor(120, 120, 120) : QColor(30, 40, 220),
                               QColor(255, 255, 255)};
    const QString path = file("colours.jpg");
    QVERIFY(writeFile(path, encodeJpeg(quadrants(colours[0], colours[1], colours[2], colours[3]),
                                       JpegKind(kind), progressive)));
    const QImage image = loadPicture(path);
    QVERIFY(opaqueFormat(image));
    QCOMPARE(image.size(), QSize(32, 32));
    const QPoint centres[4] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (int i = 0; i < 4; ++i) {
        const QRgb got = image.pixel(centres[i]);
        // The margin of 14 covers JPEG loss plus the rounding of the way to CMYK and back; a
        // swapped or inverted channel is much further off.
        QVERIFY2(near(got, colours[i], 14), qPrintable(QStringLiteral("block %1: got %2,%3,%4")
                                                           .arg(i)
                                                           .arg(qRed(got))
                                                           .arg(qGreen(got))
                                                           .arg(qBlue(got))));
    }
}

void TestLoaders::jpegDctScaling_data() {
    // The default QSize, which is invalid, asks for no shrinking.
    QTest::addColumn<QSize>("shrinkTo");
    QTest::addColumn<QSize>("expected");
    // The picture is 800 x 600: shrunk to the size asked (DCT scaling to the nearest eighth
    // above, then averaged down band by band), never enlarged.
    QTest::newRow("no shrink") << QSize() << QSize(800, 600);
    QTest::newRow("same size") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("larger") << QSize(1920, 1080) << QSize(800, 600);
    // The axes are limited separately: 1000 is above the natural 800, so the width stays, while
    // the height goes down from 600 to 100.
    QTest::newRow("wider only") << QSize(1000, 100) << QSize(800, 100);
    QTest::newRow("one eighth") << QSize(100, 75) << QSize(100, 75);
    QTest::newRow("tiny") << QSize(1, 1) << QSize(1, 1);
    // One eighth gives 100 columns, one too few, so the decoder has to take two eighths, 200 x
    // 150, and average that down to 101 x 75.
    QTest::newRow("just over an eighth") << QSize(101, 75) << QSize(101, 75);
    QTest::newRow("half") << QSize(400, 300) << QSize(400, 300);
    // A height of 500 out of 600 needs seven eighths, 700 x 525, although a width of 10 would do
    // with one eighth.
    QTest::newRow("height decides") << QSize(10, 500) << QSize(10, 500);
    // Half gives 400 columns, one short of 401, hence five eighths: 500 x 375 before averaging.
    QTest::newRow("five eighths") << QSize(401, 1) << QSize(401, 1);
}

void TestLoaders::jpegDctScaling() {
    QFETCH(QSize, shrinkTo);
    QFETCH(QSize, expected);
    const QString path = file("big.jpg");
    // The first row writes the picture and the later ones reuse it.
    if (!QFile::exists(path)) {
        QImage big(800, 600, QImage::Format_RGB32);
        // Scaling and averaging leave a flat colour as it is, so the checks below can use a small
        // margin, and a row or column left unwritten stands out.
        big.fill(QColor(40, 90, 200));
        QVERIFY(writeFile(path, encodeJpeg(big, JpegKind::Rgb, false)));
    }
    const QImage image = loadPicture(path, shrinkTo);
    QCOMPARE(image.size(), expected);
    // Every row and column written, the last ones included.
    for (const QPoint p : {QPoint(image.width() / 2, image.height() / 2), QPoint(0, 0),
                           QPoint(image.width() - 1, image.height() - 1)})
        QVERIFY(near(image.pixel(p), QColor(40, 90, 200), 6));
}

void TestLoaders::jpegErrors_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The codes come from jerror.h, so the expected numbers follow the libjpeg the test is built
    // with.
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << QByteArray() << int(JERR_INPUT_EMPTY);
    QTest::newRow("not a jpeg") << QByteArray("GIF89a this is no JPEG") << int(JERR_NO_SOI);
    // Start of image followed at once by end of image: well formed as markers, but with no frame
    // between them.
    QTest::newRow("only the start") << QByteArray::fromHex("ffd8ffd9") << int(JERR_NO_IMAGE);
}

void TestLoaders::jpegErrors() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    const QString path = file("broken.jpg");
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(loadError(path), QStringLiteral("JPEG error #%1").arg(code));
}

void TestLoaders::jpegOversizeHeader() {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes = encodeJpeg(small, JpegKind::Rgb, false);
    // ffc0 is the baseline frame marker. Unequal sides also show whether the message has width and
    // height the right way round.
    QVERIFY(declareSize(bytes, "ffc0", 30000, 20000));
    const QString path = file("huge.jpg");
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(loadError(path),
             QStringLiteral("\"%1\": picture size 30000 x 20000 is too large").arg(path));
}

void TestLoaders::jpegTruncatedIsAnError_data() {
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("calmRows"); // rows of flat colour above the noise
    QTest::addColumn<int>("keep");     // bytes kept; negative: that share in hundredths
    // Baseline: the cut falls inside the scan's later rows. Progressive: 2 KB of a 256 x 256
    // picture, its later scans missing.
    QTest::newRow("baseline") << false << 64 << -75;
    QTest::newRow("progressive") << true << 0 << 2048;
}

void TestLoaders::jpegTruncatedIsAnError() {
    QFETCH(bool, progressive);
    QFETCH(int, calmRows);
    QFETCH(int, keep);
    // Must be larger than calmRows, or no noise is drawn.
    const int side = progressive ? 256 : 128;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    // The fixed seed gives the same bytes in each run, so the cut falls in the same place.
    quint32 seed = 12345;
    for (int y = calmRows; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Noise compresses badly, so nearly the whole baseline file belongs to the rows below
            // the flat ones. Three quarters of the bytes then end around row 64 + 48 = 112 of 128,
            // well after decoding has begun.
            seed = seed * 1103515245u + 12345u;
            // The shift binds before the or: the higher, better mixed bits of the seed become the
            // colour and the top byte is set to opaque.
            image.setPixel(x, y, seed >> 8 | 0xff000000u);
        }
    }
    const QByteArray bytes = encodeJpeg(image, JpegKind::Rgb, progressive);
    const QString path = file("cut.jpg");
    // For keep = -75 this is size * 75 / 100, multiplied first so that the integer division does
    // not lose the fraction. libjpeg reports a premature end as a mere warning and decodes on, so
    // the loader itself has to turn it into the error expected below.
    QVERIFY(writeFile(path, bytes.left(keep < 0 ? bytes.size() * -keep / 100 : keep)));
    // A picture cut short is a load error, not grey rows shown as if whole.
    QCOMPARE(loadError(path), QStringLiteral("JPEG error #%1").arg(int(JWRN_JPEG_EOF)));
}

void TestLoaders::jpegEndlessScansAreRefused() {
    // A flat 1024 x 1024 progressive picture whose last scan is repeated 2000 times: a few
    // bytes each, but every scan is a pass over the whole picture.
    QImage flat(1024, 1024, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 40));
    const QByteArray whole = encodeJpeg(flat, JpegKind::Rgb, true, 75);
    // In compressed data a byte ff is followed by 00 or a restart marker, so searching for ffda
    // and ffd9 cannot hit the middle of a scan.
    const qsizetype lastScan = whole.lastIndexOf(QByteArray::fromHex("ffda"));
    const qsizetype end = whole.lastIndexOf(QByteArray::fromHex("ffd9"));
    QVERIFY(lastScan > 0 && end > lastScan);
    // Drops the end-of-image marker, which would otherwise stop the reader before the copies; it
    // is put back after them.
    QByteArray bytes = whole.left(end);
    // Takes the scan header together with its data. Huffman tables stay in force until redefined,
    // so the copies need none of their own.
    const QByteArray scan = whole.mid(lastScan, end - lastScan);
    for (int i = 0; i < 2000; ++i) {
        bytes += scan;
    }
    bytes += QByteArray::fromHex("ffd9");
    const QString path = file("scans.jpg");
    QVERIFY(writeFile(path, bytes));
    // Processor time, not the wall clock: refused after its first scans, not after all of them
    // (some seconds), however busy the machine is.
    QString error;
    const qint64 ms = processorMs([&] { error = loadError(path); });
    QCOMPARE(error, QStringLiteral("\"%1\": the JPEG picture has more than 100 scans").arg(path));
    QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
}

void TestLoaders::jpegHugeProgressiveIsRefused() {
    // A few hundred bytes declaring 12000 x 12000 progressive: all its coefficients would have
    // to be held (some 860 MB) and every scan would pass over them.
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes = encodeJpeg(small, JpegKind::Rgb, true);
    // ffc2 is the progressive frame marker, where the baseline test above looks for ffc0.
    QVERIFY(declareSize(bytes, "ffc2", 12000, 12000));
    const QString path = file("huge-progressive.jpg");
    QVERIFY(writeFile(path, bytes));
    QString error;
    const qint64 ms = processorMs([&] { error = loadError(path); });
    QCOMPARE(error, QStringLiteral("\"%1\": picture size 12000 x 12000 is too large").arg(path));
    QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
}

void TestLoaders::jpegDecodesOnlyTheView_data() {
    QTest::addColumn<int>("layout");
    // Together with source this bounds the result from both sides: not more pixels than this, yet
    // no part of the visible picture missing.
    QTest::addColumn<QSize>("largest"); // the most the loader may hand back
    QTest::addColumn<QRect>("source");  // at least this part of the picture
    // 4096 x 4096 on 1920 x 1080: centred shows the middle at full size; stretched, fill and
    // fit show all or a band, decoded at half size by DCT scaling and shrunk on the way to
    // the size shown, never held larger.
    QTest::newRow("centred") << int(velmora::WallpaperLayout::Centred) << QSize(1920 + 32, 1080)
                             << QRect(1088, 1508, 1920, 1080);
    QTest::newRow("stretched") << int(velmora::WallpaperLayout::Stretched) << QSize(1920, 1080)
                               << QRect(0, 0, 4096, 4096);
    // Fill scales by 1920 / 4096, so the 1080 rows of the canvas show 1080 * 4096 / 1920 = 2304
    // picture rows, starting at (4096 - 2304) / 2 = 896. Eight rows of slack are allowed.
    QTest::newRow("fill") << int(velmora::WallpaperLayout::Fill) << QSize(1920, 1080 + 8)
                          << QRect(0, 896, 4096, 2304);
    QTest::newRow("fit") << int(velmora::WallpaperLayout::Fit) << QSize(1080, 1080)
                         << QRect(0, 0, 4096, 4096);
}

void TestLoaders::jpegDecodesOnlyTheView() {
    QFETCH(int, layout);
    QFETCH(QSize, largest);
    QFETCH(QRect, source);
    const QString path = file("4k.jpg");
    // Encoding 16 million pixels is slow, so the four rows share one file.
    if (!QFile::exists(path)) {
        QImage big(4096, 4096, QImage::Format_RGB32);
        QPainter p(&big);
        p.fillRect(0, 0, 2048, 2048, Qt::red);
        p.fillRect(2048, 0, 2048, 2048, Qt::green);
        p.fillRect(0, 2048, 2048, 2048, Qt::blue);
        p.fillRect(2048, 2048, 2048, 2048, Qt::white);
        p.end();
        QVERIFY(writeFile(path, encodeJpeg(big, JpegKind::Rgb, false, 80)));
    }
    const auto l = velmora::WallpaperLayout(layout);
    const QSize canvasSize(1920, 1080);
    const velmora::Picture picture =
        velmora::loadPicture(path, velmora::viewFor(l, canvasSize), canvasSize);
    // The natural size must stay that of the file however little was decoded, because the placing
    // below is worked out from it.
    QCOMPARE(picture.natural, QSize(4096, 4096));
    QVERIFY2(
        picture.image.width() <= largest.width() && picture.image.height() <= largest.height(),
        qPrintable(QStringLiteral("%1x%2").arg(picture.image.width()).arg(picture.image.height())));
    // source is measured in pixels of the full picture, not of the shrunken image.
    QVERIFY(picture.source.contains(QRectF(source)));
    // Laid out, the quadrants meet where the layout puts the picture's middle.
    QImage canvas(canvasSize, QImage::Format_RGB888);
    // Black is none of the four colours, so a part the loader left out would show up near the
    // middle.
    velmora::layoutWallpaper(canvas, picture, l, Qt::black);
    const QPoint middle = velmora::placedRect(l, canvasSize, picture.natural).center();
    // Eight pixels from the seams keeps clear of the blending that shrinking and JPEG cause there.
    QVERIFY(near(canvas.pixel(middle + QPoint(-8, -8)), Qt::red, 12));
    QVERIFY(near(canvas.pixel(middle + QPoint(8, 8)), Qt::white, 12));
    QVERIFY(near(canvas.pixel(middle + QPoint(8, -8)), Qt::green, 12));
}

void TestLoaders::tiffPixels() {
    const QString path = file("wall.tiff");
    QVERIFY(writeTiff(path, quadrants(Qt::red, Qt::green, Qt::blue, Qt::white)));
    const QImage image = loadPicture(path);
    QVERIFY(opaqueFormat(image));
    QCOMPARE(image.size(), QSize(32, 32));
    // These comparisons are exact, unlike those for JPEG; (31, 31) also checks the last row and
    // column.
    QCOMPARE(image.pixel(8, 8), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(24, 8), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(8, 24), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(31, 31), qRgb(255, 255, 255));
}

void TestLoaders::tiffAlphaKept() {
    QImage argb(4, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(255, 0, 0, 255));
    argb.setPixel(1, 0, qRgba(255, 0, 0, 0));
    argb.setPixel(2, 0, qRgba(0, 0, 0, 128));
    argb.setPixel(3, 0, qRgba(0, 0, 255, 255));
    const QString path = file("alpha.tif");
    QVERIFY(writeTiff(path, argb));
    // The alpha is kept for the canvas to show the desktop colour through.
    const QImage image = loadPicture(path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    // Just the alpha is compared: the colour of a fully clear pixel does not survive premultiplied
    // storage.
    QCOMPARE(qAlpha(image.pixel(1, 0)), 0);
    // One step of rounding is allowed for.
    QVERIFY(std::abs(qAlpha(image.pixel(2, 0)) - 128) <= 1);
    QCOMPARE(image.pixel(3, 0), qRgba(0, 0, 255, 255));
}

void TestLoaders::tiffErrorsNameTheFile_data() {
    QTest::addColumn<bool>("truncate");
    QTest::newRow("not a tiff") << false;
    QTest::newRow("truncated") << true;
}

void TestLoaders::tiffErrorsNameTheFile() {
    QFETCH(bool, truncate);
    const QString path = file("bad.tif");
    if (truncate) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(writeTiff(path, image));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        f.close();
        // A third of the file keeps the start of the TIFF header but not the whole of the file.
        QVERIFY(writeFile(path, all.left(all.size() / 3)));
    } else {
        QVERIFY(writeFile(path, "II*\0 this is not a tiff file"));
    }
    const QString message = loadError(path);
    // Just the beginning is compared, up to the file name; what follows depends on the kind of
    // damage.
    QVERIFY2(message.startsWith(QStringLiteral("TIFF error in \"%1\": ").arg(path)),
             qPrintable(message));
}

namespace {

// An icon entry: 32-bit BGRA DIB with a double-height header and an AND mask.
QByteArray iconDib(int size, QRgb colour, bool firstPixelClear) {
    // Header fields not set below stay zero, which for the compression field means plain
    // uncompressed pixels.
    QByteArray dib(40, '\0');
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<qint32>(size, dib.data() + 4);
    // The height counts the colour rows and the mask rows together, so an icon of 48 declares 96.
    qToLittleEndian<qint32>(size * 2, dib.data() + 8);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(32, dib.data() + 14);
    // DIB rows run from the bottom up, so y = 0, the top row with the clear pixel, is written
    // last.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const bool clear = firstPixelClear && x == 0 && y == 0;
            dib.append(char(qBlue(colour)));
            dib.append(char(qGreen(colour)));
            dib.append(char(qRed(colour)));
            dib.append(char(clear ? 0 : 255));
        }
    }
    // The mask has one bit per pixel, with rows padded to 32 bits: 4 bytes for sizes 16 and 32, 8
    // bytes for 48. It is left zero, so transparency comes from the alpha bytes alone.
    const int maskStride = ((size + 31) / 32) * 4;
    dib.append(QByteArray(maskStride * size, '\0'));
    return dib;
}

// dibs and sizes are matched by index and must be equally long. A size has to stay below 256 to
// fit its single byte in the entry.
QByteArray iconFile(const QList<QByteArray>& dibs, const QList<int>& sizes) {
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(static_cast<quint16>(dibs.size()), out.data() + 4);
    // Image data starts after the 6-byte header and the 16-byte entries, at 54 for three icons.
    // The icon of 16 takes 40 + 1024 + 64 = 1128 bytes, so the next one starts at 1182.
    auto offset = static_cast<quint32>(6 + 16 * dibs.size());
    for (int i = 0; i < dibs.size(); ++i) {
        QByteArray entry(16, '\0');
        entry[0] = char(sizes[i]);
        entry[1] = char(sizes[i]);
        qToLittleEndian<quint16>(1, entry.data() + 4);
        qToLittleEndian<quint16>(32, entry.data() + 6);
        qToLittleEndian<quint32>(static_cast<quint32>(dibs[i].size()), entry.data() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        offset += static_cast<quint32>(dibs[i].size());
        out += entry;
    }
    // The order must be that of the entries, since their offsets were added up in it.
    for (const QByteArray& d : dibs) {
        out += d;
    }
    return out;
}

} // namespace

void TestLoaders::icoLargestImage() {
    const QString path = file("app.ico");
    // The largest icon stands in the middle, so a loader that took the first or the last entry
    // would return the wrong size and colour.
    QVERIFY(writeFile(
        path, iconFile({iconDib(16, qRgb(255, 0, 0), false), iconDib(48, qRgb(0, 0, 255), true),
                        iconDib(32, qRgb(0, 255, 0), false)},
                       {16, 48, 32})));
    const QImage image = loadPicture(path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(48, 48));
    QCOMPARE(image.pixel(10, 10), qRgb(0, 0, 255));
    // The clear pixel stays clear, for the canvas to show the desktop colour through.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // The neighbour is opaque, so the transparency belongs to the one pixel and not to the row.
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));
}

void TestLoaders::icoInvalid() {
    const QString path = file("bad.ico");
    // The explicit length keeps the zero bytes, at which a plain C string would end. The header
    // announces one icon, but 8 bytes follow where its entry needs 16.
    QVERIFY(writeFile(path, QByteArray("\0\0\1\0\1\0garbage", 14)));
    QCOMPARE(loadError(path), QStringLiteral("Icon image is not valid"));
}

// Runs without a GUI application object and thus without a display; the tests draw on QImage
// alone.
QTEST_GUILESS_MAIN(TestLoaders)
#include "tst_loaders.moc"
