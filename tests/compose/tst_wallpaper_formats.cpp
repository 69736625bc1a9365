// Wallpapers Linux desktops show, through the real loaders onto a coloured desktop:
// every format with and without alpha, content that belies its name, GNOME background XML
// and KDE wallpaper packages.
#include "base/PlatformError.h"
#include "compose/WallpaperRender.h"
#include "compose/loaders/PictureLoader.h"
#include "helpers/LoadError.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>

using namespace velmora;

namespace {

// Far from pure red, green and blue in at least one channel, so no check here can take bare
// desktop for picture, even at the widest tolerance of 40.
const QColor kDesktop(10, 120, 200);
// Larger than the 32 x 32 test picture, so a centred one leaves desktop on all four sides, and of
// the same 4:3 shape as the 8 x 6 pictures used further down.
const QSize kCanvas(64, 48);

// 32 x 32: left half opaque red, right half clear (or green when the format has no alpha).
QImage halfClear(bool alpha) {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so all of it is filled first; the loop then overwrites
    // columns 0 to 15 with red and leaves the fill in columns 16 to 31.
    image.fill(alpha ? QColor(Qt::transparent) : QColor(Qt::green));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

// The same picture as halfClear, as a drawing. With alpha the green rectangle is left out, so
// nothing covers the right half and it stays clear.
QByteArray halfClearSvg(bool alpha) {
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>") +
           (alpha ? "" : "<rect x='16' y='0' width='16' height='32' fill='#00ff00'/>") +
           "<rect x='0' y='0' width='16' height='32' fill='#ff0000'/></svg>";
}

// A GIF89a of 32 x 32 with two colours, the second one transparent when alpha is set.
QByteArray halfClearGif(bool alpha) {
    QByteArray g("GIF89a");
    g += QByteArray::fromHex("20002000"
                             "80"
                             "0000"); // 32x32, global table of 2
    // Index 0 is red and index 1 green; the pixel loop below writes these indexes, and the
    // transparency block names index 1.
    g += QByteArray::fromHex("ff0000"
                             "00ff00");
    // This block applies to the image that follows it, so it has to come before the image
    // descriptor. Without it index 1 is drawn as plain green, which is the opaque case.
    if (alpha)
        g += QByteArray::fromHex("21f904"
                                 "01"
                                 "0000"
                                 "01"
                                 "00"); // colour 1 transparent
    g += QByteArray::fromHex("2c"
                             "00000000"
                             "20002000"
                             "00");
    // LZW with minimum code size 2, uncompressed codes: clear, then pixels, clear every so often.
    QByteArray codes;
    // GIF packs codes from the lowest bit up. The first three codes, 4, 0 and 0 at 3 bits each,
    // make 9 bits: the byte 0x04 goes out and one bit waits. At most 7 bits wait before a code is
    // added, so with 3-bit codes the buffer never holds more than 10.
    quint32 bitBuffer = 0;
    int bits = 0;
    auto putCode = [&](int code, int width) {
        bitBuffer |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            codes += char(bitBuffer & 0xff);
            bitBuffer >>= 8;
            bits -= 8;
        }
    };
    // With minimum code size 2, code 4 clears the table, 5 ends the data and 6 is the first free
    // entry. The first pixel after a clear adds no entry and the second adds 6. A third would add
    // 7, after which the decoder reads 4-bit codes; clearing after every second pixel keeps each
    // code at 3 bits.
    int sinceClear = 0;
    putCode(4, 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            putCode(x < 16 ? 0 : 1, 3);
            if (++sinceClear == 2) { // before the table grows past 3-bit codes
                putCode(4, 3);
                sinceClear = 0;
            }
        }
    // The stream has 1024 pixels, 513 clears and this end code: 1538 codes, or 4614 bits. That is
    // 576 whole bytes and 6 bits over, so the last partial byte must be flushed or the end code is
    // lost.
    putCode(5, 3);
    if (bits > 0)
        codes += char(bitBuffer & 0xff);
    // The minimum code size stands before the data; the decoder derives the clear code 4, the end
    // code 5 and the starting width of 3 bits from it.
    g += char(2);
    // Image data goes in blocks led by a one-byte length, so none can exceed 255. The 577 bytes
    // here become blocks of 255, 255 and 67.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        g += char(block.size());
        g += block;
    }
    // A block of length zero ends the image data, and the semicolon after it ends the file.
    g += char(0);
    g += ';';
    return g;
}

