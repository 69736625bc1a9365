// Windows metafiles (libwmf) and enhanced metafiles (records played onto a QPainter),
// made here record by record.
#include "compose/WallpaperRender.h"
#include "compose/loaders/PictureLoader.h"
#include "helpers/LoadError.h"
#include "helpers/MetafileBytes.h"
#include "helpers/TimedLoad.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using velmora::loadPicture;

namespace {

// ---- enhanced metafiles ----

QByteArray polygon16(const QList<QPoint>& points) {
    // The body holds four bounds values, then the point count, then each point as two 16-bit
    // numbers. A negative coordinate survives the cast as its two's complement bits. The count
    // sits 16 bytes into the body, and the damaged-record rows below overwrite it there.
    Bytes b;
    b.i32(0).i32(0).i32(0).i32(0).u32(static_cast<quint32>(points.size()));
    for (const QPoint& p : points) {
        b.u16(static_cast<quint16>(p.x())).u16(static_cast<quint16>(p.y()));
    }
    QByteArray body = b.data();
    // The outer remainder turns a gap of 4 into 0, so a body that is already aligned gets no extra
    // bytes. Three points give 20 + 12 = 32 bytes, and (4 - 0) % 4 adds nothing.
    body.append((4 - body.size() % 4) % 4, '\0');
    return emr(86, body);
}

// STRETCHDIBITS of a 2 x 2 bitmap of one colour into the given rectangle.
QByteArray stretchDib(int x, int y, int w, int h, QRgb c) {
    Bytes dib;
    // A 40-byte bitmap header: 2 x 2 pixels, one plane, 24 bits, uncompressed, 16 bytes of pixel
    // data. That size must agree with the rows written below.
    dib.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(16).i32(0).i32(0).u32(0).u32(0);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 2; ++i) {
            // 24-bit bitmaps store blue first, then green, then red.
            dib.bytes(QByteArray(1, char(qBlue(c)))).bytes(QByteArray(1, char(qGreen(c))));
            dib.bytes(QByteArray(1, char(qRed(c))));
        }
        // Rows are padded to a multiple of four bytes: two pixels take 6 bytes and this adds 2, so
        // two rows make the 16 bytes promised in the header.
        dib.u16(0);
    }
    Bytes b;
    b.i32(0).i32(0).i32(0).i32(0); // bounds
    // Destination corner, source corner, then source size. The destination size comes only at the
    // end of the fixed part.
    b.i32(x).i32(y).i32(0).i32(0).i32(2).i32(2);
    // Offsets count from the start of the record, including its 8 bytes of type and size: 8 + 16
    // bounds + 24 + 32 puts the bitmap header at 80, and its 40 bytes put the pixels at 120.
    // Adding a field to the fixed part would move both. 0x00CC0020 is the plain source copy
    // operation.
    b.u32(80).u32(40).u32(120).u32(16).u32(0).u32(0x00CC0020).i32(w).i32(h);
    return emr(81, b.data() + dib.data());
}

QByteArray worldTransform(float dx, float dy) {
    // The first four numbers are the identity matrix, so only the shift by dx and dy remains.
    return emr(35, Bytes().f32(1).f32(0).f32(0).f32(1).f32(dx).f32(dy).data());
}

