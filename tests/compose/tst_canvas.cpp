#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "support/Files.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace velmora;

namespace {

const QString kDesktopKeyPath = QStringLiteral("Control Panel\\Desktop");
// Must stay equal to the "10 20 30" that init() stores as the desktop colour.
const QRgb kBackground = qRgb(10, 20, 30);
// This and kOwn differ clearly from each other and from the background, so one probed pixel
// settles which source was used.
const QRgb kForeign = qRgb(0, 200, 0);
const QRgb kOwn = qRgb(200, 0, 200);

// Every pixel tells where it came from: red and green the column, blue the row.
QRgb coded(int x, int y) {
    // Columns are unique up to 65535, but rows repeat after 256. Pixel (1151, 767) gives red 127,
    // green 4 and blue 255; row 511 would give the same blue.
    return qRgb(x & 0xFF, (x >> 8) & 0xFF, y & 0xFF);
}

// Stands in for the live desktop: shows nothing of its own, records every reload.
} // namespace

class TestCanvas : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The second rectangle is 40 rows shorter than the first. The canvas is expected to follow the
    // first, 1024 x 768.
    FakeScreen m_screen{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 728)};
    RecordingDesktop m_desktop;
    // The overrides sit in optionals so that each lasts for one test, not for the life of the test
    // object.
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<ScreenService*>> m_screenOverride;
    std::optional<ScopedOverride<LiveDesktop*>> m_live;

    QString picturePath(const QString& name) const { return m_home->path() + "/" + name; }

    // Gives back the path, or an empty string when saving failed, which callers can check before
    // they use it.
    QString solidPicture(const QString& path, QRgb colour, QSize size = QSize(64, 48)) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const bool saved =
            img.save(path, path.endsWith(".bmp", Qt::CaseInsensitive) ? "BMP" : "JPG");
        return saved ? path : QString();
    }

    // Always a BMP: lossy compression would alter the colours that encode the position.
    QString codedPicture(const QString& path, QSize size) {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, coded(x, y));
        return img.save(path, "BMP") ? path : QString();
    }

    // Absent values are left out; "Control Panel\Desktop" is created.
    void setDesktop(const QMap<QString, QString>& values) {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKeyPath, true));
        // Values not named in the map are left alone. A second call in one test therefore keeps
        // what an earlier refresh recorded.
        for (auto it = values.begin(); it != values.end(); ++it)
            reg.WriteString(it.key(), it.value());
        reg.CloseKey();
    }

    // A missing key or value gives nullopt, which keeps "absent" apart from "present but empty";
    // several tests depend on the difference.
    std::optional<QString> desktopValue(const QString& name) {
        Registry reg;
        if (!reg.OpenKey(kDesktopKeyPath, false) || !reg.ValueExists(name))
            return std::nullopt;
        return reg.ReadString(name);
    }

    // Probes the four corners and the centre, so a picture that fails to reach an edge is noticed
    // as well as a wrong colour. The comparison is exact, which suits BMP sources only.
    static void verifySolid(const QImage& canvas, QRgb colour) {
        const QPoint probes[] = {{0, 0},
                                 {canvas.width() - 1, 0},
                                 {0, canvas.height() - 1},
                                 {canvas.width() - 1, canvas.height() - 1},
                                 {canvas.width() / 2, canvas.height() / 2}};
        for (QPoint p : probes)
            QCOMPARE(QColor(canvas.pixel(p)), QColor(colour));
    }

public:
    // Windows: the tier's own platform, whose fonts are GDI's (offscreen there has none).
    static void initMain() {
#ifndef Q_OS_WIN
        // Qt chooses its platform plugin when the application object is built; initMain() runs
        // before that, while init() would be too late.
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    }

