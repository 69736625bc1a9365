/*
 * Checks the bytes of the encoded bitmap and that saving replaces a file as a whole. The layout
 * tests compare header fields, rows and padding with values worked out here, and the save tests
 * then use encodeBitmap() as their reference. For the kill test the program starts itself again
 * with a special argument; that child saves two pictures in turn until the parent kills it, and
 * the parent looks at what is left on disk.
 */
#include "base/PlatformError.h"
#include "publish/BitmapFile.h"
#include "publish/SafeFileWrite.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <cstdio>

using namespace velmora;

namespace {

const char* const kWriterArg = "--bitmap-writer";

// Every pixel different, so a row or channel out of place shows.
QImage pattern(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(
                x, y,
                qRgb((x * 7 + seed) & 255, (y * 13 + seed * 3) & 255, (x * y + seed * 5) & 255));
    return img;
}

// Both files have the same size: 2700 * 700 and 2100 * 900 are each 1,890,000 bytes of pixels,
// plus 54. A file mixed from the two could have the right length, so the test has to compare
// contents.
QImage writerImage(int which) {
    return which == 0 ? pattern(900, 700, 1) : pattern(700, 900, 2);
}

// Reads from unaligned offsets such as 2 or 10 and doesn't check the length. Callers must make
// sure the array is long enough first, as layout() does with its size check.
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// Child mode: overwrite the file with the two pictures in turn until killed, telling the
// parent after each complete save.
int runWriter(const QString& path) {
    const QImage images[2] = {writerImage(0), writerImage(1)};
    // The xor flips i between 0 and 1, so each save replaces the other picture. The loop has no
    // exit; the process ends from outside.
    for (int i = 0;; i ^= 1) {
        saveBitmap(images[i], path);
        std::fputs("saved\n", stdout);
        // Output to a pipe is buffered, so without the flush the parent would wait for a line that
        // is still held in the child.
        std::fflush(stdout);
    }
}

} // namespace

class TestBitmapFile : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void convertsOtherFormats();
    void saveWritesTheEncodedBytes();
    void failedWriteKeepsTheOldFile();
    void failedSaveReportsTheFile();
    void killedWriterLeavesWholeBitmap();
};

void TestBitmapFile::layout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1x1, one padding byte") << 1 << 1;
    QTest::newRow("2x1, two padding bytes") << 2 << 1;
    QTest::newRow("3x2, three padding bytes") << 3 << 2;
    QTest::newRow("4x3, no padding") << 4 << 3;
    QTest::newRow("5x4") << 5 << 4;
}

void TestBitmapFile::layout() {
    QFETCH(int, width);
    QFETCH(int, height);
    const QImage img = pattern(width, height, 9);
    const QByteArray bmp = encodeBitmap(img);

    // Rounds a row up to a multiple of four. Width 1 gives (3 + 3) / 4 * 4 = 4, one padding byte;
    // width 3 gives 12 / 4 * 4 = 12 for 9 bytes of colour, three padding bytes.
    const int rowBytes = ((width * 3 + 3) / 4) * 4;
    const int imageSize = rowBytes * height;
    // 54 is the 14-byte file header plus the 40-byte info header. A failure here ends the test
    // before the fixed offsets below are read.
    QCOMPARE(bmp.size(), 54 + imageSize);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(u32(bmp, 2), quint32(bmp.size()));
    QCOMPARE(u16(bmp, 6), quint16(0));
    QCOMPARE(u16(bmp, 8), quint16(0));
    QCOMPARE(u32(bmp, 10), quint32(54));
    QCOMPARE(u32(bmp, 14), quint32(40));
    QCOMPARE(qint32(u32(bmp, 18)), width);
    QCOMPARE(qint32(u32(bmp, 22)), height); // positive: bottom-up
    QCOMPARE(u16(bmp, 26), quint16(1));
    QCOMPARE(u16(bmp, 28), quint16(24));
    QCOMPARE(u32(bmp, 30), quint32(0)); // BI_RGB
    QCOMPARE(u32(bmp, 34), quint32(imageSize));
    QCOMPARE(u32(bmp, 46), quint32(0)); // no colour table
    QCOMPARE(u32(bmp, 50), quint32(0));

    for (int row = 0; row < height; ++row) {
        // File rows run from the bottom up: with height 3, row 0 holds y = 2 and row 2 holds y =
        // 0.
        const int y = height - 1 - row;
        const char* p = bmp.constData() + 54 + row * rowBytes;
        for (int x = 0; x < width; ++x) {
            const QRgb c = img.pixel(x, y);
            QCOMPARE(quint8(p[x * 3 + 0]), quint8(qBlue(c)));
            QCOMPARE(quint8(p[x * 3 + 1]), quint8(qGreen(c)));
            QCOMPARE(quint8(p[x * 3 + 2]), quint8(qRed(c)));
        }
        for (int pad = width * 3; pad < rowBytes; ++pad)
            QCOMPARE(quint8(p[pad]), quint8(0));
    }
    // Qt reads it back as the same picture.
    QImage back;
    QVERIFY(back.loadFromData(bmp, "BMP"));
    // Image equality takes the pixel format into account, and the reader may choose another one,
    // so the result is brought to RGB888 first.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB888), img);
}