// Compares each colour channel on its own and ignores alpha, so callers that care about opacity
// test it separately.
bool close(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Each test builds a metafile in memory, writes it to the temporary home and loads it from there,
// because the loader takes a path. Methods ending in _data supply the rows for the test of the
// same name, which runs once per row.
class TestLoadersMetafile : public QObject {
    Q_OBJECT

private slots:
    void emfShapesAndBitmap();
    void emfUndrawnShowsTheDesktop();
    void emfMapping_data();
    void emfMapping();
    void emfText();
    void emfBroken_data();
    void emfBroken();
    void emfSizeLimits();
    void emfFarReachingShapes();
    void wmfRectangle_data();
    void wmfRectangle();
    void wmfUndrawnShowsTheDesktop();
    void wmfBroken_data();
    void wmfBroken();
    void wmfOversize();
    void wmfLargeWithinLimit();
    void wmfWidePen();
    void emfPatternBrushBudget();

private:
    TempHome m_home;
    // Returns the full path, which the error tests need since the messages quote it. Rows that
    // reuse a name overwrite the earlier file. The local QFile closes on return, so the bytes are
    // on disk before the caller loads them.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_home.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
};

void TestLoadersMetafile::emfShapesAndBitmap() {
    // Drawing state carries over from record to record: the rectangle takes the red brush, and the
    // polygon turns green only because object 2 is selected before it.
    const QByteArray records = nullPenRedBrush() + emrRect(43, 10, 10, 40, 40) +
                               solidBrush(2, qRgb(0, 160, 0)) + selectObject(2) +
                               polygon16({{45, 5}, {58, 45}, {45, 45}}) +
                               stretchDib(62, 10, 30, 30, qRgb(0, 0, 255));
    const QImage image = loadPicture(write("shapes.emf", emfFile(records)));
    QCOMPARE(image.size(), QSize(100, 50));
    // qRgb() has full alpha, so these exact comparisons also require drawn pixels to be opaque. At
    // y = 38 the triangle runs from x = 45 to about 55.7, which puts 48 inside it; (77, 25) is the
    // middle of the bitmap's 62 to 92 by 10 to 40.
    QCOMPARE(image.pixel(25, 25), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(48, 38), qRgb(0, 160, 0));
    QCOMPARE(image.pixel(77, 25), qRgb(0, 0, 255));
    // Undrawn: clear, for the canvas to show the desktop colour through.
    QCOMPARE(qAlpha(image.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(image.pixel(95, 45)), 0);
}

// Each row reaches its shape through a different coordinate or clipping record and names one pixel
// that must be red and one that must stay clear. The outside point is mostly where the shape would
// land, or spill over, if the record were ignored.
void TestLoadersMetafile::emfMapping_data() {
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    const QByteArray square = emrRect(43, 10, 10, 40, 40);
    QTest::newRow("text mode") << square << QPoint(25, 25) << QPoint(45, 25);
    // Map mode 8 lets window and viewport extents set the scale: 1000 x 500 units onto 100 x 50
    // pixels is ten units per pixel, so 100 to 400 lands on 10 to 40.
    QTest::newRow("anisotropic") << emr(17, Bytes().u32(8).data()) +
                                        emr(9, Bytes().i32(1000).i32(500).data()) +
                                        emr(11, Bytes().i32(100).i32(50).data()) +
                                        emrRect(43, 100, 100, 400, 400)
                                 << QPoint(25, 25) << QPoint(45, 25);
    // The window origin is subtracted from logical coordinates: with -50, x = 10 becomes 10 -
    // (-50) = 60, and the square covers 60 to 90.
    QTest::newRow("window origin")
        << emr(10, Bytes().i32(-50).i32(0).data()) + square << QPoint(75, 25) << QPoint(25, 25);
    // 0.01 mm units, y upwards: 250 units are 10 pixels.
    QTest::newRow("himetric") << emr(17, Bytes().u32(3).data()) +
                                     emrRect(43, 250, -250, 1000, -1000)
                              << QPoint(25, 25) << QPoint(25, 45);
    QTest::newRow("world transform")
        << worldTransform(50, 0) + square << QPoint(75, 25) << QPoint(25, 25);
    // Mode 1 resets the world transform to identity, which undoes the shift by 50 and returns the
    // square to 10 to 40. Treating the record as a multiplication by its matrix would leave the
    // square at 60 to 90, where the outside point lies.
    QTest::newRow("modify world transform")
        << worldTransform(50, 0) +
               emr(36, Bytes().f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(1).data()) + square
        << QPoint(25, 25) << QPoint(75, 25);
    // The clip ends at x = 25, so of the square's 10 to 40 only 10 to 25 may show.
    QTest::newRow("intersect clip")
        << emrRect(30, 0, 0, 25, 50) + square << QPoint(15, 25) << QPoint(35, 25);
    // The clip is set between save and restore; -1 goes back to the latest saved state, so the
    // square is drawn whole and x = 35 is red again.
    QTest::newRow("restore drops clip")
        << emr(33, {}) + emrRect(30, 0, 0, 25, 50) + emr(34, Bytes().i32(-1).data()) + square
        << QPoint(35, 25) << QPoint(45, 25);
    // The region data is 48 bytes: a 32-byte header and one 16-byte rectangle. Mode 5 replaces the
    // current clip with the region. The bounds and the single rectangle both span x from 30 to
    // 100, so only the strip from 30 to 40 of the square shows.
    QTest::newRow("region clip") << emr(75, Bytes()
                                                .u32(48)
                                                .u32(5)
                                                .u32(32)
                                                .u32(1)
                                                .u32(1)
                                                .u32(16)
                                                .i32(30)
                                                .i32(0)
                                                .i32(100)
                                                .i32(50)
                                                .i32(30)
                                                .i32(0)
                                                .i32(100)
                                                .i32(50)
                                                .data()) +
                                        square
                                 << QPoint(35, 25) << QPoint(15, 25);
    // Between begin path (59) and end path (60) the move and line records only collect an outline;
    // nothing is painted until the fill record (62) uses the current brush.
    QTest::newRow("filled path") << emr(59, {}) + emr(27, Bytes().i32(10).i32(10).data()) +
                                        emr(54, Bytes().i32(40).i32(10).data()) +
                                        emr(54, Bytes().i32(40).i32(40).data()) +
                                        emr(54, Bytes().i32(10).i32(40).data()) + emr(61, {}) +
                                        emr(60, {}) + emrRect(62, 0, 0, 0, 0)
                                 << QPoint(25, 25) << QPoint(45, 25);
}

void TestLoadersMetafile::emfUndrawnShowsTheDesktop() {
    const QString path =
        write("part.emf", emfFile(nullPenRedBrush() + emrRect(43, 10, 10, 40, 40)));
    // The canvas has the picture's own size, so centring maps pixel to pixel. It starts white,
    // which means the desktop colour checked below can only come from the renderer.
    QImage canvas(100, 50, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    const QColor desktop(10, 120, 200);
    velmora::renderWallpaper(canvas, path, velmora::WallpaperLayout::Centred, desktop);
    QCOMPARE(canvas.pixel(25, 25), qRgb(255, 0, 0));
    QCOMPARE(canvas.pixel(5, 5), desktop.rgb());
    QCOMPARE(canvas.pixel(95, 45), desktop.rgb());
}

void TestLoadersMetafile::emfMapping() {
    QFETCH(QByteArray, records);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    // The null pen and red brush go in front of each row's records, so the row needs to hold only
    // its mapping and its shape.
    const QImage image = loadPicture(write("mapped.emf", emfFile(nullPenRedBrush() + records)));
    QCOMPARE(image.size(), QSize(100, 50));
    QCOMPARE(image.pixel(inside), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(outside)), 0);
}

void TestLoadersMetafile::emfText() {
    const QImage image = loadPicture(write("text.emf", emfFile(textOut(10, 5, "WW"))));
    int dark = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            const QRgb p = image.pixel(x, y);
            // Counts only pixels that are both mostly opaque and dark, so faint smoothed edges
            // neither add to the total nor fail the position check.
            if (qAlpha(p) > 128 && qGray(p) < 100) {
                // The limits are loose around the text origin at (10, 5), since glyph shapes
                // depend on the font found. A misplaced or wrongly scaled string still leaves ink
                // outside them.
                QVERIFY2(x >= 8 && x < 70 && y >= 3,
                         qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                ++dark;
            }
        }
    }
    // The position check passes when nothing is drawn at all, so a minimum amount of ink is needed
    // as well.
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
}

// Rows start from a well-formed file and spoil one field. The header takes 88 bytes and counts as
// record 1, so the first added record is record 2: its type is at 88, its size at 88 + 4 and its
// body at 88 + 8.
void TestLoadersMetafile::emfBroken_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a metafile") << QByteArray(200, 'x') << "not an enhanced metafile";
    // The length is passed explicitly because the text holds zero bytes, at which the constructor
    // would otherwise stop.
    QTest::newRow("short header") << QByteArray("\1\0\0\0", 4) << "the header is incomplete";
    QByteArray oversizeRecord = emfFile(polygon16({{1, 1}, {2, 2}, {3, 1}}));
    qToLittleEndian<quint32>(4000, oversizeRecord.data() + 88 + 4);
    QTest::newRow("record larger than file") << oversizeRecord << "record 2 has a bad size";
    QByteArray lyingCount = emfFile(polygon16({{1, 1}, {2, 2}, {3, 1}}));
    // Skips 8 bytes of type and size and 16 of bounds to reach the point count. 100000 points of 4
    // bytes would need 400000 bytes in a record that holds three points.
    qToLittleEndian<quint32>(100000, lyingCount.data() + 88 + 8 + 16);
    QTest::newRow("point count past record") << lyingCount << "record 2 is damaged";
    // Counts whose size in bytes wraps around 32 bits: libuemf's own check lets them through.
    QByteArray wrappedPolygon16 = emfFile(polygon16({{1, 1}, {2, 2}, {3, 1}}));
    // 0x80000003 points of 4 bytes are 0x20000000C bytes; cut to 32 bits that is 12, exactly the
    // size of the three points present. Only a check in wider arithmetic, or by division, notices.
    qToLittleEndian<quint32>(0x80000003, wrappedPolygon16.data() + 88 + 8 + 16);
    QTest::newRow("polygon16 count wraps") << wrappedPolygon16 << "record 2 is damaged";
    // Here points take 8 bytes: 0x20000002 * 8 is 0x100000010, which wraps to 16, the size of the
    // two points that follow.
    QTest::newRow("polyline count wraps") << emfFile(emr(4, Bytes()
                                                                .i32(0)
                                                                .i32(0)
                                                                .i32(0)
                                                                .i32(0)
                                                                .u32(0x20000002)
                                                                .i32(1)
                                                                .i32(1)
                                                                .i32(2)
                                                                .i32(2)
                                                                .data()))
                                          << "record 2 is damaged";
    // One polyline whose own count and the total are both 0x80000001. Times 4 bytes this wraps to
    // 4, which matches the single point present, and the two counts agree with each other.
    QTest::newRow("polypolyline16 count wraps") << emfFile(emr(90, Bytes()
                                                                       .i32(0)
                                                                       .i32(0)
                                                                       .i32(0)
                                                                       .i32(0)
                                                                       .u32(1)
                                                                       .u32(0x80000001)
                                                                       .u32(0x80000001)
                                                                       .u16(1)
                                                                       .u16(1)
                                                                       .data()))
                                                << "record 2 is damaged";
    // Here the number of polygons is what overflows: 0x40000000 counts of 4 bytes each wrap to 0,
    // so the array of counts seems to take no room.
    QTest::newRow("polypolygon counts past record") << emfFile(emr(8, Bytes()
                                                                          .i32(0)
                                                                          .i32(0)
                                                                          .i32(0)
                                                                          .i32(0)
                                                                          .u32(0x40000000)
                                                                          .u32(1)
                                                                          .u32(1)
                                                                          .i32(1)
                                                                          .i32(1)
                                                                          .data()))
                                                    << "record 2 is damaged";
    QByteArray zeroSize = emfFile(emrRect(43, 1, 1, 2, 2));
    // A size of zero would never move a reader on to the next record, so it has to be rejected
    // rather than stepped over.
    qToLittleEndian<quint32>(0, zeroSize.data() + 88 + 4);
    QTest::newRow("zero record size") << zeroSize << "record 2 has a bad size";
}