// Runs the system's gzip program, which must be on the path.
QByteArray gzip(const QByteArray& data) {
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    p.write(data);
    // gzip reads until its input ends; without this it would keep waiting and waitForFinished
    // would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// Compares each channel on its own and ignores alpha. A tolerance of 0 asks for the exact colour.
bool near(QRgb got, QColor want, int tolerance = 8) {
    return std::abs(qRed(got) - want.red()) <= tolerance &&
           std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Lays the file out on a fresh canvas. Errors from the loader pass through as exceptions, so a
// test calling this expects the picture to load. Only the slideshow test gives its own time; the
// others use the current one.
QImage rendered(const QString& path, WallpaperLayout layout, QSize canvasSize = kCanvas,
                const QDateTime& now = QDateTime::currentDateTime()) {
    QImage canvas(canvasSize, QImage::Format_RGB888);
    // White is not the desktop colour, so an area the renderer leaves unpainted fails the checks
    // for the desktop.
    canvas.fill(Qt::white);
    renderWallpaper(canvas, path, layout, kDesktop, false, now);
    return canvas;
}

} // namespace

// Qt Test runs each test once per row of the function with the same name and _data. All rows share
// one temporary home, so files of earlier rows are still there; each row writes the files it needs
// again, often under the same name.
class TestWallpaperFormats : public QObject {
    Q_OBJECT

    TempHome m_home;
    QString file(const QString& name) const { return m_home.path() + "/" + name; }

private slots:
    void transparencyShowsTheDesktop_data();
    void transparencyShowsTheDesktop();
    void contentDecidesTheDecoder_data();
    void contentDecidesTheDecoder();
    void svgIsDrawnAtTheShownSize();
    void debianBackgroundXml_data();
    void debianBackgroundXml();
    void slideshowByTimeOfDay_data();
    void slideshowByTimeOfDay();
    void oneDecodeServesDesktopAndCanvas();
    void kdePackageFitsTheScreen_data();
    void kdePackageFitsTheScreen();
};

void TestWallpaperFormats::transparencyShowsTheDesktop_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: written by Qt's writer of that format
    QTest::addColumn<bool>("alpha");
    // Seven formats run both with and without alpha; BMP and JPEG run only opaque, which makes 16
    // rows. Qt has no writer for GIF or SVG, so those rows bring their own bytes.
    for (bool alpha : {false, true}) {
        const char* tag = alpha ? "alpha" : "opaque";
        for (const char* ext : {"png", "webp", "ico", "tiff"})
            QTest::addRow("%s %s", ext, tag)
                << QStringLiteral("pic.%1").arg(ext) << QByteArray() << alpha;
        QTest::addRow("gif %s", tag) << "pic.gif" << halfClearGif(alpha) << alpha;
        QTest::addRow("svg %s", tag) << "pic.svg" << halfClearSvg(alpha) << alpha;
        QTest::addRow("svgz %s", tag) << "pic.svgz" << gzip(halfClearSvg(alpha)) << alpha;
    }
    QTest::addRow("bmp opaque") << "pic.bmp" << QByteArray() << false;
    QTest::addRow("jpeg opaque") << "pic.jpg" << QByteArray() << false;
}