private slots:
    void init() {
        // The home comes first because the store file lives inside it.
        m_home = std::make_unique<TempHome>();
        m_store.emplace(Registry::setStoreFile, m_home->storeFile());
        m_screen.set(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 728));
        m_screenOverride.emplace(setScreenService, &m_screen);
        // The recording desktop outlives a single test, so its traces are cleared. With nothing in
        // shown, a refresh falls back to the values in the store.
        m_desktop.shown.reset();
        m_desktop.applied.clear();
        m_live.emplace(setLiveDesktop, &m_desktop);
        // Only the Colors key is made here. The Desktop key stays missing until a test calls
        // setDesktop, which missingKeyIsMadeEmpty relies on.
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Control Panel\\Colors"), true));
        reg.WriteString(QStringLiteral("Background"), QStringLiteral("10 20 30"));
    }

    // Runs after each test, also a failed one. The store override goes before the home, whose
    // folder holds the store file.
    void cleanup() {
        m_live.reset();
        m_screenOverride.reset();
        m_store.reset();
        m_home.reset();
    }

    // Which picture a refresh starts from, row by row of the source table.
    void choosesTheSource_data() {
        QTest::addColumn<QString>("wallpaper"); // "", "foreign", "own", "-" for absent
        QTest::addColumn<bool>("firstRefresh");
        QTest::addColumn<QString>("original"); // "", "foreign", "-" for absent
        QTest::addColumn<QString>("shows");    // "background", "foreign", "own"
        QTest::addColumn<bool>("firstAfter");
        QTest::addColumn<QString>("originalAfter");

        // FirstRefresh stays true when only the background was filled; in these rows it drops to
        // false once a picture has been drawn.
        QTest::newRow("no wallpaper: fill, original rewritten empty") << "" << true << "foreign"
                                                                      << "background" << true << "";
        QTest::newRow("no wallpaper value at all") << "-" << true << "foreign"
                                                   << "background" << true << "";
        QTest::newRow("no wallpaper, later refresh") << "" << false << "foreign"
                                                     << "background" << false << "";
        // A foreign picture is recorded as the original even where no such value existed before.
        QTest::newRow("foreign wallpaper recorded") << "foreign" << false << "-"
                                                    << "foreign" << false << "foreign";
        QTest::newRow("foreign wallpaper at start-up") << "foreign" << true << ""
                                                       << "foreign" << false << "foreign";
        // At start-up our own file is drawn as it is, and the recorded original is left untouched.
        QTest::newRow("own wallpaper at start-up shows itself") << "own" << true << "foreign"
                                                                << "own" << false << "foreign";
        QTest::newRow("own wallpaper at start-up, no original") << "own" << true << ""
                                                                << "own" << false << "";
        // Differs from the start-up row above only in FirstRefresh, and that alone moves the
        // source from our own file to the recorded original.
        QTest::newRow("own wallpaper later shows the original") << "own" << false << "foreign"
                                                                << "foreign" << false << "foreign";
        QTest::newRow("own wallpaper later, original empty") << "own" << false << ""
                                                             << "background" << false << "";
        // Reading a missing original must not create it as an empty value.
        QTest::newRow("own wallpaper later, original absent stays absent")
            << "own" << false << "-"
            << "background" << false << "-";
    }

    void choosesTheSource() {
        QFETCH(QString, wallpaper);
        QFETCH(bool, firstRefresh);
        QFETCH(QString, original);
        QFETCH(QString, shows);
        QFETCH(bool, firstAfter);
        QFETCH(QString, originalAfter);

        const QString foreign = solidPicture(picturePath("foreign.bmp"), kForeign);
        // The file name is what makes this picture count as our own.
        const QString own = solidPicture(m_home->documents() + "/MottoWallpaper.bmp", kOwn);
        QVERIFY(!foreign.isEmpty() && !own.isEmpty());
        // Turns the table's tokens into real paths; an empty string and "-" pass through
        // unchanged.
        const auto path = [&](const QString& token) {
            return token == "foreign" ? foreign : token == "own" ? own : token;
        };

        QMap<QString, QString> values;
        // No layout values are stored, so the 64 x 48 picture is stretched over the whole canvas
        // and verifySolid finds it in every corner.
        if (wallpaper != "-")
            values["Wallpaper"] = path(wallpaper);
        if (original != "-")
            values["OriginalWallpaper"] = path(original);
        setDesktop(values);

        QImage canvas;
        CanvasState state;
        state.FirstRefresh = firstRefresh;
        const RefreshResult r = refreshCanvas(canvas, state, QStringLiteral("格言.txt"));

        // An absent wallpaper is reported as an empty path, the same as an empty one.
        const QString current = wallpaper == "-" ? QString() : path(wallpaper);
        QCOMPARE(state.CurrentWallpaper, current);
        QCOMPARE(state.FirstRefresh, firstAfter);
        QCOMPARE(canvas.size(), QSize(1024, 768));
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        verifySolid(canvas, shows == "background" ? kBackground : shows == "own" ? kOwn : kForeign);
        // The "<absent>" fallback makes a value that went missing show up as such in the failure
        // message.
        const auto after = desktopValue("OriginalWallpaper");
        if (originalAfter == "-")
            QVERIFY(!after.has_value());
        else
            QCOMPARE(after.value_or("<absent>"), path(originalAfter));
        QCOMPARE(r.resolutionText, QStringLiteral("1024x768"));
        QCOMPARE(r.mottoFileText, QStringLiteral("格言.txt"));
        QCOMPARE(r.wallpaperText, current);
        // The refresh never changes what the desktop shows: a desktop that cannot tell what it
        // shows is not told anything.
        QVERIFY(m_desktop.applied.isEmpty());
    }

    void ownFileNameInOtherLetterCaseIsForeign() {
        const QString odd = solidPicture(picturePath("mottowallpaper.BMP"), kOwn);
        solidPicture(picturePath("earlier.bmp"), kForeign);
        QVERIFY(!odd.isEmpty());
        setDesktop({{"Wallpaper", odd}, {"OriginalWallpaper", picturePath("earlier.bmp")}});
        QImage canvas;
        CanvasState state;
        // Needed for the test to tell the cases apart: on a later refresh a picture taken for our
        // own would give way to earlier.bmp and its other colour.
        state.FirstRefresh = false;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(desktopValue("OriginalWallpaper").value_or(QString()), odd);
        verifySolid(canvas, kOwn);
    }

    void ownFileInAnyFolderIsOwn() {
        // Backslash paths count as well: the name is what follows the last "\", "/" or ":".
        solidPicture(picturePath("earlier.bmp"), kForeign);
        // No file is made at this path. The name alone marks it as ours, so the refresh goes
        // straight to the recorded original.
        setDesktop({{"Wallpaper", QStringLiteral("C:\\Users\\me\\Documents\\MottoWallpaper.bmp")},
                    {"OriginalWallpaper", picturePath("earlier.bmp")}});
        QImage canvas;
        CanvasState state;
        state.FirstRefresh = false;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(desktopValue("OriginalWallpaper").value_or(QString()), picturePath("earlier.bmp"));
        verifySolid(canvas, kForeign);
    }

    // Windows writes a picture chosen in its Settings to TranscodedWallpaper, and the next one
    // over it: what is recorded is a copy of our own, which restore can still show.
    void pictureTheDesktopRewritesIsKeptAsACopy() {
        // QImage::save does not create missing folders.
        QVERIFY(QDir().mkpath(picturePath("Themes")));
        const QString transcoded = picturePath("Themes/TranscodedWallpaper");
        // The file name has no extension to derive a format from, so BMP is given outright. A
        // second call overwrites the same file, as the desktop would.
        const auto writePicture = [&](QRgb colour) {
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(colour);
            return img.save(transcoded, "BMP");
        };
        QVERIFY(writePicture(kForeign));
        // Kept in memory because the file is overwritten later; the copy is compared with these
        // bytes.
        const QByteArray chosen = readAll(transcoded);
        setDesktop({{"Wallpaper", transcoded}});
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        refreshCanvas(canvas, state, QString()); // the same picture: the same copy
        const QString kept = desktopValue("OriginalWallpaper").value_or(QString());
        QCOMPARE(QFileInfo(kept).absolutePath(), copiedPicturesFolder());
        // Two refreshes of an unchanged picture must not leave two copies.
        QCOMPARE(QDir(copiedPicturesFolder()).entryList(QDir::Files).size(), 1);
        QCOMPARE(readAll(kept), chosen);
        verifySolid(canvas, kForeign);

        // Our picture set, Windows writes it over the chosen one.
        QVERIFY(writePicture(kOwn));
        const QString own = solidPicture(m_home->documents() + "/MottoWallpaper.bmp", kOwn);
        // Only Wallpaper changes here; OriginalWallpaper still holds the copy's path from the
        // refreshes above.
        setDesktop({{"Wallpaper", own}});
        refreshCanvas(canvas, state, QString());
        verifySolid(canvas, kForeign); // the picture under ours comes from the copy
        QCOMPARE(desktopValue("OriginalWallpaper").value_or(QString()), kept);
        // Restoring must hand the desktop the copy, since the rewritten file now shows our own
        // colour.
        restoreOriginalWallpaper();
        QCOMPARE(m_desktop.applied.back().path, kept);
        QCOMPARE(readAll(kept), chosen);
    }

    void laysOutAsTheDesktopDoes_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QPoint>("source"); // picture pixel expected there; (-1,-1) background

        // A marker that no picture pixel can match; the test looks only at whether x is negative.
        const QPoint bg(-1, -1);
        // The picture repeats from the canvas corner: 301 modulo 300 is 1 and 205 modulo 200 is 5.
        QTest::newRow("tiled from (0,0)")
            << "1"
            << "0" << QSize(300, 200) << QPoint(301, 205) << QPoint(1, 5);
        QTest::newRow("tiled, corner") << "1"
                                       << "2" << QSize(300, 200) << QPoint(0, 0) << QPoint(0, 0);
        // The last pixel falls into the fourth tile both ways: 1023 - 900 = 123 and 767 - 600 =
        // 167.
        QTest::newRow("tiled, far corner")
            << "1"
            << "" << QSize(300, 200) << QPoint(1023, 767) << QPoint(123, 167);
        // An odd difference is halved toward zero: (1024 - 1025) / 2 gives 0, where rounding down
        // would give -1. The six rows start at (768 - 6) / 2 = 381.
        QTest::newRow("centred 1025 wide: x offset 0")
            << "0"
            << "0" << QSize(1025, 6) << QPoint(0, 381) << QPoint(0, 0);
        // (1024 - 1027) / 2 is -1.5 and becomes -1, so canvas column 0 shows picture column 1.
        QTest::newRow("centred 1027 wide: x offset -1")
            << "0"
            << "0" << QSize(1027, 6) << QPoint(0, 381) << QPoint(1, 0);
        QTest::newRow("centred 1027 wide: right edge")
            << "0"
            << "0" << QSize(1027, 6) << QPoint(1023, 386) << QPoint(1024, 5);
        QTest::newRow("centred, background above")
            << "0"
            << "0" << QSize(1027, 6) << QPoint(10, 380) << bg;
        // The offsets are -3 and -1, from -3.5 and -1.5, so the canvas corner shows pixel (3, 1).
        // The empty tile value counts as not tiled.
        QTest::newRow("centred, larger both ways")
            << ""
            << "0" << QSize(1031, 771) << QPoint(0, 0) << QPoint(3, 1);
        // The picture's first pixel lands at (924 / 2, 718 / 2) = (462, 359); the next row probes
        // one column to the left of it.
        QTest::newRow("centred, small")
            << "0"
            << "0" << QSize(100, 50) << QPoint(462, 359) << QPoint(0, 0);
        QTest::newRow("centred, small, background left")
            << "0"
            << "0" << QSize(100, 50) << QPoint(461, 380) << bg;
        // Picture and canvas are the same size, so nothing is blended and the position codes can
        // be compared exactly.
        QTest::newRow("stretched, same size")
            << "0"
            << "2" << QSize(1024, 768) << QPoint(1000, 700) << QPoint(1000, 700);
        QTest::newRow("stretched, style absent")
            << "-"
            << "-" << QSize(1024, 768) << QPoint(5, 6) << QPoint(5, 6);
        // 1280 x 768 on 1024 x 768 at scale one: fill crops 128 columns each side.
        QTest::newRow("fill, sides cropped")
            << "0"
            << "10" << QSize(1280, 768) << QPoint(0, 300) << QPoint(128, 300);
        QTest::newRow("fill, right edge")
            << "0"
            << "10" << QSize(1280, 768) << QPoint(1023, 767) << QPoint(1151, 767);
        // On a single monitor span crops as fill does: column 10 shows 10 + 128 = 138.
        QTest::newRow("span, sides cropped")
            << ""
            << "22" << QSize(1280, 768) << QPoint(10, 10) << QPoint(138, 10);
        // 1024 x 512 fits at scale one with bands of 128 rows above and below.
        QTest::newRow("fit, band above") << "0"
                                         << "6" << QSize(1024, 512) << QPoint(500, 127) << bg;
        QTest::newRow("fit, first row")
            << "0"
            << "6" << QSize(1024, 512) << QPoint(500, 128) << QPoint(500, 0);
        // The picture takes rows 128 to 639, so 640 is the first row below it.
        QTest::newRow("fit, band below") << "0"
                                         << "6" << QSize(1024, 512) << QPoint(3, 640) << bg;
    }

    void seeThroughPngShowsTheDesktopColour() {
        QImage icon(64, 48, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        // Only the left half of row 10 is opaque, which leaves see-through pixels both beside and
        // below it to probe.
        for (int x = 0; x < 32; ++x)
            icon.setPixel(x, 10, qRgba(255, 0, 0, 255));
        const QString path = picturePath("icon.png");
        QVERIFY(icon.save(path, "PNG"));
        // Style 0 centres without scaling, so the red pixels keep their exact colour and place.
        setDesktop({{"Wallpaper", path}, {"WallpaperStyle", "0"}});
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        // Centred at (480, 360).
        QCOMPARE(canvas.pixel(480 + 5, 360 + 10), qRgb(255, 0, 0));
        // Column 40 lies right of the 32 opaque ones and row 20 below them: inside the picture,
        // yet the desktop colour must show.
        QCOMPARE(canvas.pixel(480 + 40, 360 + 10), kBackground);
        QCOMPARE(canvas.pixel(480 + 5, 360 + 20), kBackground);
    }

    void laysOutAsTheDesktopDoes() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QSize, picture);
        QFETCH(QPoint, probe);
        QFETCH(QPoint, source);

        const QString path = codedPicture(picturePath("coded.bmp"), picture);
        QVERIFY(!path.isEmpty());
        QMap<QString, QString> values{{"Wallpaper", path}};
        // A "-" leaves the value out of the store, while an empty string is stored as such; the
        // rows use both.
        if (tile != "-")
            values["TileWallpaper"] = tile;
        if (style != "-")
            values["WallpaperStyle"] = style;
        setDesktop(values);

        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        const QRgb want = source.x() < 0 ? kBackground : coded(source.x(), source.y());
        QCOMPARE(QColor(canvas.pixel(probe)), QColor(want));
    }

    void stretchesALargeJpegOverTheDesktop() {
        // Four quadrants, decoded smaller than the file and stretched to the canvas size.
        QImage img(3000, 2000, QImage::Format_RGB32);
        const QRgb quads[] = {qRgb(220, 30, 30), qRgb(30, 220, 30), qRgb(30, 30, 220),
                              qRgb(220, 220, 30)};
        {
            // The block ends the painter before the image is saved.
            QPainter p(&img);
            for (int i = 0; i < 4; ++i)
                p.fillRect(QRect((i % 2) * 1500, (i / 2) * 1000, 1500, 1000), QColor(quads[i]));
        }
        // The upper-case extension is deliberate: the loader has to accept it like the lower-case
        // one.
        const QString path = picturePath("big.JPG");
        QVERIFY(img.save(path, "JPG", 95));
        setDesktop({{"Wallpaper", path}, {"WallpaperStyle", "2"}});

        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(canvas.size(), QSize(1024, 768));
        // Each quadrant covers 512 x 384 on the canvas, so these points lie as far as possible
        // from the blended borders.
        const QPoint centres[] = {{256, 192}, {768, 192}, {256, 576}, {768, 576}};
        for (int i = 0; i < 4; ++i) {
            const QColor got(canvas.pixel(centres[i]));
            const QColor want(quads[i]);
            // JPEG compression and scaling shift colours a little, so each channel may be off by
            // up to 11.
            QVERIFY2(std::abs(got.red() - want.red()) < 12 &&
                         std::abs(got.green() - want.green()) < 12 &&
                         std::abs(got.blue() - want.blue()) < 12,
                     qPrintable(got.name()));
        }
    }

    // Fill, fit and centred lay the picture out on each monitor, span and stretch over the
    // whole desktop: monitors in desktop coordinates, then each area the picture is laid out
    // on and where the whole picture lands there, in canvas coordinates.
    void laysOutPerMonitor_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QList<QRect>>("placed");
        // 1920 x 1080 beside 1280 x 1024, the smaller one's foot outside every monitor.
        const QList<QRect> pair{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        // The desktop begins at (0, 0) here, so canvas and desktop coordinates agree; with a
        // monitor at negative x they differ.
        const QList<QRect> areas = pair;
        const QList<QRect> whole{QRect(0, 0, 3200, 1080)};
        // The test picture is 400 x 300. Filling 1920 wide makes it 1440 high, 180 rows above the
        // top; filling 1024 high makes it 1365 wide, starting at 1920 - 42 = 1878. That overhang
        // must not reach the left monitor.
        QTest::newRow("fill crops each monitor")
            << "10" << pair << areas
            << QList<QRect>{QRect(0, -180, 1920, 1440), QRect(1878, 0, 1365, 1024)};
        // At 1080 high the picture is 1440 wide, leaving 240 columns each side; at 1280 wide it is
        // 960 high, leaving 32 rows above and below.
        QTest::newRow("fit letterboxes each monitor")
            << "6" << pair << areas
            << QList<QRect>{QRect(240, 0, 1440, 1080), QRect(1920, 32, 1280, 960)};
        // Unscaled: the second one starts at 1920 + (1280 - 400) / 2 = 2360 and (1024 - 300) / 2 =
        // 362.
        QTest::newRow("centred on each monitor")
            << "0" << pair << areas
            << QList<QRect>{QRect(760, 390, 400, 300), QRect(2360, 362, 400, 300)};
        // Treated as one area of 3200 x 1080: the picture grows to 3200 x 2400 and starts at (1080
        // - 2400) / 2 = -660.
        QTest::newRow("span covers the whole desktop")
            << "22" << pair << whole << QList<QRect>{QRect(0, -660, 3200, 2400)};
        QTest::newRow("stretch covers the whole desktop")
            << "2" << pair << whole << QList<QRect>{QRect(0, 0, 3200, 1080)};
        // A monitor left of the primary one: the canvas starts at the desktop's left edge.
        QTest::newRow("fit, monitor at negative x")
            << "6" << QList<QRect>{QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}
            << QList<QRect>{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)}
            << QList<QRect>{QRect(0, 32, 1280, 960), QRect(1520, 0, 1440, 1080)};
    }

    void laysOutPerMonitor() {
        QFETCH(QString, style);
        QFETCH(QList<QRect>, monitors);
        QFETCH(QList<QRect>, areas);
        QFETCH(QList<QRect>, placed);
        QRect desktop;
        // The desktop is the box around all monitors; uniting with the empty rectangle gives the
        // first monitor itself.
        for (const QRect& m : monitors)
            desktop |= m;
        m_screen.set(desktop, monitors.front(), monitors);
        // Four quadrants of plain colours, so that scaling keeps them exact away from edges.
        const QRgb quads[] = {qRgb(220, 30, 30), qRgb(30, 220, 30), qRgb(30, 30, 220),
                              qRgb(220, 220, 30)};
        QImage img(400, 300, QImage::Format_RGB32);
        {
            QPainter p(&img);
            for (int i = 0; i < 4; ++i)
                p.fillRect(QRect((i % 2) * 200, (i / 2) * 150, 200, 150), QColor(quads[i]));
        }
        const QString path = picturePath("quadrants.bmp");
        QVERIFY(img.save(path, "BMP"));
        setDesktop({{"Wallpaper", path}, {"TileWallpaper", "0"}, {"WallpaperStyle", style}});

        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(canvas.size(), desktop.size());
        // True within three pixels of the start, middle or end of the placed picture, where
        // scaling may blend neighbouring colours.
        const auto nearEdge = [](int v, int a, int length) {
            return std::abs(v - a) < 4 || std::abs(v - (a + length / 2)) < 4 ||
                   std::abs(v - (a + length)) < 4;
        };
        int checked = 0;
        for (int y = 1; y < canvas.height(); y += 23) {
            for (int x = 1; x < canvas.width(); x += 37) {
                // The background holds for points outside every monitor and for the bands around a
                // picture that does not fill its area.
                QRgb want = kBackground;
                bool skip = false;
                for (qsizetype i = 0; i < areas.size(); ++i) {
                    // The area is tested before the picture, so a picture that overhangs its
                    // monitor counts only inside that monitor.
                    if (!areas[i].contains(x, y))
                        continue;
                    const QRect r = placed[i];
                    if (!r.contains(x, y))
                        break;
                    skip = nearEdge(x, r.x(), r.width()) || nearEdge(y, r.y(), r.height());
                    // Gives 0 and 1 for the upper quadrants and 2 and 3 for the lower ones, the
                    // order in which they were painted.
                    const int quad = (x >= r.x() + r.width() / 2 ? 1 : 0) +
                                     (y >= r.y() + r.height() / 2 ? 2 : 0);
                    want = quads[quad];
                    break;
                }
                if (skip)
                    continue;
                ++checked;
                QVERIFY2(
                    canvas.pixel(x, y) == want,
                    qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(canvas.pixel(x, y)).name(), QColor(want).name())));
            }
        }
        // Guards against a test that skips nearly everything. The pair of monitors gives 87 x 47 =
        // 4089 sampled points before those near edges are left out.
        QVERIFY(checked > 3000);
    }

    // Our own picture shown at start-up is the whole desktop: with several monitors it goes
    // onto the canvas pixel for pixel, whatever layout the store keeps for the user's picture.
    void ownPictureSpansSeveralMonitors_data() {
        // Each of these styles would crop, band or centre a picture per monitor if it were applied
        // to ours.
        QTest::addColumn<QString>("style");
        QTest::newRow("fill") << "10";
        QTest::newRow("fit") << "6";
        QTest::newRow("centred") << "0";
    }
    void ownPictureSpansSeveralMonitors() {
        QFETCH(QString, style);
        // The second monitor hangs lower, so the box around both is 64 + 30 = 94 wide and 20 + 52
        // = 72 high. Its corners outside both monitors are checked too. Below 256 each way, every
        // pixel has its own code.
        const QList<QRect> monitors{QRect(0, 0, 64, 48), QRect(64, 20, 30, 52)};
        const QRect desktop(0, 0, 94, 72);
        m_screen.set(desktop, monitors.front(), monitors);
        QVERIFY(QDir().mkpath(m_home->documents()));
        const QString own =
            codedPicture(m_home->documents() + "/MottoWallpaper.bmp", desktop.size());
        QVERIFY(!own.isEmpty());
        setDesktop({{"Wallpaper", own}, {"TileWallpaper", "0"}, {"WallpaperStyle", style}});
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(canvas.size(), desktop.size());
        // Counts the wrong pixels and compares once, instead of stopping at the first.
        int off = 0;
        for (int y = 0; y < desktop.height(); ++y)
            for (int x = 0; x < desktop.width(); ++x)
                off += canvas.pixel(x, y) != coded(x, y);
        QCOMPARE(off, 0);
        // Ignoring the stored style must not mean changing it, as it belongs to the user's
        // picture.
        QCOMPARE(desktopValue("WallpaperStyle"), style);
    }

    void statusShowsTheVirtualDesktopSize() {
        // The two rectangles differ in both directions, so taking the size from the wrong one
        // would show.
        m_screen.set(QRect(0, 0, 2560, 1024), QRect(0, 0, 1280, 1000));
        setDesktop({});
        QImage canvas;
        CanvasState state;
        const RefreshResult r = refreshCanvas(canvas, state, QStringLiteral("a.txt"));
        QCOMPARE(r.resolutionText, QStringLiteral("2560x1024"));
        QCOMPARE(canvas.size(), QSize(2560, 1024));
    }

    void missingKeyIsMadeEmpty() {
        QImage canvas;
        CanvasState state;
        // setDesktop is not called, so the Desktop key does not exist until the refresh makes it.
        // No value may be written into it, not even an empty original.
        refreshCanvas(canvas, state, QString());
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKeyPath, false));
        QVERIFY(reg.ValueNames().isEmpty());
        QVERIFY(state.FirstRefresh);
        verifySolid(canvas, kBackground);
    }

    void liveDesktopIsReadFirst() {
        const QString foreign = solidPicture(picturePath("live.bmp"), kForeign);
        // The store has no Desktop key in this test, so path and layout can only come from what
        // the desktop reports.
        m_desktop.shown = LiveWallpaper{foreign, "0", "0"};
        QImage canvas;
        CanvasState state;
        refreshCanvas(canvas, state, QString());
        QCOMPARE(state.CurrentWallpaper, foreign);
        // The original goes into the store although the picture was read from the desktop.
        QCOMPARE(desktopValue("OriginalWallpaper").value_or(QString()), foreign);
        QCOMPARE(QColor(canvas.pixel(512, 384)), QColor(kForeign)); // centred
        QCOMPARE(QColor(canvas.pixel(0, 0)), QColor(kBackground));
        QVERIFY(m_desktop.applied.isEmpty()); // what it shows is left as it is
    }

    void failedLoadKeepsTheStepsBefore_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("missing file") << "missing.bmp"
                                      << "missing.bmp";
        QTest::newRow("unknown extension") << "picture.heic"
                                           << "Unknown picture file extension (.heic)";
        // An empty part is contained in any message, so this row only asks that the load fails
        // with a PlatformError.
        QTest::newRow("not a bitmap") << "broken.bmp"
                                      << "";
    }

    void failedLoadKeepsTheStepsBefore() {
        QFETCH(QString, name);
        QFETCH(QString, messagePart);
        const QString path = picturePath(name);
        // The other two files must exist, so that they fail by extension or content and not
        // because they are missing.
        if (name != "missing.bmp") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        setDesktop({{"Wallpaper", path}, {"OriginalWallpaper", "/earlier.bmp"}});

        // Starts with another size and an unusual colour, so that the checks below can tell a
        // resized canvas from a repainted one.
        QImage canvas(800, 600, QImage::Format_RGB888);
        canvas.fill(QColor(1, 2, 3));
        CanvasState state;
        state.CurrentWallpaper = "/before.bmp";
        try {
            refreshCanvas(canvas, state, QString());
            QFAIL("the refresh should have failed");
        } catch (const PlatformError& e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
        // The path, the recorded original and the canvas size are all settled before the picture
        // is loaded, so they hold despite the failure.
        QCOMPARE(state.CurrentWallpaper, path);
        // Only a successful load ends the first refresh, so the next attempt still counts as the
        // start-up one.
        QVERIFY(state.FirstRefresh);
        QCOMPARE(desktopValue("OriginalWallpaper").value_or(QString()), path);
        QVERIFY(m_desktop.applied.isEmpty());
        QCOMPARE(canvas.size(), QSize(1024, 768));
        QCOMPARE(canvas.format(), QImage::Format_RGB888);
        QCOMPARE(QColor(canvas.pixel(0, 0)), QColor(1, 2, 3)); // not repainted
    }

    void nonStringValueIsARegistryError_data() {
        QTest::addColumn<QString>("value");
        // Tells whether Wallpaper itself was read before the bad value was met.
        QTest::addColumn<bool>("currentRead");
        QTest::newRow("Wallpaper") << "Wallpaper" << false;
        QTest::newRow("OriginalWallpaper") << "OriginalWallpaper" << true;
        QTest::newRow("WallpaperStyle") << "WallpaperStyle" << true;
    }

    void nonStringValueIsARegistryError() {
        QFETCH(QString, value);
        QFETCH(bool, currentRead);
        setDesktop({{"Wallpaper", "/x/a.bmp"}});
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kDesktopKeyPath, false));
            // Replaces or adds the value as an integer, after setDesktop has stored Wallpaper as a
            // string.
            reg.WriteInteger(value, 2);
        }
        QImage canvas(10, 10, QImage::Format_RGB888);
        CanvasState state;
        try {
            refreshCanvas(canvas, state, QString());
            QFAIL("the refresh should have failed");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid data type for '%1'").arg(value));
        }
        // Unlike a failed load, a bad value stops the refresh before the canvas is resized.
        QCOMPARE(canvas.size(), QSize(10, 10));
        QVERIFY(m_desktop.applied.isEmpty());
        QVERIFY(state.FirstRefresh);
        QCOMPARE(state.CurrentWallpaper, currentRead ? QStringLiteral("/x/a.bmp") : QString());
    }
};

// The test class is declared in this source file, so its meta-object code has to be included here
// as well.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