void TestLoadersMetafile::emfBroken() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = write("broken.emf", bytes);
    // The whole message is compared, so a file refused for a different reason than the row expects
    // fails too.
    QCOMPARE(loadError(path), QStringLiteral("Metafile \"%1\" is not valid: %2").arg(path, reason));
}

void TestLoadersMetafile::emfSizeLimits() {
    // A frame of 5 m x 12.5 mm at 4 pixels per millimetre: 20000 x 50 pixels.
    const QString huge = write("huge.emf", emfFile(QByteArray(), 500000, 1250));
    // The size follows from the frame in the header alone; the file has no drawing records to add
    // to it.
    QCOMPARE(loadError(huge),
             QStringLiteral("\"%1\": picture size 20000 x 50 is too large").arg(huge));
    // The header claims more bytes than the file holds.
    const QString cut = write("cut.emf", emfFile(emrRect(43, 1, 1, 2, 2), 2500, 1250, 400));
    // The message still gives the picture size: 2500 x 1250 hundredths of a millimetre at 4 pixels
    // per millimetre is 100 x 50.
    QCOMPARE(loadError(cut),
             QStringLiteral("\"%1\": picture size 100 x 50 needs more data than the file holds")
                 .arg(cut));
}

void TestLoadersMetafile::emfFarReachingShapes() {
    // A line and a triangle reaching three million pixels below the picture: what shows is
    // drawn, in a moment rather than seconds. The reference device is 16 times as fine
    // vertically, so the picture is 100 x 800.
    auto poly = [](quint32 type, const QList<QPoint>& points) {
        Bytes b;
        b.i32(0).i32(0).i32(0).i32(0).u32(static_cast<quint32>(points.size()));
        for (const QPoint& p : points) {
            b.i32(p.x()).i32(p.y());
        }
        return emr(type, b.data());
    };
    // The triangle is drawn while the null pen is selected, so it has no outline. Only then is pen
    // 2 made, solid red and 3 wide, and selected for the line. Swapping the two would give the
    // triangle an edge.
    const QByteArray records = nullPenRedBrush() + poly(3, {{50, 10}, {90, 10}, {70, 3000000}}) +
                               emr(38, Bytes().u32(2).u32(0).i32(3).i32(0).u32(0x000000FF).data()) +
                               selectObject(2) + poly(4, {{0, 20}, {20, 3000000}});
    QByteArray bytes = emfFile(records);
    // Changes the header field in place; it must happen before the file is written, as the loader
    // reads it from disk.
    qToLittleEndian<qint32>(16000, bytes.data() + 76); // device height in pixels
    const QString path = write("far.emf", bytes);
    qint64 ms = 0;
    const QImage image = loadTimed(path, ms);
    QCOMPARE(image.size(), QSize(100, 800));
    QVERIFY2(ms < 1500, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // At y = 400 the shapes have barely narrowed: the line is still at about x = 0.003 and the
    // triangle spans almost all of 50 to 90. Hence 0 and 70 are red, 30 lies between them, and y =
    // 5 is above the triangle's top edge at 10.
    QCOMPARE(image.pixel(0, 400), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(70, 400), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(30, 400)), 0); // undrawn: the desktop colour shows there
    QCOMPARE(qAlpha(image.pixel(70, 5)), 0);
}