void TestWallpaperFormats::transparencyShowsTheDesktop() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, alpha);
    const QString path = file(name);
    // With no format given, QImageWriter picks one from the extension of the path.
    if (bytes.isEmpty()) {
        QImageWriter writer(path);
        QVERIFY2(writer.write(halfClear(alpha)), qPrintable(writer.errorString()));
    } else {
        QVERIFY(writeFile(path, bytes));
    }
    const QImage canvas = rendered(path, WallpaperLayout::Centred);
    // Centred 32 x 32 on 64 x 48: columns 16..47, rows 8..39.
    const int tolerance = name.endsWith(u"jpg") ? 40 : 8;
    // Canvas column 20 is picture column 4, in the red half; column 40 is picture column 24, in
    // the half that is clear or green. Both are well away from the border at canvas column 32,
    // where lossy formats blur. JPEG gets the wider tolerance for its colour loss.
    QVERIFY2(near(canvas.pixel(20, 20), Qt::red, tolerance), qPrintable(name));
    QVERIFY(near(canvas.pixel(40, 20), alpha ? kDesktop : QColor(Qt::green), tolerance));
    // These two points lie outside the picture, where no decoding or blending plays a part, so the
    // colour must be exact.
    QVERIFY(near(canvas.pixel(2, 2), kDesktop, 0));
    QVERIFY(near(canvas.pixel(60, 44), kDesktop, 0));
}

void TestWallpaperFormats::contentDecidesTheDecoder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format"); // what is really inside; empty: not a picture
    QTest::addColumn<QString>("error");     // %1 is the path
    QTest::newRow("png named jpg") << "a.jpg" << QByteArray("PNG") << QString();
    QTest::newRow("jpeg named png") << "b.png" << QByteArray("JPG") << QString();
    QTest::newRow("bmp named webp") << "c.webp" << QByteArray("BMP") << QString();
    QTest::newRow("png named bmp") << "d.BMP" << QByteArray("PNG") << QString();
    QTest::newRow("png named svg") << "e.svg" << QByteArray("PNG") << QString();
    QTest::newRow("text named png")
        << "f.png" << QByteArray() << "Cannot read the picture \"%1\": Unable to read image data";
    // The number comes from libjpeg's own header and is filled in here, so this message has no
    // place left for the path.
    QTest::newRow("text named jpg")
        << "g.jpg" << QByteArray() << QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI));
    // A name no format claims goes by the content; only where that is none does it stay refused.
    QTest::newRow("png named txt") << "h.txt" << QByteArray("PNG") << QString();
    QTest::newRow("png without extension") << "wallpaper" << QByteArray("PNG") << QString();
    QTest::newRow("text named txt")
        << "i.txt" << QByteArray() << "Unknown picture file extension (.txt)";
    QTest::newRow("text without extension")
        << "notes" << QByteArray() << "Unknown picture file extension (.)";
}

void TestWallpaperFormats::contentDecidesTheDecoder() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QString, error);
    const QString path = file(name);
    // The format is handed to save explicitly, otherwise Qt would choose it from the misleading
    // name.
    if (format.isEmpty())
        QVERIFY(writeFile(path, "just some words, no picture here\n"));
    else
        QVERIFY(solid(QSize(8, 6), Qt::red).save(path, format.constData()));
    // A message without %1, the empty one included, comes back from arg unchanged apart from a
    // warning in the log. An empty one therefore expects the load to succeed.
    QCOMPARE(loadError(path), error.arg(path));
    if (error.isEmpty())
        QVERIFY(near(rendered(path, WallpaperLayout::Stretched).pixel(30, 20), Qt::red, 12));
}

