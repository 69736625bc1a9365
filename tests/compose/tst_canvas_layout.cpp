/*
 * Checks how a wallpaper picture is laid on an RGB888 canvas, from the two setting texts that
 * choose the layout to the pixels that come out. Pictures carry their own coordinates as colours,
 * so a canvas pixel shows which source pixel landed there. The layout tests start from a white
 * canvas, paint through layoutWallpaper, and compare against the picture's code or the background
 * colour. The geometry helpers are checked against the same expected rectangles, so numbers and
 * pixels must agree. The last tests cover changing the canvas size.
 */
#include "compose/WallpaperLayout.h"

#include <QTest>

#include <cmath>

using namespace velmora;

namespace {

// No picture painted here can hold this colour by chance: green 20 would need a column of at least
// 5120, and the widest one is 1920.
const QColor kBackground(10, 20, 30);

// Every pixel tells where it came from: red and green the column, blue the row.
QRgb coded(int x, int y) {
    // Column 300 gives red 44 and green 1. Rows have one byte only, so row 256 looks like row 0.
    return qRgb(x & 0xFF, (x >> 8) & 0xFF, y & 0xFF);
}

// RGB32 has no transparency, so the codes reach the canvas without being blended with the
// background.
QImage codedPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, coded(x, y));
    return img;
}