// The same drawing with its frame at two places. Both rows must give the same pixels, since the
// frame's corner is only an offset.
void TestLoadersMetafile::wmfRectangle_data() {
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("frame at zero") << QPoint(0, 0);
    QTest::newRow("frame elsewhere") << QPoint(100, 50);
}

void TestLoadersMetafile::wmfRectangle() {
    QFETCH(QPoint, topLeft);
    // These shift a coordinate by the frame's corner, so window origin and rectangle move together
    // with the frame.
    const auto x = [&](int v) { return static_cast<quint16>(topLeft.x() + v); };
    const auto y = [&](int v) { return static_cast<quint16>(topLeft.y() + v); };
    // Windows metafile objects have no number of their own: each takes the lowest free slot when
    // created. The brush comes first and is object 0, the pen is object 1, and the select records
    // (0x012D) rely on that order.
    const QByteArray records = wmr(0x020B, {y(0), x(0)}) +      // SETWINDOWORG y, x
                               wmr(0x020C, {100, 200}) +        // SETWINDOWEXT y, x
                               wmr(0x02FC, {0, 0x00FF, 0, 0}) + // red solid brush
                               wmr(0x012D, {0}) + wmr(0x02FA, {5, 0, 0, 0, 0}) + // null pen
                               wmr(0x012D, {1}) +
                               wmr(0x041B, {y(80), x(100), y(20), x(20)}); // RECTANGLE b, r, t, l
    const QImage image = loadPicture(write("shape.wmf", wmfFile(records, topLeft)))
                             .convertToFormat(QImage::Format_ARGB32);
    // 200 x 100 units come out as 96 x 48 pixels, or 0.48 pixels per unit. Two pixels of slack
    // allow for rounding in the conversion.
    QVERIFY2(std::abs(image.width() - 96) <= 2 && std::abs(image.height() - 48) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
    // The rectangle covers 9.6 to 48 by 9.6 to 38.4 pixels; the page around it stays clear,
    // for the canvas to show the desktop colour through.
    QVERIFY(close(image.pixel(30, 25), qRgb(255, 0, 0), 2));
    // close() ignores alpha, so opacity is checked here. The clear points below lie above and left
    // of the rectangle, right of it and under it.
    QCOMPARE(qAlpha(image.pixel(30, 25)), 255);
    QCOMPARE(qAlpha(image.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(image.pixel(80, 10)), 0);
    QCOMPARE(qAlpha(image.pixel(30, 44)), 0);
}

void TestLoadersMetafile::wmfUndrawnShowsTheDesktop() {
    // Red, white and black rectangles on a 96 x 48 page: the page between them shows the
    // desktop colour; white and black drawn stay white and black.
    const auto brush = [](quint16 slot, QRgb c) {
        // Packs a colour into two words: green and red in the first, blue in the second. Red gives
        // 0x00FF and 0, white 0xFFFF and 0x00FF. The slot must be the one the new brush will get,
        // so calls have to follow creation order.
        return wmr(0x02FC, {0, static_cast<quint16>(qRed(c) | qGreen(c) << 8),
                            static_cast<quint16>(qBlue(c)), 0}) +
               wmr(0x012D, {slot});
    };
    // The null pen is created first and takes slot 0, which leaves 1, 2 and 3 for the brushes.
    const QByteArray records = wmr(0x020B, {0, 0}) + wmr(0x020C, {100, 200}) +
                               wmr(0x02FA, {5, 0, 0, 0, 0}) + wmr(0x012D, {0}) + // null pen
                               brush(1, qRgb(255, 0, 0)) + wmr(0x041B, {80, 100, 20, 20}) +
                               brush(2, qRgb(255, 255, 255)) + wmr(0x041B, {80, 150, 20, 120}) +
                               brush(3, qRgb(0, 0, 0)) + wmr(0x041B, {80, 190, 20, 160});
    QByteArray bytes = wmfFile(records, QPoint(0, 0));
    // The object count is at 22 bytes of placeable header plus 10 into the standard header. The
    // checksum covers only the first 20 bytes of the file, so it stays valid after this edit.
    qToLittleEndian<quint16>(4, bytes.data() + 32); // four objects
    const QString path = write("part.wmf", bytes);
    const QColor desktop(10, 120, 200);
    QImage canvas(96, 48, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    velmora::renderWallpaper(canvas, path, velmora::WallpaperLayout::Centred, desktop);
    QVERIFY(close(canvas.pixel(30, 25), qRgb(255, 0, 0), 2));
    QVERIFY(close(canvas.pixel(65, 25), qRgb(255, 255, 255), 2));
    QVERIFY(close(canvas.pixel(84, 25), qRgb(0, 0, 0), 2));
    // At 0.48 pixels per unit the shapes span x from 9.6 to 48, 57.6 to 72 and 76.8 to 91.2. The
    // points at 53 and 74 fall in the gaps, and y = 44 is below the shapes' end at 38.4.
    for (const QPoint p : {QPoint(5, 5), QPoint(53, 25), QPoint(74, 25), QPoint(65, 44)})
        QVERIFY2(
            close(canvas.pixel(p), desktop.rgb(), 2),
            qPrintable(
                QStringLiteral("at %1,%2: %3").arg(p.x()).arg(p.y()).arg(canvas.pixel(p), 8, 16)));
}

void TestLoadersMetafile::wmfBroken_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good =
        wmfFile(wmr(0x02FC, {0, 0x00FF, 0, 0}) + wmr(0x012D, {0}) + wmr(0x041B, {80, 100, 20, 20}),
                QPoint(0, 0));
    QTest::newRow("not a metafile") << QByteArray(64, 'x');
    QTest::newRow("cut in a record") << good.left(good.size() - 10);
    // Keeps the 22-byte placeable header and the 18-byte standard header, and no record at all.
    QTest::newRow("header only") << good.left(22 + 18);
}

void TestLoadersMetafile::wmfBroken() {
    QFETCH(QByteArray, bytes);
    const QString path = write("broken.wmf", bytes);
    const QString message = loadError(path);
    // Only the start of the message is fixed here; the reason after it may differ from row to row.
    QVERIFY2(message.startsWith(QStringLiteral("Metafile \"%1\" is not valid: ").arg(path)),
             qPrintable(message));
}

void TestLoadersMetafile::wmfOversize() {
    // 200 units at 1 unit per inch: 19200 pixels wide.
    QByteArray bytes = wmfFile(wmr(0x041B, {80, 100, 20, 20}), QPoint(0, 0));
    // Offset 14 holds the units per inch, after the 4-byte key, the 2-byte handle and the 8-byte
    // frame. At 96 pixels per inch, 200 x 100 units then become 19200 x 9600.
    qToLittleEndian<quint16>(1, bytes.data() + 14);
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i) {
        // The placeable header's checksum is the exclusive or of its first ten 16-bit words. It
        // must be worked out after the edit above, or the file could be refused as damaged instead
        // of too large.
        sum ^= qFromLittleEndian<quint16>(bytes.constData() + 2 * i);
    }
    qToLittleEndian<quint16>(sum, bytes.data() + 20);
    const QString path = write("huge.wmf", bytes);
    QCOMPARE(loadError(path),
             QStringLiteral("\"%1\": picture size 19200 x 9600 is too large").arg(path));
}

void TestLoadersMetafile::wmfLargeWithinLimit() {
    // 200 units at 2 units per inch: 9600 x 4800 pixels, more than Qt's image reader takes by
    // default, less than the limit the loader promises.
    const QByteArray records = wmr(0x020C, {100, 200}) + wmr(0x02FC, {0, 0x00FF, 0, 0}) +
                               wmr(0x012D, {0}) + wmr(0x02FA, {5, 0, 0, 0, 0}) + wmr(0x012D, {1}) +
                               wmr(0x041B, {80, 100, 20, 20});
    const QString path = write("large.wmf", wmfFile(records, QPoint(0, 0), 2));
    const QImage image = loadPicture(path);
    QVERIFY2(std::abs(image.width() - 9600) <= 2 && std::abs(image.height() - 4800) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
    // Each unit is 48 pixels here, so the rectangle covers 960 to 4800 by 960 to 3840: this point
    // is inside it, and (100, 100) is outside.
    QVERIFY(close(image.pixel(3000, 2400), qRgb(255, 0, 0), 2));
    QCOMPARE(qAlpha(image.pixel(100, 100)), 0);
}

void TestLoadersMetafile::wmfWidePen() {
    // A pen 65524 units wide on a 96 x 48 picture: it covers everything, quickly.
    const QByteArray records = wmr(0x020C, {100, 200}) +
                               wmr(0x02FA, {0, 65524, 0, 0x00FF, 0}) +    // solid red, wide
                               wmr(0x012D, {0}) + wmr(0x0214, {10, 10}) + // MOVETO y, x
                               wmr(0x0213, {90, 190});                    // LINETO y, x
    const QString path = write("widepen.wmf", wmfFile(records, QPoint(0, 0)));
    qint64 ms = 0;
    const QImage image = loadTimed(path, ms);
    QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // The line runs from (10, 10) to (190, 90) units, so its middle (100, 50) falls on pixel (48,
    // 24).
    QVERIFY(close(image.pixel(48, 24), qRgb(255, 0, 0), 2));
}

void TestLoadersMetafile::emfPatternBrushBudget() {
    // Pattern brushes of 16384 x 16384 pixels in a few bytes each (RLE8 that ends at once) on
    // a 100 x 50 picture: refused before any is decoded, not gigabytes kept alive.
    Bytes brushes;
    for (quint32 i = 1; i <= 5; ++i) {
        Bytes dib;
        // The header declares 8-bit pixels with compression 1 (RLE8), 4 bytes of data and two
        // palette colours. Each brush stands for 16384 * 16384 = 268435456 pixels.
        dib.u32(40).i32(16384).i32(16384).u16(1).u16(8).u32(1).u32(4).i32(0).i32(0).u32(2).u32(0);
        dib.u32(0x00000000).u32(0x00FF0000);                      // palette
        // The bytes in the file are 0, 1, the end-of-bitmap code, because numbers are stored low
        // byte first; two zero bytes fill up to four.
        const QByteArray rle = Bytes().u16(0x0100).u16(0).data(); // end of bitmap
        // The bitmap header starts at 32, after 8 bytes of type and size and six 4-byte fields. It
        // takes 40 + 8 bytes with its palette, which puts the pixel data at 80. Each brush has its
        // own index, so no later one replaces an earlier one.
        brushes.bytes(emr(94, Bytes()
                                  .u32(i)
                                  .u32(0)
                                  .u32(32)
                                  .u32(48)
                                  .u32(80)
                                  .u32(4)
                                  .bytes(dib.data())
                                  .bytes(rle)
                                  .data()));
        // Every brush is selected and painted with, so none of them can be passed over as unused.
        brushes.bytes(selectObject(i)).bytes(emrRect(43, 10, 10, 40, 40));
    }
    const QString path = write("brushes.emf", emfFile(brushes.data()));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(loadError(path),
             QStringLiteral("Metafile \"%1\" is not valid: its bitmaps are too large").arg(path));
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

int main(int argc, char** argv) {
    // Text needs the font database of a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the application object exists, as the platform plugin is chosen in
        // its constructor. A value already in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    TestLoadersMetafile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loaders_metafile.moc"