void TestWallpaperFormats::svgIsDrawnAtTheShownSize() {
    // A 4 x 4 drawing with a diagonal hairline shape: scaled from a 4 x 4 raster it would show
    // blocks 16 pixels wide; drawn at 64 x 64 its edge is sharp.
    const QString path = file("tiny.svg");
    QVERIFY(writeFile(path, "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                            "<rect width='4' height='4' fill='#0000ff'/>"
                            "<rect width='2.5' height='4' fill='#ff0000'/></svg>"));
    const QImage canvas = rendered(path, WallpaperLayout::Stretched, QSize(64, 64));
    // The red rectangle is 2.5 of 4 units wide, and 2.5 / 4 * 64 = 40, so red ends with column 39
    // and blue starts at column 40. In a 4 x 4 raster the edge would fall inside the third pixel,
    // which covers columns 32 to 47, and both points would show the same mixed colour.
    QVERIFY(near(canvas.pixel(39, 32), Qt::red, 2));
    QVERIFY(near(canvas.pixel(40, 32), Qt::blue, 2));
}

void TestWallpaperFormats::debianBackgroundXml_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("picked");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << "1920x1080.svg";
    QTest::newRow("1280x1024") << QSize(1280, 1024) << "1280x1024.svg";
    // 1366 / 768 is about 1.779, next to 1.778 for 1920 x 1080 and 1.25 for 1280 x 1024, so the
    // wide file is expected although it has to be shrunk.
    QTest::newRow("1366x768, none as large of its shape") << QSize(1366, 768) << "1920x1080.svg";
}

void TestWallpaperFormats::debianBackgroundXml() {
    QFETCH(QSize, screen);
    QFETCH(QString, picked);
    const QString xml = QStringLiteral("/usr/share/images/desktop-base/desktop-background.xml");
    QVERIFY2(QFile::exists(xml), "desktop-base is not installed");
    // Which file: the loader reports the view it was asked for through the picture's size.
    const QString dir =
        QStringLiteral("/usr/share/desktop-base/emerald-theme/wallpaper/contents/images/");
    QSize natural;
    // Asks for the whole picture at screen size. The XML and the expected file are loaded through
    // the same view, so their pixels can be compared exactly.
    const ViewOf view = [&](QSize n) {
        natural = n;
        return PictureView{QRect(QPoint(0, 0), n), screen};
    };
    const Picture picture = loadPicture(xml, view, screen);
    const Picture direct = loadPicture(dir + picked, view, screen);
    QCOMPARE(picture.natural, direct.natural);
    QCOMPARE(picture.image.size(), screen);
    QCOMPARE(picture.image, direct.image);
    // Drawn, not blank: the theme's picture has colour in it.
    QImage canvas(screen / 8, QImage::Format_RGB888);
    // An eighth of the screen is enough here, as only the middle pixel is looked at.
    renderWallpaper(canvas, xml, WallpaperLayout::Fill, kDesktop);
    QVERIFY(canvas.pixel(canvas.width() / 2, canvas.height() / 2) != kDesktop.rgb());
}

void TestWallpaperFormats::slideshowByTimeOfDay_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<int>("tolerance");
    // Starts at 08:00: red for 4 h, a 1 h fade to green, green for 6 h, then a fade back
    // to red over 1 h; 12 h in all, looping. Inside a fade both show, blended by the time gone.
    QTest::newRow("09:00 red") << QTime(9, 0) << QColor(Qt::red) << 0;
    // 15 of 60 minutes gone: red is 255 * 0.75 = 191 and green 255 * 0.25 = 64.
    QTest::newRow("12:15 a quarter into the fade") << QTime(12, 15) << QColor(191, 64, 0) << 2;
    QTest::newRow("12:45 three quarters into the fade") << QTime(12, 45) << QColor(64, 191, 0) << 2;
    QTest::newRow("15:00 green") << QTime(15, 0) << QColor(Qt::green) << 0;
    QTest::newRow("19:30 halfway back, the 3840 x 2160 size picked")
        << QTime(19, 30) << QColor(128, 128, 0) << 2;
    // The loop lasts 12 h, so it fits twice into a day and the time alone decides the place in it:
    // 21:00 is 13 h after 08:00, which is 1 h into the loop.
    QTest::newRow("21:00 looped: red") << QTime(21, 0) << QColor(Qt::red) << 0;
    // 07:00 is 23 h after 08:00 of the day before, so 11 h into the loop. That is the very start
    // of the fade back, where none of the red shows yet, hence the tolerance of 0.
    QTest::newRow("07:00 before the start, looped back: green")
        << QTime(7, 0) << QColor(Qt::green) << 0;
}