void TestBitmapFile::convertsOtherFormats() {
    const QImage rgb = pattern(6, 5, 3);
    const QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(encodeBitmap(argb), encodeBitmap(rgb));
    // A null image has no pixels to encode and must throw, not yield an empty file.
    QVERIFY_THROWS_EXCEPTION(PlatformError, encodeBitmap(QImage()));
}

void TestBitmapFile::saveWritesTheEncodedBytes() {
    TempHome home;
    const QString path = home.documents() + "/MottoWallpaper.bmp";
    const QImage first = pattern(33, 17, 4), second = pattern(20, 40, 5);
    saveBitmap(first, path);
    QCOMPARE(readAll(path), encodeBitmap(first));
    saveBitmap(second, path);
    QCOMPARE(readAll(path), encodeBitmap(second));
    // Listing the folder shows that neither save left a temporary file beside the bitmap.
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files), QStringList{"MottoWallpaper.bmp"});
}

void TestBitmapFile::failedWriteKeepsTheOldFile() {
    TempHome home;
    const QString path = home.documents() + "/MottoWallpaper.bmp";
    const QImage old = pattern(8, 8, 6);
    saveBitmap(old, path);
    // The producer stops half-way: nothing of it may reach the file.
    QVERIFY_THROWS_EXCEPTION(PlatformError, writeFileAtomically(path, [](QIODevice& dev) {
                                 dev.write("BM half a header");
                                 throw PlatformError("stopped");
                             }));
    QCOMPARE(readAll(path), encodeBitmap(old));
    // The same promise for a failure inside encoding: a null image must not empty or replace the
    // existing file.
    QVERIFY_THROWS_EXCEPTION(PlatformError, saveBitmap(QImage(), path));
    QCOMPARE(readAll(path), encodeBitmap(old));
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files), QStringList{"MottoWallpaper.bmp"});
}

void TestBitmapFile::failedSaveReportsTheFile() {
    TempHome home;
    const QString path = home.path() + "/no such folder/MottoWallpaper.bmp";
    try {
        saveBitmap(pattern(2, 2, 0), path);
        QFAIL("saving into a missing folder succeeded");
    } catch (const PlatformError& e) {
        // The user reads the path as the system writes it (C:\...\MottoWallpaper.bmp).
        QVERIFY2(e.message().startsWith("Cannot create file \"" + QDir::toNativeSeparators(path) +
                                        "\". "),
                 qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

void TestBitmapFile::killedWriterLeavesWholeBitmap() {
    TempHome home;
    const QString path = home.documents() + "/MottoWallpaper.bmp";
    const QByteArray expected[2] = {encodeBitmap(writerImage(0)), encodeBitmap(writerImage(1))};
    saveBitmap(writerImage(0), path);

    QElapsedTimer clock;
    clock.start();
    saveBitmap(writerImage(1), path);
    // Times one save on this machine to scale the random wait below. The lower limit of 2 covers
    // saves too quick for the millisecond clock.
    const int writeMs = int(qMax<qint64>(2, clock.elapsed()));

    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {kWriterArg, path});
        QVERIFY(writer.waitForStarted());
        // Kill it at a random moment of its back-to-back writes.
        QVERIFY(writer.waitForReadyRead(30000));
        // The child has reported a save by now, so the kill falls among its writes and not during
        // startup. The bound is exclusive: with writeMs at 10 the wait is 0 to 24 ms, a little
        // over two saves.
        QThread::msleep(QRandomGenerator::global()->bounded(2 * writeMs + 5));
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished());
        const QByteArray now = readAll(path);
        QVERIFY2(
            now == expected[0] || now == expected[1],
            qPrintable(
                QStringLiteral("round %1: %2 bytes, neither bitmap").arg(round).arg(now.size())));
    }
    // A kill between Qt's link of the finished temporary file and its rename can leave that
    // writer's whole file behind (never a half-written one); it is not deleted, as it cannot be
    // told from a user's file. Two such kills in one run are rare, not impossible.
    QStringList left = QDir(home.documents()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(left.removeOne("MottoWallpaper.bmp"));
    // Each round kills one writer, and a writer can leave at most one finished temporary file,
    // hence the limit of one per round.
    QVERIFY2(left.size() <= rounds, qPrintable(left.join(", ")));
    for (const QString& name : left) {
        const QByteArray bytes = readAll(home.documents() + "/" + name);
        QVERIFY(bytes == expected[0] || bytes == expected[1]);
        QVERIFY(QFile::remove(home.documents() + "/" + name));
    }
    // Has the shape of a leftover temporary name but could belong to the user. A later save must
    // leave it alone, so both names are expected in the folder.
    QFile lookAlike(path + ".Ab12Cd");
    QVERIFY(lookAlike.open(QIODevice::WriteOnly));
    lookAlike.close();
    saveBitmap(writerImage(0), path);
    QCOMPARE(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"MottoWallpaper.bmp", "MottoWallpaper.bmp.Ab12Cd"}));
}

int main(int argc, char** argv) {
    // The child branch comes before any test setup, so QtTest never sees the writer argument. The
    // parent does need the application object, because applicationFilePath() depends on it.
    if (argc == 3 && qstrcmp(argv[1], kWriterArg) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestBitmapFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bitmapfile.moc"