QImage blankCanvas(int w, int h) {
    // A new QImage has undefined pixels. The white fill differs from kBackground, so a place the
    // layout forgot to paint shows up.
    QImage c(w, h, QImage::Format_RGB888);
    c.fill(Qt::white);
    return c;
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name.
class TestCanvasLayout : public QObject {
    Q_OBJECT

private slots:
    // The tile text wins when it is exactly "1". Otherwise the style text decides, and whatever it
    // does not recognise falls back to Stretched.
    void choosesLayout_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("expected");
        // Layouts travel as int, which test columns and QCOMPARE handle without registering the
        // enum as a metatype.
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
        // A default QString is null and stands for an absent value, while "" is present but empty.
        // Both must end as Stretched.
        QTest::newRow("style absent") << QString() << QString() << S;
        QTest::newRow("style empty") << "0"
                                     << "" << S;
        QTest::newRow("style 2") << "0"
                                 << "2" << S;
        const int F = int(WallpaperLayout::Fill), Fi = int(WallpaperLayout::Fit),
                  Sp = int(WallpaperLayout::Span);
        QTest::newRow("style 10 fill") << ""
                                       << "10" << F;
        QTest::newRow("style 6 fit") << "0"
                                     << "6" << Fi;
        QTest::newRow("style 22 span") << QString() << "22" << Sp;
        QTest::newRow("tiled wins over fill") << "1"
                                              << "10" << T;
        // The texts are compared as they stand, not as numbers: "010" and "00" would otherwise
        // become 10 and 0, and "01" would tile.
        QTest::newRow("style 010 is not 10") << ""
                                             << "010" << S;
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

    // The offset is (canvas - picture) / 2 with C++ division, which drops the fraction toward
    // zero. A 1027 wide picture gives -3 / 2 = -1, not -2, and a 1025 wide one gives 0. For the
    // odd small picture (1024 - 101) / 2 = 461.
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
        // Only this part of the picture can show. An oversized picture sticks out past the canvas
        // and is clipped.
        const QRect placed = QRect(offset, picture).intersected(canvas.rect());
        // The canvas corners, the middle, and points on or just past the picture's edges, where an
        // offset wrong by one shows.
        const QPoint probes[] = {{0, 0},
                                 {1023, 0},
                                 {0, 767},
                                 {1023, 767},
                                 {512, 384},
                                 {offset.x(), 384},
                                 {offset.x() + picture.width(), 384},
                                 {512, offset.y() - 1},
                                 {512, offset.y() + picture.height()}};
        // With an oversized picture some edge probes fall off the canvas, and QImage::pixel is not
        // valid there.
        for (QPoint p : probes) {
            if (!canvas.rect().contains(p))
                continue;
            // Subtracting the offset turns a canvas point into a picture point: at offset 461,358
            // the canvas pixel 461,384 must show picture pixel 0,26.
            const QRgb want = placed.contains(p) ? coded(p.x() - offset.x(), p.y() - offset.y())
                                                 : kBackground.rgb();
            QCOMPARE(canvas.pixel(p), want);
        }
    }

    // Fill and span crop evenly to cover, fit letterboxes on the background: where the whole
    // picture lands, and what a canvas row and column then show.
    void scalesKeepingProportions_data() {
        // Fill and span take the larger of the two scales, fit the smaller, and the result is
        // centred. A 1000 square on 1024 x 768 fills at 1.024, giving 1024 x 1024 at top (768 -
        // 1024) / 2 = -128, but fits at 0.768, giving 768 x 768 at left 128.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("placed");
        const int F = int(WallpaperLayout::Fill), Fi = int(WallpaperLayout::Fit),
                  Sp = int(WallpaperLayout::Span);
        QTest::newRow("fill, wide picture: sides cropped")
            << F << QSize(100, 100) << QSize(200, 100) << QRect(-50, 0, 200, 100);
        QTest::newRow("fill, tall picture: top and bottom cropped")
            << F << QSize(100, 100) << QSize(100, 200) << QRect(0, -50, 100, 200);
        QTest::newRow("fill, small picture grows")
            << F << QSize(100, 100) << QSize(50, 50) << QRect(0, 0, 100, 100);
        QTest::newRow("fill, square on 4:3")
            << F << QSize(1024, 768) << QSize(1000, 1000) << QRect(0, -128, 1024, 1024);
        // The overflow is 100 - 203 = -103, and half of it is cut to -51.
        QTest::newRow("fill, odd overflow halved toward zero")
            << F << QSize(100, 100) << QSize(203, 100) << QRect(-51, 0, 203, 100);
        QTest::newRow("span covers the whole desktop")
            << Sp << QSize(3840, 1080) << QSize(1920, 1080) << QRect(0, -540, 3840, 2160);
        QTest::newRow("fit, wide picture: bands above and below")
            << Fi << QSize(100, 100) << QSize(200, 100) << QRect(0, 25, 100, 50);
        QTest::newRow("fit, tall picture: bands at the sides")
            << Fi << QSize(100, 100) << QSize(100, 200) << QRect(25, 0, 50, 100);
        QTest::newRow("fit, square on 4:3")
            << Fi << QSize(1024, 768) << QSize(1000, 1000) << QRect(128, 0, 768, 768);
        QTest::newRow("fit, small picture grows")
            << Fi << QSize(100, 80) << QSize(10, 10) << QRect(10, 0, 80, 80);
        // The height is 200 / 3 = 66.67, rounded to 67, and the top is (100 - 67) / 2 = 16.
        QTest::newRow("fit, scaled size rounded")
            << Fi << QSize(100, 100) << QSize(300, 200) << QRect(0, 16, 100, 67);
    }

    void scalesKeepingProportions() {
        QFETCH(int, layout);
        QFETCH(QSize, canvas);
        QFETCH(QSize, picture);
        QFETCH(QRect, placed);
        const auto l = WallpaperLayout(layout);
        // The rectangle is checked before painting, since the pixel checks below take it as the
        // truth.
        QCOMPARE(placedRect(l, canvas, picture), placed);

        QImage c = blankCanvas(canvas.width(), canvas.height());
        layoutWallpaper(c, codedPicture(picture.width(), picture.height()), l, kBackground);
        const QRect inside = placed & c.rect();
        // Guards the loop: with nothing of the picture on the canvas only background would be
        // compared.
        QCOMPARE(inside.isEmpty(), false);
        // Outside the picture: the background; inside: the picture's pixel at that place
        // (exactly where the scale is one, else within a pixel's worth of the code).
        const double sx = double(picture.width()) / placed.width();
        const double sy = double(picture.height()) / placed.height();
        const bool exact = placed.size() == picture;
        // Samples a grid rather than the whole canvas. The lower bound of 1 keeps the step from
        // becoming zero on a small canvas.
        for (int y = 0; y < c.height(); y += std::max(1, c.height() / 23)) {
            for (int x = 0; x < c.width(); x += std::max(1, c.width() / 29)) {
                const QRgb got = c.pixel(x, y);
                if (!inside.contains(x, y)) {
                    QCOMPARE(got, kBackground.rgb());
                    continue;
                }
                // Adding 0.5 maps from the pixel's centre. At three source pixels to one, canvas
                // column 0 gives int(1.5) = 1, the middle of source columns 0 to 2.
                const int px = int((x - placed.left() + 0.5) * sx);
                const int py = int((y - placed.top() + 0.5) * sy);
                if (exact) {
                    QCOMPARE(got, coded(px, py));
                } else if (px % 256 != 0 && px % 256 != 255 && py % 256 != 0 && py % 256 != 255) {
                    // Where the codes wrap at 256 neighbours blend to anything: skipped.
                    const auto apart = [](int a, int b) {
                        // Distance on a ring of 256, so codes 255 and 1 are 2 apart, not 254.
                        const int d = std::abs(a - b);
                        return std::min(d, 256 - d);
                    };
                    // Smoothing may mix in neighbours, so the slack grows with the number of
                    // source pixels per canvas pixel: 4 at a scale of 3, 2 when enlarging. Green
                    // is left out, as it only carries the column's high byte.
                    QVERIFY2(apart(qRed(got), qRed(coded(px, py))) <= std::ceil(sx) + 1 &&
                                 apart(qBlue(got), qBlue(coded(px, py))) <= std::ceil(sy) + 1,
                             qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
                }
            }
        }
        // Only the part that shows is asked of the loader, at no more than its shown size.
        const PictureView view = visibleView(l, canvas, picture);
        // Maps the visible canvas part back to the source. For the square filling 1024 x 768, 128
        // hidden rows times 1000 / 1024 give top 125, and the part is 1000 x 750.
        const QRect shownPart(
            QPointF((inside.left() - placed.left()) * sx, (inside.top() - placed.top()) * sy)
                .toPoint(),
            QSizeF(inside.width() * sx, inside.height() * sy).toSize());
        // The view must hold all that shows, and may exceed it by at most two pixels in width and
        // height.
        QVERIFY(view.source.contains(shownPart));
        QVERIFY(view.source.width() <= shownPart.width() + 2);
        QVERIFY(view.source.height() <= shownPart.height() + 2);
        QVERIFY(view.size.width() <= inside.width() + 2 &&
                view.size.height() <= inside.height() + 2);
    }

    void centredViewIsTheVisiblePart() {
        const PictureView v =
            visibleView(WallpaperLayout::Centred, QSize(1920, 1080), QSize(16384, 16384));
        // Left is (16384 - 1920) / 2 = 7232 and top is (16384 - 1080) / 2 = 7652, at a scale of
        // one.
        QCOMPARE(v.source, QRect(7232, 7652, 1920, 1080));
        QCOMPARE(v.size, QSize(1920, 1080));
        const PictureView t =
            visibleView(WallpaperLayout::Tiled, QSize(1920, 1080), QSize(16384, 500));
        // A tile wider than the canvas is cut to the canvas width, while its 500 rows are all
        // needed because they repeat downwards.
        QCOMPARE(t.source, QRect(0, 0, 1920, 500));
    }

    void tilesFromTopLeft() {
        const QImage pic = codedPicture(300, 200);
        QImage canvas = blankCanvas(1024, 768);
        layoutWallpaper(canvas, pic, WallpaperLayout::Tiled, kBackground);
        // Includes both sides of the first tile's corner and the last canvas pixel, where the tile
        // is cut off: 1023,767 shows picture pixel 123,167.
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
        // Painted last, so the green rows cover the red and the blue half alike.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 100; ++x)
                pic.setPixel(x, y, qRgb(0, 255, 0));
        QImage canvas = blankCanvas(1024, 600);
        layoutWallpaper(canvas, pic, WallpaperLayout::Stretched, kBackground);
        QCOMPARE(canvas.size(), QSize(1024, 600));
        QCOMPARE(canvas.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(canvas.pixel(1023, 50), qRgb(0, 255, 0));
        QCOMPARE(canvas.pixel(0, 599), qRgb(255, 0, 0));
        // The colours meet at column 512. One source column is 10.24 wide here, so probes 12 away
        // stay clear of the smoothing.
        QCOMPARE(canvas.pixel(500, 300), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(524, 300), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(1023, 599), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(300, 54), qRgb(0, 255, 0)); // green ends at 10/100 of 600
        QCOMPARE(canvas.pixel(300, 66), qRgb(255, 0, 0));
    }

    // At a scale of one no smoothing may touch the pixels, so the whole image is compared without
    // tolerance.
    void stretchOfTheSameSizeCopiesExactly() {
        const QImage pic = codedPicture(640, 480);
        QImage canvas = blankCanvas(640, 480);
        layoutWallpaper(canvas, pic, WallpaperLayout::Stretched, kBackground);
        QCOMPARE(canvas, pic.convertToFormat(QImage::Format_RGB888));
    }

    void seeThroughPictureShowsTheBackground() {
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        // The only opaque pixel. Tiles are 32 apart, so it must appear again at 37,37.
        icon.setPixel(5, 5, qRgba(255, 0, 0, 255));
        QImage canvas = blankCanvas(64, 64);
        layoutWallpaper(canvas, icon, WallpaperLayout::Tiled, kBackground);
        QCOMPARE(canvas.pixel(0, 0), kBackground.rgb());
        QCOMPARE(canvas.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(37, 37), qRgb(255, 0, 0));
    }

    // A null picture is a valid input: the canvas still loses its old content and becomes plain
    // background.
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
        // One side grows while the other shrinks. Row 4 is the last one kept, and columns from 20
        // on are new and black.
        resizeCanvas(canvas, QSize(30, 5));
        QCOMPARE(canvas.size(), QSize(30, 5));
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        QCOMPARE(canvas.pixel(3, 4), qRgb(1, 2, 3));
        QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(25, 0), qRgb(0, 0, 0));

        // A null image has no format to keep, so the result must get RGB888 from resizeCanvas
        // itself.
        QImage null;
        resizeCanvas(null, QSize(7, 9));
        QCOMPARE(null.size(), QSize(7, 9));
        QCOMPARE(null.format(), QImage::Format_RGB888);
    }

    void resizeToTheSameSizeKeepsTheBuffer() {
        QImage canvas = blankCanvas(20, 10);
        // constBits does not detach, so taking the address cannot itself move the buffer.
        const uchar* before = canvas.constBits();
        resizeCanvas(canvas, QSize(20, 10));
        QCOMPARE(canvas.constBits(), before);
    }
};

// No GUI application is needed, since these tests work on QImage and draw no text.
QTEST_GUILESS_MAIN(TestCanvasLayout)
#include "tst_canvas_layout.moc"