void TestWallpaperFormats::slideshowByTimeOfDay() {
    QFETCH(QTime, time);
    QFETCH(QColor, shown);
    QFETCH(int, tolerance);
    QVERIFY(solid(QSize(8, 8), Qt::red).save(file("red.png")));
    QVERIFY(solid(QSize(8, 8), Qt::green).save(file("green.png")));
    // Blue is in none of the expected colours: it is listed only for 640 x 480, so any of it on
    // the canvas means the wrong size was picked.
    QVERIFY(solid(QSize(8, 8), Qt::blue).save(file("blue-small.png")));
    QVERIFY(solid(QSize(16, 9), Qt::green).save(file("green-wide.png")));
    // The entries cover both ways of naming a file: most are relative to the XML, while green.png
    // is given by its full path. Both a static and a transition carry size lists.
    QVERIFY(writeFile(file("show.xml"), R"(<background>
  <starttime><year>2024</year><month>05</month><day>01</day>
    <hour>08</hour><minute>00</minute><second>00</second></starttime>
  <static><duration>14400.0</duration><file>red.png</file></static>
  <transition type="overlay"><duration>3600.0</duration><from>red.png</from><to>green.png</to></transition>
  <static><duration>21600.0</duration>
    <file><size width="640" height="480">blue-small.png</size>
          <size width="3840" height="2160">)" +
                                            file("green.png").toUtf8() + R"(</size></file></static>
  <transition><duration>3600.0</duration>
    <from><size width="640" height="480">blue-small.png</size>
          <size width="3840" height="2160">green-wide.png</size></from>
    <to>red.png</to></transition>
</background>
)"));
    // Sixteen days after the start time in the XML, so every row also depends on the looping.
    const QDateTime now(QDate(2024, 5, 17), time, Qt::LocalTime);
    // The canvas is 64 x 36, which has the shape of the 3840 x 2160 entries and not of the 640 x
    // 480 ones; its last pixel is 63,35, checked below.
    const QImage canvas =
        rendered(file("show.xml"), WallpaperLayout::Stretched, QSize(1920, 1080) / 30, now);
    for (const QPoint p : {QPoint(10, 10), QPoint(0, 0), QPoint(63, 35)})
        QVERIFY2(
            near(canvas.pixel(p), shown, tolerance),
            qPrintable(
                QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(canvas.pixel(p), 8, 16)));
}

