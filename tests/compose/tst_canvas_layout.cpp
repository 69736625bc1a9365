#include "compose/WallpaperLayout.h"

#include <QTest>

using namespace velmora;

namespace {

const QColor kBackground(10, 20, 30);

// Every pixel tells where it came from: red and green the column, blue the row.
QRgb coded(int x, int y) {
    return qRgb(x & 0xFF, (x >> 8) & 0xFF, y & 0xFF);
}

QImage codedPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, coded(x, y));
    return img;
}

QImage blankCanvas(int w, int h) {
    QImage c(w, h, QImage::Format_RGB888);
    c.fill(Qt::white);
    return c;
}

} // namespace

class CanvasLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void choosesLayout_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("expected");
        const int T = int(WallpaperLayout::Tiled), S = int(WallpaperLayout::Stretched),
                  C = int(WallpaperLayout::Centred);
        QTest::newRow("tiled, centred style") << "1"
                                              << "0" << T;
        QTest::newRow("tiled, other style") << "1"
                                            << "2" << T;
        QTest::newRow("tiled, no style") << "1" << QString() << T;
        QTest::newRow("centred") << "0"
                                 << "0" << C;
        QTest::newRow("centred, tile absent") << QString() << "0" << C;
        QTest::newRow("style absent") << QString() << QString() << S;
        QTest::newRow("style empty") << "0"
                                     << "" << S;
        QTest::newRow("style 2") << "0"
                                 << "2" << S;
        QTest::newRow("style 10") << ""
                                  << "10" << S;
        QTest::newRow("tile text other than 1") << "01"
                                                << "0" << C;
        QTest::newRow("style 00 is not 0") << ""
                                           << "00" << S;
    }

    void choosesLayout() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(int, expected);
        QCOMPARE(int(wallpaperLayout(tile, style)), expected);
    }

    void centresWithTruncatedOffsets_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("1025 wide on 1024") << QSize(1025, 5) << QPoint(0, 381);
        QTest::newRow("1027 wide on 1024") << QSize(1027, 5) << QPoint(-1, 381);
        QTest::newRow("larger both ways") << QSize(1031, 771) << QPoint(-3, -1);
        QTest::newRow("smaller, odd") << QSize(101, 51) << QPoint(461, 358);
        QTest::newRow("exact") << QSize(1024, 768) << QPoint(0, 0);
    }

    void centresWithTruncatedOffsets() {
        QFETCH(QSize, picture);
        QFETCH(QPoint, offset);
        QCOMPARE(centredOffset(QSize(1024, 768), picture), offset);

        const QImage pic = codedPicture(picture.width(), picture.height());
        QImage canvas = blankCanvas(1024, 768);
        layoutWallpaper(canvas, pic, WallpaperLayout::Centred, kBackground);
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        QCOMPARE(canvas.size(), QSize(1024, 768));
        const QRect placed = QRect(offset, picture).intersected(canvas.rect());
        const QPoint probes[] = {{0, 0},
                                 {1023, 0},
                                 {0, 767},
                                 {1023, 767},
                                 {512, 384},
                                 {offset.x(), 384},
                                 {offset.x() + picture.width(), 384},
                                 {512, offset.y() - 1},
                                 {512, offset.y() + picture.height()}};
        for (QPoint p : probes) {
            if (!canvas.rect().contains(p))
                continue;
            const QRgb want = placed.contains(p) ? coded(p.x() - offset.x(), p.y() - offset.y())
                                                 : kBackground.rgb();
            QCOMPARE(canvas.pixel(p), want);
        }
    }

    void tilesFromTopLeft() {
        const QImage pic = codedPicture(300, 200);
        QImage canvas = blankCanvas(1024, 768);
        layoutWallpaper(canvas, pic, WallpaperLayout::Tiled, kBackground);
        const QPoint probes[] = {{0, 0},      {299, 199}, {300, 200}, {301, 205},
                                 {1023, 767}, {650, 10},  {5, 610}};
        for (QPoint p : probes)
            QCOMPARE(canvas.pixel(p), coded(p.x() % 300, p.y() % 200));
    }

    void stretchesWithoutKeepingProportions() {
        // Left half red, right half blue, top rows green: stretched over the whole canvas,
        // not letterboxed.
        QImage pic(100, 100, QImage::Format_RGB32);
        pic.fill(Qt::red);
        for (int y = 0; y < 100; ++y)
            for (int x = 50; x < 100; ++x)
                pic.setPixel(x, y, qRgb(0, 0, 255));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 100; ++x)
                pic.setPixel(x, y, qRgb(0, 255, 0));
        QImage canvas = blankCanvas(1024, 600);
        layoutWallpaper(canvas, pic, WallpaperLayout::Stretched, kBackground);
        QCOMPARE(canvas.size(), QSize(1024, 600));
        QCOMPARE(canvas.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(canvas.pixel(1023, 50), qRgb(0, 255, 0));
        QCOMPARE(canvas.pixel(0, 599), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(500, 300), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(524, 300), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(1023, 599), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(300, 54), qRgb(0, 255, 0)); // green ends at 10/100 of 600
        QCOMPARE(canvas.pixel(300, 66), qRgb(255, 0, 0));
    }

    void stretchOfTheSameSizeCopiesExactly() {
        const QImage pic = codedPicture(640, 480);
        QImage canvas = blankCanvas(640, 480);
        layoutWallpaper(canvas, pic, WallpaperLayout::Stretched, kBackground);
        QCOMPARE(canvas, pic.convertToFormat(QImage::Format_RGB888));
    }

    void seeThroughPictureShowsTheBackground() {
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        icon.setPixel(5, 5, qRgba(255, 0, 0, 255));
        QImage canvas = blankCanvas(64, 64);
        layoutWallpaper(canvas, icon, WallpaperLayout::Tiled, kBackground);
        QCOMPARE(canvas.pixel(0, 0), kBackground.rgb());
        QCOMPARE(canvas.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(37, 37), qRgb(255, 0, 0));
    }

    void noPictureFillsTheBackground() {
        QImage canvas = blankCanvas(50, 40);
        layoutWallpaper(canvas, QImage(), WallpaperLayout::Stretched, kBackground);
        QImage expected(50, 40, QImage::Format_RGB888);
        expected.fill(kBackground);
        QCOMPARE(canvas, expected);
    }

    void resizeKeepsWhatFitsAndStaysRgb888() {
        QImage canvas = blankCanvas(20, 10);
        canvas.setPixel(3, 4, qRgb(1, 2, 3));
        resizeCanvas(canvas, QSize(30, 5));
        QCOMPARE(canvas.size(), QSize(30, 5));
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        QCOMPARE(canvas.pixel(3, 4), qRgb(1, 2, 3));
        QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(25, 0), qRgb(0, 0, 0));

        QImage null;
        resizeCanvas(null, QSize(7, 9));
        QCOMPARE(null.size(), QSize(7, 9));
        QCOMPARE(null.format(), QImage::Format_RGB888);
    }

    void resizeToTheSameSizeKeepsTheBuffer() {
        QImage canvas = blankCanvas(20, 10);
        const uchar* before = canvas.constBits();
        resizeCanvas(canvas, QSize(20, 10));
        QCOMPARE(canvas.constBits(), before);
    }
};

QTEST_GUILESS_MAIN(CanvasLayoutTest)
#include "tst_canvas_layout.moc"
