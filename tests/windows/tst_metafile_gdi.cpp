// WMF and EMF through GDI: fixtures drawn by GDI itself, read back by the program's loader.
#include "base/PlatformError.h"
#include "compose/loaders/PictureLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

using namespace velmora;

namespace {

// A 200 x 100 pixel picture (at 96 dpi) with a red square at 20,20 - 80,80; the rest undrawn.
void drawSquare(HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // With the null pen GDI draws no outline and fills one pixel less at the right and bottom, on
    // top of leaving out those edges. So 20 to 81 paints pixels 20 to 79, a square of 60.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 20, 20, 81, 81);
    // The brush has to leave the device context before it is deleted; the pen is a stock object
    // and needs no deletion.
    SelectObject(dc, old);
    DeleteObject(red);
}

QByteArray enhancedFixture() {
    HDC screen = GetDC(nullptr);
    // the frame in 0.01 mm of the reference device
    const int mmX = GetDeviceCaps(screen, HORZSIZE), mmY = GetDeviceCaps(screen, VERTSIZE);
    const int pxX = GetDeviceCaps(screen, HORZRES), pxY = GetDeviceCaps(screen, VERTRES);
    // Multiplying before dividing keeps the precision in integer arithmetic: on a screen 1920
    // pixels and 480 mm wide, 200 * 480 * 100 / 1920 gives 5000, which is 50 mm.
    const RECT frame{0, 0, 200 * mmX * 100 / pxX, 100 * mmY * 100 / pxY};
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    ReleaseDC(nullptr, screen);
    drawSquare(dc);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // The first call, without a buffer, only returns the size; the second copies the bits, after
    // which the handle can go.
    QByteArray bytes(qsizetype(GetEnhMetaFileBits(emf, 0, nullptr)), '\0');
    GetEnhMetaFileBits(emf, UINT(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(emf);
    return bytes;
}

// Appends the low 16 bits with the low byte first, whatever the host's order: 200 becomes C8 00.
void put16(QByteArray& b, int value) {
    b.append(char(value & 0xFF));
    b.append(char((value >> 8) & 0xFF));
}

// A placeable WMF: the 22-byte header names the frame (0,0)-(200,100) at 96 units an inch.
QByteArray placeableFixture() {
    HDC dc = CreateMetaFileW(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 200, 100, nullptr);
    drawSquare(dc);
    HMETAFILE wmf = CloseMetaFile(dc);
    QByteArray records(qsizetype(GetMetaFileBitsEx(wmf, 0, nullptr)), '\0');
    GetMetaFileBitsEx(wmf, UINT(records.size()), records.data());
    DeleteMetaFile(wmf);
    QByteArray head;
    head.append("\xd7\xcd\xc6\x9a", 4);
    put16(head, 0);                    // handle
    for (int v : {0, 0, 200, 100, 96}) // left, top, right, bottom, units an inch
        put16(head, v);
    head.append(4, '\0'); // reserved
    quint16 sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it. The quint8 casts stop bytes above
    // 7F, such as the C8 of 200, from being sign-extended into the high half.
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(head[i]) | (quint8(head[i + 1]) << 8));
    put16(head, sum);
    return head + records;
}

} // namespace

class TestMetafileGdi : public QObject {
    Q_OBJECT
private slots:
    void playedWithUndrawnPartsSeeThrough_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("emf") << "square.emf" << enhancedFixture();
        QTest::newRow("placeable wmf") << "square.wmf" << placeableFixture();
    }
    void playedWithUndrawnPartsSeeThrough() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const QImage image = loadPicture(path);
        // Two pixels of slack absorb the rounding of the EMF frame to whole hundredths of a
        // millimetre; the points sampled below lie far enough from the square's edges not to be
        // affected.
        QVERIFY(qAbs(image.width() - 200) <= 2);
        QVERIFY(qAbs(image.height() - 100) <= 2);
        const QColor inside = image.pixelColor(50, 50);
        QCOMPARE(inside.alpha(), 255);
        QCOMPARE(inside.rgb() & 0xFFFFFF, QColor(Qt::red).rgb() & 0xFFFFFF);
        QCOMPARE(image.pixelColor(150, 50).alpha(), 0); // never drawn
        QCOMPARE(image.pixelColor(5, 5).alpha(), 0);
    }

    void damagedMetafilesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Forty bytes end inside the fixed EMF header, so not even that is complete.
        QTest::newRow("emf: header only") << "cut.emf" << enhancedFixture().left(40);
        QTest::newRow("emf: not one") << "text.emf" << QByteArray("not a metafile at all");
        // Exactly the placeable header is kept, with its checksum still right, so the refusal has
        // to come from the missing records.
        QTest::newRow("wmf: header only") << "cut.wmf" << placeableFixture().left(22);
    }
    void damagedMetafilesAreRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QVERIFY_THROWS_EXCEPTION(PlatformError, loadPicture(file.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestMetafileGdi)
#include "tst_metafile_gdi.moc"