// Spoils the file's bytes in place, keeping its size and modification time: a second decode
// would fail, taking the first one's pixels does not.
void spoilInPlace(const QString& path) {
    // The times are read before the file is opened and put back only after it is closed, because
    // writing, including the flush on close, sets a new modification time. Opening without
    // truncating and writing exactly as many bytes as there were keeps the size.
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray junk(f.size(), 'x');
    QCOMPARE(f.write(junk), junk.size());
    f.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

void TestWallpaperFormats::oneDecodeServesDesktopAndCanvas() {
    const QString path = file("once.png");
    QVERIFY(solid(QSize(8, 6), Qt::red).save(path));
    // The desktop renders first and keeps its pixels; the canvas of that refresh takes them.
    QImage desktop(kCanvas, QImage::Format_RGB888);
    // The last argument asks for the decoded pixels to be kept for the next render of this file.
    renderWallpaper(desktop, path, WallpaperLayout::Fill, kDesktop, true);
    spoilInPlace(path);
    QImage canvas(kCanvas, QImage::Format_RGB888);
    // The file holds only junk by now, so this can succeed only with the kept pixels.
    renderWallpaper(canvas, path, WallpaperLayout::Fill, kDesktop);
    QCOMPARE(canvas, desktop);
    // Taken once: the next refresh reads the file again.
    QVERIFY(!loadError(path).isEmpty());
    QVERIFY_THROWS_EXCEPTION(PlatformError,
                             renderWallpaper(canvas, path, WallpaperLayout::Fill, kDesktop));

    // Our own bitmap just written: the desktop lays out the canvas's pixels, not the file's.
    const QString own = file("MottoWallpaper.bmp");
    QImage composed(kCanvas, QImage::Format_RGB888);
    composed.fill(QColor(1, 2, 3));
    QVERIFY(composed.save(own, "BMP"));
    // Called after the save and before the spoiling, so the pixels are remembered for the file as
    // it was written.
    rememberPictureFile(own, composed);
    spoilInPlace(own);
    QImage root(kCanvas, QImage::Format_RGB888);
    renderWallpaper(root, own, WallpaperLayout::Stretched, kDesktop, true);
    // Root and composed have the same size, so stretching changes nothing and the pixels must
    // match exactly.
    QCOMPARE(root, composed);
}

void TestWallpaperFormats::kdePackageFitsTheScreen_data() {
    QTest::addColumn<QString>("path"); // inside the package
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("folder, 1920x1080") << "" << QSize(1920, 1080) << QColor(Qt::red);
    QTest::newRow("folder, 1280x1024") << "" << QSize(1280, 1024) << QColor(Qt::green);
    // 2880 x 1620 lies exactly halfway, 960 x 540 from both 1920 x 1080 and 3840 x 2160. Shrinking
    // the larger file is preferred to enlarging the smaller, so blue is expected.
    QTest::newRow("metadata, 2880x1620: enlarging counts double")
        << "metadata.json" << QSize(2880, 1620) << QColor(Qt::blue);
    // Both wide files are further from this 4:3 shape than 1280 x 1024, so green is expected even
    // though it must be enlarged.
    QTest::newRow("contents folder, 1600x1200")
        << "contents" << QSize(1600, 1200) << QColor(Qt::green);
}

void TestWallpaperFormats::kdePackageFitsTheScreen() {
    QFETCH(QString, path);
    QFETCH(QSize, screen);
    QFETCH(QColor, shown);
    const QString root = file("Pkg");
    QVERIFY(QDir().mkpath(root + "/contents/images"));
    QVERIFY(writeFile(root + "/metadata.json", "{}"));
    // The pictures are tiny and only their names carry the sizes. Red and blue are both 16 x 9
    // inside, so a choice between them can rest only on the name.
    QVERIFY(solid(QSize(16, 9), Qt::red).save(root + "/contents/images/1920x1080.png"));
    QVERIFY(solid(QSize(5, 4), Qt::green).save(root + "/contents/images/1280x1024.jpg"));
    QVERIFY(solid(QSize(16, 9), Qt::blue).save(root + "/contents/images/3840x2160.png"));
    // A name without a size, as a preview has; white is in no row, so picking it fails.
    QVERIFY(solid(QSize(16, 9), Qt::white).save(root + "/contents/images/screenshot.png"));
    const QString target = path.isEmpty() ? root : root + "/" + path;
    // The canvas is the whole desktop: its size is what the package is chosen for.
    QImage canvas(screen, QImage::Format_RGB888);
    renderWallpaper(canvas, target, WallpaperLayout::Stretched, kDesktop);
    // Green is stored as a JPEG, so its colour is not exact.
    QVERIFY(near(canvas.pixel(canvas.width() / 2, canvas.height() / 2), shown, 12));
}

// Starts a QCoreApplication only, so these tests run without a display or platform plugin. A test
// that needs fonts, such as an SVG with text, would need a QGuiApplication instead.
QTEST_GUILESS_MAIN(TestWallpaperFormats)
#include "tst_wallpaper_formats.moc"
