/*
 * Drives X11RootDesktop against a private X server and compares what the root window then shows,
 * pixel by pixel, with pictures computed in the test. One server serves the whole run, so the
 * root's picture and its pixmap properties carry over from test to test, while init and cleanup
 * replace the home folder, the store and the screen override around each test. The root is read
 * back over a separate connection, and foreignSetter and hsetroot stand for other programs that
 * set it. Some tests call apply and read directly; the others install the object as the live
 * desktop and go through the store, so it has to outlive that override.
 */
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "compose/WallpaperRender.h"
#include "compose/helpers/HostileMetafiles.h"
#include "compose/helpers/PeakMemory.h"
#include "compose/helpers/TimedLoad.h"
#include "compose/loaders/PictureLoader.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/SystemColors.h"
#include "desktop/linux/X11RootDesktop.h"
#include "publish/ApplyWallpaper.h"
#include "publish/BitmapFile.h"
#include "support/Pictures.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

using namespace velmora;

namespace {

// Must match the size in the -screen argument of Xvfb::start; the centred origins in
// renderLayouts_data are worked out from it too.
const QSize kRoot(320, 240);

// Waits until the server has handled everything sent on c so far. Requests of one connection are
// processed in order, so the reply to this cheap query proves that the earlier ones are done. The
// caller owns an xcb reply, hence the free.
void sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A private X server for the test; it dies with the test process, also on a crash. The server
// picks a free display itself and writes its number to -displayfd once it takes connections.
class Xvfb {
public:
    ~Xvfb() { stop(); }
    bool start() {
        // Runs in the child between fork and exec; the death signal stays set across the exec, so
        // it applies to the X server itself.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Standard error goes through to the test's own output, while standard output stays
        // readable here for the display number.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Descriptor 1 is the child's standard output, which QProcess captures. Without -noreset
        // the server could reset once its last client leaves, and the root's picture and
        // properties would be lost between connections. Depth 24 is what Server::root relies on
        // when it reads four bytes per pixel.
        m_process.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                                 "320x240x24"});
        if (!m_process.waitForStarted())
            return false;
        // Ends on a complete line, or when ten seconds bring no output or the server exits; in the
        // latter cases the line read next may be empty, and start reports failure.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        const QByteArray number = m_process.readLine().trimmed();
        if (number.isEmpty())
            return false;
        m_display = ":" + number;
        // xcb_connect returns an object even when it fails, so the error is asked for separately
        // and the connection is released in both cases.
        xcb_connection_t* c = xcb_connect(m_display.constData(), nullptr);
        const bool up = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return up;
    }
    // May be called more than once: cleanupTestCase and the destructor both do, and a server that
    // was never started or has already ended returns at the first check.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // lets it remove its lock file and socket
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

// The test's own view of the server, on a connection apart from the one under test, so it sees
// what any other client would see. It owns c, and screen points into that connection's setup data,
// so neither may be used after destruction. The display must accept connections, because a failed
// one has no setup to take a screen from.
struct Server {
    xcb_connection_t* c;
    xcb_screen_t* screen;
    explicit Server(const QByteArray& display) {
        c = xcb_connect(display.constData(), nullptr);
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~Server() { xcb_disconnect(c); }

    // Returns the root's pixels as RGB888, the format the expected pictures are brought to before
    // comparing, or a null image when the server refuses the request.
    QImage root() const {
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
        if (!reply)
            return {};
        // This image only wraps the reply's memory. The conversion below makes the real copy, so
        // it has to come before the free.
        const QImage shot(xcb_get_image_data(reply), screen->width_in_pixels,
                          screen->height_in_pixels, QImage::Format_RGB32);
        QImage copy = shot.convertToFormat(QImage::Format_RGB888); // drops the padding byte
        std::free(reply);
        return copy;
    }
    // Creates the atom if the server does not know the name yet, so looking up a property nobody
    // has set still gives a valid atom. A failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) const {
        auto* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // Asks for one 32-bit unit of type PIXMAP. Only a value of exactly 4 bytes is taken as an id;
    // an absent property has length 0 and gives XCB_NONE.
    xcb_pixmap_t pixmapProperty(const char* name) const {
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom(name), XCB_ATOM_PIXMAP, 0, 1), nullptr);
        xcb_pixmap_t id = XCB_NONE;
        if (r && xcb_get_property_value_length(r) == 4)
            id = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(r));
        std::free(r);
        return id;
    }
    // A geometry request succeeds for an existing drawable and fails for a freed id, which makes
    // it a cheap existence test. It does not tell who created the drawable, so a reused id also
    // counts as alive.
    bool alive(xcb_pixmap_t pixmap) const {
        xcb_generic_error_t* e = nullptr;
        auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), &e);
        const bool ok = r != nullptr;
        std::free(r);
        std::free(e);
        return ok;
    }
};

// Another root setter, as the usual tools do it: a retained pixmap named by the properties.
xcb_pixmap_t foreignSetter(const QByteArray& display, bool esetroot) {
    // With esetroot false, only _XROOTPMAP_ID is replaced, and an ESETROOT_PMAP_ID left by an
    // earlier setter keeps naming the older pixmap. The two properties then disagree, which is the
    // case several tests are after.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t p = xcb_generate_id(c);
    // Nothing is drawn on the pixmap, so its contents are undefined; tests can rely on its 8 x 8
    // size but not on its pixels.
    xcb_create_pixmap(c, s->root_depth, p, s->root, 8, 8);
    // A second connection interns the names. Atoms are the same for all clients of a server, so
    // they can be used in requests on c.
    Server names(display);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, names.atom("_XROOTPMAP_ID"),
                        XCB_ATOM_PIXMAP, 32, 1, &p);
    if (esetroot)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, names.atom("ESETROOT_PMAP_ID"),
                            XCB_ATOM_PIXMAP, 32, 1, &p);
    // Without this the server would free the pixmap at the disconnect below. Now it stays until
    // someone kills the departed client through one of its resource ids.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Sends the buffered requests and waits for them, so the pixmap and the properties are in
    // place before the connection closes and the caller looks.
    sync(c);
    xcb_disconnect(c);
    return p;
}

QImage quadrants(QSize size) {
    QImage img = fourColours(size);
    // The row repeats after 256 columns: x = 300 gives red 300 & 255 = 44 and green 900 & 255 =
    // 132, the same as x = 44.
    for (int x = 0; x < size.width(); ++x) // one distinct row so shifts show
        img.setPixel(x, 0, qRgb(x & 255, (x * 3) & 255, 99));
    return img;
}

// Deterministic: the same size and seed give the same picture, so tests call it again for the
// expected image instead of keeping the first one. Neighbouring pixels differ irregularly, so a
// shift, a rescale or swapped channels would show in a comparison.
QImage noise(QSize size, int seed) {
    QImage img(size, QImage::Format_RGB888);
    quint32 v = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // The unsigned overflow is intended and wraps at 32 bits. The colour takes the upper
            // three bytes and leaves out the lowest, whose bits repeat soonest in a generator of
            // this kind.
            v = v * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb(v >> 24, (v >> 16) & 255, (v >> 8) & 255));
        }
    return img;
}

} // namespace

class TestX11RootDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the
    // rows for the slot of the same name. As the X server is shared, moving a slot changes what is
    // on the root when the others begin.
    void renderLayouts_data();
    void renderLayouts();
    void showsPicturePixelForPixel();
    void readKnowsOnlyItsOwnPixmap();
    void emptyPathShowsBackgroundColour();
    void failedLoadShowsPlainColour();
    void applyThenRestoreThroughTheStore();
    void hundredAppliesKeepOnePixmap();
    void freesOnlyKillableSetters();
    void injectedLoaderIsUsed();
    void chooseFollowsDisplay();
    void foreignPictureIsKeptAndRestored_data();
    void foreignPictureIsKeptAndRestored();
    void laterForeignPictureReplacesTheEarlier();
    void unloadableWallpaperKeepsTheRefreshOwnOutcome();
    void restoreOfDeletedOriginalSticks();
    void ourPictureSpansTwoMonitors();
    void metafileOnTheRootAtItsShownSize_data();
    void metafileOnTheRootAtItsShownSize();

private:
    void hsetroot(const QStringList& args);
    QString storeValue(const QString& name);
    QString savePicture(const QImage& img, const QString& name);
    Xvfb m_xvfb;
    std::unique_ptr<TempHome> m_home;
    // Lives as long as the test object and is not rebuilt by init, so a monitor layout set in one
    // test is still there in the next.
    FakeScreen m_screen{QRect(QPoint(0, 0), kRoot), QRect(QPoint(0, 0), kRoot)};
    // Optional, so that the overrides can be made in init and ended in cleanup instead of lasting
    // for one scope.
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<ScreenService*>> m_screenOverride;
};

// A skip or a failure here keeps all the tests from running, as they need the server.
void TestX11RootDesktop::initTestCase() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(m_xvfb.start());
}

void TestX11RootDesktop::cleanupTestCase() {
    m_xvfb.stop();
}

// The home folder comes first because the store file's path is taken from it.
void TestX11RootDesktop::init() {
    m_home = std::make_unique<TempHome>();
    m_store.emplace(Registry::setStoreFile, m_home->storeFile());
    m_screenOverride.emplace(setScreenService, &m_screen);
}

// Undoes init in reverse order, so both overrides have ended before the home folder object they
// were used with is destroyed.
void TestX11RootDesktop::cleanup() {
    m_screenOverride.reset();
    m_store.reset();
    m_home.reset();
}

QString TestX11RootDesktop::savePicture(const QImage& img, const QString& name) {
    const QString path = m_home->path() + u'/' + name;
    saveBitmap(img, path);
    return path;
}

void TestX11RootDesktop::renderLayouts_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPoint>("origin"); // where the picture's (0,0) lands; tiles repeat it
    // Both tiled rows start at the root's corner. The second one has style 2 as well, and the
    // expected result is still tiling: the tile flag wins over the style.
    QTest::newRow("tiled, style 0") << QSize(100, 70) << "1"
                                    << "0" << QPoint(0, 0);
    QTest::newRow("tiled, style 2") << QSize(33, 17) << "1"
                                    << "2" << QPoint(0, 0);
    // Half the free space, rounded down: (320 - 101) / 2 = 109.5 becomes 109, and (240 - 51) / 2 =
    // 94.5 becomes 94.
    QTest::newRow("centred smaller") << QSize(101, 51) << "0"
                                     << "0" << QPoint(109, 94);
    // A larger picture gets a negative origin, rounded toward zero: (320 - 323) / 2 = -1.5 becomes
    // -1 and (240 - 245) / 2 = -2.5 becomes -2. Rounding down instead would shift it by a pixel.
    // The empty tile value counts as not tiled.
    QTest::newRow("centred, odd overhang") << QSize(323, 245) << ""
                                           << "0" << QPoint(-1, -2);
    QTest::newRow("centred, larger") << QSize(330, 250) << "0"
                                     << "0" << QPoint(-5, -5);
}

void TestX11RootDesktop::renderLayouts() {
    QFETCH(QSize, picture);
    QFETCH(QString, tile);
    QFETCH(QString, style);
    QFETCH(QPoint, origin);
    const QImage pic = noise(picture, 3);
    const QColor background(12, 34, 56);
    const QImage out = X11RootDesktop::render(pic, kRoot, {"x", tile, style}, background);
    QCOMPARE(out.size(), kRoot);
    const bool tiled = tile == "1";
    for (int y = 0; y < kRoot.height(); ++y)
        for (int x = 0; x < kRoot.width(); ++x) {
            int px = x - origin.x(), py = y - origin.y();
            if (tiled) {
                // Tiled rows have origin (0,0), so px and py are not negative and the remainder is
                // the place within the tile: with a width of 100, column 250 shows picture column
                // 50.
                px %= picture.width();
                py %= picture.height();
            }
            const bool inside = px >= 0 && py >= 0 && px < picture.width() && py < picture.height();
            const QRgb want = inside ? pic.pixel(px, py) : background.rgb();
            if (out.pixel(x, y) != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

void TestX11RootDesktop::showsPicturePixelForPixel() {
    // The picture has the root's exact size, so stretching must leave each pixel as it is.
    const QImage pic = noise(kRoot, 7);
    X11RootDesktop x11(m_xvfb.display());
    x11.apply({savePicture(pic, "noise.bmp"), "0", "2"});
    Server server(m_xvfb.display());
    QCOMPARE(server.root(), pic);

    // What a screenshot tool sees, as a cross-check of the read-back above.
    if (!QFile::exists("/usr/bin/convert") || QStandardPaths::findExecutable("xwd").isEmpty())
        return;
    QProcess shot;
    // The display name is passed as an argument, which the shell sees as $0, so it needs no
    // quoting inside the script. The pipeline's success is judged by whether its output loads as a
    // PPM picture.
    shot.start("sh", {"-c", "xwd -root -silent -display \"$0\" | /usr/bin/convert xwd:- ppm:-",
                      QString::fromLatin1(m_xvfb.display())});
    QVERIFY(shot.waitForFinished(30000));
    QImage seen;
    QVERIFY(seen.loadFromData(shot.readAllStandardOutput(), "PPM"));
    QCOMPARE(seen.convertToFormat(QImage::Format_RGB888), pic);
}

void TestX11RootDesktop::readKnowsOnlyItsOwnPixmap() {
    X11RootDesktop x11(m_xvfb.display());
    foreignSetter(m_xvfb.display(), true);
    // Another setter's picture is read in as a copy of its pixels, shown tiled as X does.
    const auto foreign = x11.read();
    QVERIFY(foreign);
    QVERIFY2(foreign->path.startsWith(copiedPicturesFolder() + "/root-"),
             qPrintable(foreign->path));
    QCOMPARE(foreign->tileWallpaper, QStringLiteral("1"));
    QCOMPARE(QImage(foreign->path).size(), QSize(8, 8));
    const LiveWallpaper w{savePicture(quadrants(QSize(40, 30)), "q.bmp"), "1", "0"};
    x11.apply(w);
    // For a picture of its own, read gives back the very path, tile and style passed to apply, not
    // a copied file; the same holds below for an empty path.
    QCOMPARE(x11.read(), w);
    const LiveWallpaper empty{QString(), "0", "2"};
    x11.apply(empty);
    QCOMPARE(x11.read(), empty);
    // Only _XROOTPMAP_ID changes here; ESETROOT_PMAP_ID still names the pixmap from the last
    // apply. read must not take that leftover as proof that its own picture is showing.
    foreignSetter(m_xvfb.display(), false);
    QVERIFY(x11.read() != empty); // someone else's picture now
    // For a display it cannot connect to, read returns no value, whereas apply throws, as
    // failedLoadShowsPlainColour checks.
    QCOMPARE(X11RootDesktop(":4000").read(), std::nullopt);
}

void TestX11RootDesktop::emptyPathShowsBackgroundColour() {
    {
        Registry reg;
        QVERIFY(reg.OpenKey("Control Panel\\Colors", true));
        // Three decimal numbers, red, green and blue, separated by spaces: this one has to come
        // out as QColor(10, 20, 30).
        reg.WriteString("Background", "10 20 30");
    }
    // The object is a temporary and gone at the end of this statement, so the check below also
    // shows that the picture stays on the root without it.
    X11RootDesktop(m_xvfb.display()).apply({QString(), "0", "2"});
    QImage want(kRoot, QImage::Format_RGB888);
    want.fill(QColor(10, 20, 30));
    QCOMPARE(Server(m_xvfb.display()).root(), want);
}

void TestX11RootDesktop::failedLoadShowsPlainColour() {
    X11RootDesktop x11(m_xvfb.display());
    const LiveWallpaper good{savePicture(noise(kRoot, 9), "good.bmp"), "0", "2"};
    x11.apply(good);
    Server server(m_xvfb.display());
    // Rendering a null image gives a root filled with the background colour, the expected result
    // of each failed load.
    const QImage plain = X11RootDesktop::render(QImage(), kRoot, {}, desktopBackgroundColor())
                             .convertToFormat(QImage::Format_RGB888);

    QFile broken(m_home->path() + "/broken.bmp");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Starts with the BMP signature but has no valid header after it, so the file is found and
    // opened and fails only when decoded.
    broken.write("BM not really");
    broken.close();
    // As a desktop does with a missing file: no picture, and the name it was given.
    const QString paths[] = {m_home->path() + "/missing.bmp", broken.fileName()};
    for (const QString& path : paths) {
        x11.apply({path, "0", "2"});
        QCOMPARE(server.root(), plain);
        QCOMPARE(x11.read(), (LiveWallpaper{path, "0", "2"}));
        // Puts a real picture back, so that in the next round the plain colour can only come from
        // the failed load and not be left over from this one.
        x11.apply(good);
        QCOMPARE(server.root(), noise(kRoot, 9));
    }
    // Without a server nothing is shown, and that is an error.
    const xcb_pixmap_t pixmap = server.pixmapProperty("_XROOTPMAP_ID");
    try {
        X11RootDesktop(":4000").apply(good);
        QFAIL("applied without a server");
    } catch (const PlatformError& e) {
        QVERIFY2(e.message().startsWith("X11: cannot connect"), qPrintable(e.message()));
    }
    // The failed apply must not have touched the working server: the property names the same
    // pixmap, and that pixmap still exists.
    QCOMPARE(server.pixmapProperty("_XROOTPMAP_ID"), pixmap);
    QVERIFY(server.alive(pixmap));
}

void TestX11RootDesktop::applyThenRestoreThroughTheStore() {
    X11RootDesktop x11(m_xvfb.display());
    const ScopedOverride desktop(setLiveDesktop, &x11);
    const QImage earlier = quadrants(kRoot);
    const QString earlierPath = savePicture(earlier, "earlier.bmp");
    {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        reg.WriteString("Wallpaper", earlierPath);
        // Gives restore its target: the apply below changes Wallpaper, and
        // restoreOriginalWallpaper goes back to the name kept here.
        reg.WriteString("OriginalWallpaper", earlierPath);
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "2");
    }
    reloadDesktopWallpaper();
    Server server(m_xvfb.display());
    QCOMPARE(server.root(), earlier);

    QImage canvas = noise(kRoot, 11);
    const QString file = applyWallpaper(canvas, m_home->documents() + u'/');
    QCOMPARE(server.root(), canvas);
    // applyWallpaper returns the path of the file it wrote, and that is the path the store has to
    // name afterwards.
    QCOMPARE(readDesktopWallpaper(), file);

    restoreOriginalWallpaper();
    reloadDesktopWallpaper(); // what the refresh after it does
    QCOMPARE(server.root(), earlier);
    QCOMPARE(readDesktopWallpaper(), earlierPath);
}

void TestX11RootDesktop::hundredAppliesKeepOnePixmap() {
    X11RootDesktop x11(m_xvfb.display());
    Server server(m_xvfb.display());
    const LiveWallpaper pictures[2] = {{savePicture(noise(kRoot, 1), "a.bmp"), "0", "2"},
                                       {savePicture(noise(QSize(50, 40), 2), "b.bmp"), "1", "0"}};
    QList<xcb_pixmap_t> earlier;
    for (int i = 0; i < 100; ++i) {
        // Alternates a stretched and a tiled picture, so each round has to replace what the round
        // before put up.
        x11.apply(pictures[i % 2]);
        const xcb_pixmap_t now = server.pixmapProperty("_XROOTPMAP_ID");
        QVERIFY(now != XCB_NONE);
        QCOMPARE(server.pixmapProperty("ESETROOT_PMAP_ID"), now);
        QVERIFY(server.alive(now));
        // The previous pixmap has to be gone as soon as the next one is in place; otherwise a
        // hundred applies would pile up a hundred pixmaps in the server.
        if (!earlier.isEmpty())
            QVERIFY2(!server.alive(earlier.last()), qPrintable(QString::number(i)));
        earlier << now;
    }
    // The server hands a dead client's id range to later ones, so an id may come back.
    const xcb_pixmap_t current = earlier.takeLast();
    for (const xcb_pixmap_t old : earlier)
        QVERIFY(old == current || !server.alive(old));
    // The last round is i = 99, and 99 % 2 = 1, so the tiled picture is showing. Its tiles cover
    // the whole root, so the background colour passed here cannot be seen.
    QCOMPARE(server.root(),
             X11RootDesktop::render(noise(QSize(50, 40), 2), kRoot, pictures[1], QColor(0, 0, 0))
                 .convertToFormat(QImage::Format_RGB888));
}

void TestX11RootDesktop::freesOnlyKillableSetters() {
    X11RootDesktop x11(m_xvfb.display());
    Server server(m_xvfb.display());
    const LiveWallpaper w{savePicture(noise(QSize(20, 20), 4), "w.bmp"), "1", "0"};

    // Both properties name this pixmap, the usual sign that its owner may be killed to free it, so
    // the apply below must remove it.
    const xcb_pixmap_t killable = foreignSetter(m_xvfb.display(), true);
    QVERIFY(server.alive(killable));
    x11.apply(w);
    QVERIFY(!server.alive(killable));

    // A desktop that names only _XROOTPMAP_ID keeps its pixmap.
    const xcb_pixmap_t kept = foreignSetter(m_xvfb.display(), false);
    x11.apply(w);
    QVERIFY(server.alive(kept));
    // Killing by resource id frees what a departed client left behind. Without it the permanently
    // retained pixmap would stay in the shared server for the rest of the run.
    xcb_kill_client(server.c, kept); // tidy up the test's own setter
    sync(server.c);
}

void TestX11RootDesktop::injectedLoaderIsUsed() {
    // The loader captures these two lists by reference, so they are declared before the override
    // and outlive it.
    QStringList asked;
    QList<QSize> shrink;
    const ScopedOverride loader(X11RootDesktop::setPictureLoader,
                                [&](const QString& path, QSize shrinkTo) {
                                    asked << path;
                                    shrink << shrinkTo;
                                    return quadrants(QSize(64, 48));
                                });
    X11RootDesktop x11(m_xvfb.display());
    // No such file exists; the loader is asked all the same, so the path reaches it without a
    // check for the file.
    x11.apply({"/not/a/file.wmf", "0", "2"});
    x11.apply({"/not/a/file.wmf", "1", "0"});
    QCOMPARE(asked, (QStringList{"/not/a/file.wmf", "/not/a/file.wmf"}));
    // Stretching passes the root's size as the size to shrink to. Tiling passes an empty QSize,
    // since there the picture is needed at its own size.
    QCOMPARE(shrink, (QList<QSize>{kRoot, QSize()}));
    QCOMPARE(Server(m_xvfb.display()).root(),
             X11RootDesktop::render(quadrants(QSize(64, 48)), kRoot, {"", "1", "0"}, Qt::black)
                 .convertToFormat(QImage::Format_RGB888));

    // A loader error leaves the plain colour; the refresh reports it from its own load.
    const ScopedOverride failing(
        X11RootDesktop::setPictureLoader,
        [](const QString&, QSize) -> QImage { throw PlatformError("JPEG error #42"); });
    x11.apply({"/x.jpg", "0", "2"});
    QCOMPARE(Server(m_xvfb.display()).root(),
             X11RootDesktop::render(QImage(), kRoot, {}, desktopBackgroundColor())
                 .convertToFormat(QImage::Format_RGB888));
    QCOMPARE(x11.read(), (LiveWallpaper{"/x.jpg", "0", "2"}));
}

void TestX11RootDesktop::chooseFollowsDisplay() {
    // A null value means that DISPLAY was not set, which differs from set but empty; the restore
    // below uses this to put back exactly what was there.
    const QByteArray saved = qgetenv("DISPLAY");
    auto chosen = [](const char* display) {
        if (display)
            qputenv("DISPLAY", display);
        else
            qunsetenv("DISPLAY");
        return chooseLiveDesktop()->name();
    };
    const QString live = chosen(m_xvfb.display().constData());
    const QString none = chosen(nullptr);
    const QString dead = chosen(":4000");
    if (saved.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", saved);
    // The comparisons wait until DISPLAY is restored, because a failing QCOMPARE returns at once
    // and would leave the changed value for the tests that follow.
    QCOMPARE(live, "X11");
    QCOMPARE(none, "none");
    QCOMPARE(dead, "none");
}

// Runs the external tool against the test's server. A failed check here marks the test as failed
// but returns only from this helper, so the caller still runs on.
void TestX11RootDesktop::hsetroot(const QStringList& args) {
    QProcess setter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(m_xvfb.display()));
    setter.setProcessEnvironment(env);
    setter.start("hsetroot", args);
    QVERIFY(setter.waitForFinished(30000));
    QVERIFY2(setter.exitCode() == 0, setter.readAllStandardError().constData());
}

QString TestX11RootDesktop::storeValue(const QString& name) {
    Registry reg;
    // The marker keeps a missing value apart from one that is present but empty.
    if (!reg.OpenKey(kDesktopKey, false) || !reg.ValueExists(name))
        return QStringLiteral("<absent>");
    return reg.ReadString(name);
}

void TestX11RootDesktop::foreignPictureIsKeptAndRestored_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("fill") << QStringList{"-fill"} << QSize(97, 61);
    QTest::newRow("centre on a colour")
        << QStringList{"-solid", "#336699", "-center"} << QSize(50, 40);
    QTest::newRow("tile") << QStringList{"-tile"} << QSize(33, 17);
}

// A picture set by another root setter is what the user chose: start-up and "刷新壁纸" leave
// it on the screen, it becomes OriginalWallpaper, and restore brings it back pixel for pixel.
void TestX11RootDesktop::foreignPictureIsKeptAndRestored() {
    QFETCH(QStringList, args);
    QFETCH(QSize, picture);
    if (QStandardPaths::findExecutable("hsetroot").isEmpty())
        QSKIP("hsetroot is not installed");
    X11RootDesktop x11(m_xvfb.display());
    const ScopedOverride desktop(setLiveDesktop, &x11);
    useCanvasForDesktopPictures(); // as the program sets up
    // The renderer is a static setting that outlasts x11. The guard clears it on every way out,
    // including the early return of a failed check.
    const auto noRenderer = qScopeGuard([] { X11RootDesktop::setPictureRenderer({}); });
    // A store left from an earlier session names a picture the root no longer shows.
    {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        reg.WriteString("Wallpaper", savePicture(quadrants(kRoot), "stale.bmp"));
        reg.WriteString("OriginalWallpaper", m_home->path() + "/stale.bmp");
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "2");
    }
    const QString png = m_home->path() + "/wall.png";
    QVERIFY(noise(picture, 5).save(png));
    // The picture's path has to follow the mode option, so it is appended to the row's arguments.
    hsetroot(args + QStringList{png});
    Server server(m_xvfb.display());
    // Whatever hsetroot drew is the expected result, so the test does not depend on how that tool
    // scales or places pictures.
    const QImage shown = server.root();
    const xcb_pixmap_t setters = server.pixmapProperty("_XROOTPMAP_ID");
    QVERIFY(setters != XCB_NONE);

    QImage canvas;
    CanvasState state;
    refreshCanvas(canvas, state, QString()); // start-up
    refreshCanvas(canvas, state, QString()); // "刷新壁纸"
    QCOMPARE(server.root(), shown);
    // Equal pixels alone would also fit a redrawn copy; the unchanged id shows that the other
    // setter's own pixmap was left in place.
    QCOMPARE(server.pixmapProperty("_XROOTPMAP_ID"), setters);
    QVERIFY(server.alive(setters));
    const QString copy = storeValue("Wallpaper");
    QVERIFY2(copy.startsWith(m_home->dataHome() + "/velmora/"), qPrintable(copy));
    QCOMPARE(storeValue("OriginalWallpaper"), copy);
    // The canvas starts out as the picture on the screen, so what is drawn on it later sits on the
    // user's own background.
    QCOMPARE(canvas.convertToFormat(QImage::Format_RGB888), shown);

    QImage motto = noise(kRoot, 12);
    applyWallpaper(motto, m_home->documents() + u'/');
    QCOMPARE(server.root(), motto);
    refreshCanvas(canvas, state, QString()); // the cycle starts again from the user's picture
    QCOMPARE(canvas.convertToFormat(QImage::Format_RGB888), shown);

    restoreOriginalWallpaper();
    refreshCanvas(canvas, state, QString());
    QCOMPARE(server.root(), shown);
    QCOMPARE(storeValue("Wallpaper"), copy);
}

// A second picture set from outside after an apply is recorded by the next refresh, shown by
// it unchanged, and the copy of the first one goes once nothing names it.
void TestX11RootDesktop::laterForeignPictureReplacesTheEarlier() {
    if (QStandardPaths::findExecutable("hsetroot").isEmpty())
        QSKIP("hsetroot is not installed");
    X11RootDesktop x11(m_xvfb.display());
    const ScopedOverride desktop(setLiveDesktop, &x11);
    Server server(m_xvfb.display());
    const QString png = m_home->path() + "/wall.png";
    QVERIFY(noise(QSize(40, 30), 1).save(png));
    hsetroot({"-tile", png});
    QImage canvas;
    CanvasState state;
    refreshCanvas(canvas, state, QString());
    const QString first = storeValue("Wallpaper");
    QImage motto = noise(kRoot, 2);
    applyWallpaper(motto, m_home->documents() + u'/');

    // Reuses the file name with other contents, so the second picture cannot be told from the
    // first by the path given to hsetroot.
    QVERIFY(noise(QSize(30, 40), 3).save(png));
    hsetroot({"-tile", png});
    const QImage second = server.root();
    refreshCanvas(canvas, state, QString());
    QCOMPARE(server.root(), second);
    const QString copy = storeValue("Wallpaper");
    QVERIFY(copy != first);
    QCOMPARE(storeValue("OriginalWallpaper"), copy);
    QCOMPARE(canvas.convertToFormat(QImage::Format_RGB888), second);
    // The first copy need not be gone after the refresh that records the second picture, so its
    // removal is checked only after one more.
    refreshCanvas(canvas, state, QString());
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(copy));
    // The folder holds nothing but the copy in use.
    QCOMPARE(QDir(QFileInfo(copy).path()).entryList(QDir::Files),
             QStringList{QFileInfo(copy).fileName()});
}

// A wallpaper the root cannot show must not end the refresh with an X11 error before the
// canvas has its size: the refresh's own outcome stands.
void TestX11RootDesktop::unloadableWallpaperKeepsTheRefreshOwnOutcome() {
    X11RootDesktop x11(m_xvfb.display());
    useCanvasForDesktopPictures(); // as the program sets up
    const auto noRenderer = qScopeGuard([] { X11RootDesktop::setPictureRenderer({}); });
    const QString odd = m_home->path() + "/wall.xyz";
    QFile oddFile(odd); // neither its name nor its content names a format
    QVERIFY(oddFile.open(QIODevice::WriteOnly) && oddFile.write("no picture in here") > 0);
    oddFile.close();
    const QImage motto = noise(kRoot, 4);
    QImage applied = motto;
    const ScopedOverride desktop(setLiveDesktop, &x11);
    applyWallpaper(applied, m_home->documents() + u'/');
    {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        // Written after the apply, so this name stands as the original whatever the apply
        // recorded, and restore is led to a file that cannot be loaded.
        reg.WriteString("OriginalWallpaper", odd);
    }
    // Errors are kept as text and compared afterwards, so an unexpected one shows up with its
    // message in the test output.
    QString restoreError;
    try {
        restoreOriginalWallpaper();
    } catch (const PlatformError& e) {
        restoreError = e.message();
    }
    QCOMPARE(restoreError, QString());
    QImage canvas;
    CanvasState state;
    QString refreshError;
    try {
        refreshCanvas(canvas, state, QString());
    } catch (const PlatformError& e) {
        refreshError = e.message();
    }
    // The message has to come from the refresh loading the file for itself, not from the root
    // desktop, and the canvas must have its size even though the refresh threw.
    QCOMPARE(refreshError, QStringLiteral("Unknown picture file extension (.xyz)"));
    QCOMPARE(canvas.size(), kRoot);
    QCOMPARE(storeValue("Wallpaper"), odd);
}

// Restore with OriginalWallpaper naming a deleted file writes the name unchanged; the desktop
// shows no picture, and the next refresh does not put the motto back.
void TestX11RootDesktop::restoreOfDeletedOriginalSticks() {
    X11RootDesktop x11(m_xvfb.display());
    const ScopedOverride desktop(setLiveDesktop, &x11);
    const QString gone = savePicture(quadrants(kRoot), "gone.bmp");
    {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        // OriginalWallpaper is left unset on purpose; the first refresh has to fill it in from
        // this value, which is checked below.
        reg.WriteString("Wallpaper", gone);
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "2");
    }
    reloadDesktopWallpaper();
    QImage canvas;
    CanvasState state;
    refreshCanvas(canvas, state, QString());
    QCOMPARE(storeValue("OriginalWallpaper"), gone);
    QImage motto = noise(kRoot, 6);
    applyWallpaper(motto, m_home->documents() + u'/');
    QVERIFY(QFile::remove(gone));

    restoreOriginalWallpaper(); // must not fail: the name is written unchanged
    QStringList errors;
    // Each of the two refreshes has to report the missing file. The second shows that the first
    // did not quietly change the store to something that loads.
    for (int i = 0; i < 2; ++i) {
        try {
            refreshCanvas(canvas, state, QString());
        } catch (const PlatformError& e) {
            errors << e.message();
        }
    }
    QCOMPARE(storeValue("Wallpaper"), gone);
    QCOMPARE(errors.size(), 2);
    for (const QString& e : std::as_const(errors))
        QVERIFY2(!e.startsWith("X11") && e.contains(gone), qPrintable(e));
    QCOMPARE(canvas.size(), kRoot);
    const QImage plain = X11RootDesktop::render(QImage(), kRoot, {}, desktopBackgroundColor());
    QCOMPARE(Server(m_xvfb.display()).root(), plain.convertToFormat(QImage::Format_RGB888));
}

void TestX11RootDesktop::metafileOnTheRootAtItsShownSize_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("style");
    // Root points that show the picture's red squares, and points that show the desktop.
    QTest::addColumn<QList<QPoint>>("red");
    QTest::addColumn<QList<QPoint>>("plain");
    const QPoint middle(kRoot.width() / 2, kRoot.height() / 2);
    // Centring shifts the frame by (320 - 16384) / 2 = -8032 and (240 - 16384) / 2 = -8072. The
    // middle square, 8142 to 8242 in the frame, lands on columns 110 to 210 and rows 70 to 170:
    // the root's middle is red and (10,10) is outside.
    QTest::newRow("centred") << "0"
                             << "0" << QList<QPoint>{middle} << QList<QPoint>{{10, 10}};
    // The frame starts at the root's corner at full scale, so the corner square covers the first
    // 100 columns and rows. (10,10) is red, and the middle at (160,120) lies beyond it.
    QTest::newRow("tiled") << "1"
                           << "0" << QList<QPoint>{{10, 10}} << QList<QPoint>{middle};
    // The frame shrinks to the root, so the corner square is about 100 * 320 / 16384 = 1.95 pixels
    // wide and 1.46 high: (0,0) is red and (10,10) is already clear of it.
    QTest::newRow("stretched") << "0"
                               << "2" << QList<QPoint>{{0, 0}} << QList<QPoint>{{10, 10}};
}

// The program's own set-up: the root takes the picture from the canvas's renderer, so an EMF
// whose frame declares 16384 x 16384 is drawn at the root's size in every layout, never at its
// declared size first (a gigabyte and seconds). Its squares land where the layout puts them.
void TestX11RootDesktop::metafileOnTheRootAtItsShownSize() {
    QFETCH(QString, tile);
    QFETCH(QString, style);
    QFETCH(QList<QPoint>, red);
    QFETCH(QList<QPoint>, plain);
    // ourPictureSpansTwoMonitors runs before this test and leaves two monitors in m_screen.
    m_screen.set(QRect(QPoint(0, 0), kRoot), QRect(QPoint(0, 0), kRoot)); // one monitor
    useCanvasForDesktopPictures();
    const auto noRenderer = qScopeGuard([] { X11RootDesktop::setPictureRenderer({}); });
    // Red squares of 100 x 100 in the top-left corner and in the middle of the frame.
    const QByteArray records = nullPenRedBrush() + emrRect(43, 0, 0, 100, 100) +
                               emrRect(43, 8192 - 50, 8192 - 50, 8192 + 50, 8192 + 50);
    const QString path = m_home->path() + "/frame.emf";
    QFile file(path);
    const QByteArray bytes = emfOfPixels(records, 16384, 16384);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    X11RootDesktop x11(m_xvfb.display());
    // Created after the file's bytes and x11, so that the growth measured is that of the apply.
    const PeakMemory memory;
    QVERIFY(memory.valid());
    const qint64 ms = processorMs([&] { x11.apply({path, tile, style}); });
    const qint64 grown = memory.grownBy();
    QVERIFY2(ms <= 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // The limit is 16 MiB. Drawing the frame at its declared size with four bytes per pixel would
    // take 16384 * 16384 * 4 bytes, 1 GiB, while a picture of the root's size needs about 300 KB.
    QVERIFY2(grown <= 16 << 20, qPrintable(QStringLiteral("+%1 KB").arg(grown / 1024)));
    const QImage root = Server(m_xvfb.display()).root();
    for (const QPoint& p : std::as_const(red))
        QVERIFY2(
            root.pixel(p) == qRgb(255, 0, 0),
            qPrintable(
                QStringLiteral("at %1,%2: %3").arg(p.x()).arg(p.y()).arg(root.pixel(p), 8, 16)));
    // The metafile paints nothing but its squares, so everywhere else the desktop's colour has to
    // show through.
    for (const QPoint& p : std::as_const(plain))
        QCOMPARE(QColor(root.pixel(p)), desktopBackgroundColor());
}

// No GUI application is created, so the test itself needs no display and can run where none is
// set. The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestX11RootDesktop)
#include "tst_x11rootdesktop.moc"

// Two monitors of different sizes, the second lower down, with the user's picture filled into
// each: our picture, the whole desktop, lands on the root pixel for pixel, over every monitor;
// restore shows the user's picture filled into each monitor again.
void TestX11RootDesktop::ourPictureSpansTwoMonitors() {
    // The second monitor covers columns 200 to 319 and rows 30 to 209, which leaves a strip of the
    // root above it and one below it that belong to no monitor.
    const QList<QRect> monitors{QRect(0, 0, 200, 240), QRect(200, 30, 120, 180)};
    m_screen.set(QRect(QPoint(0, 0), kRoot), monitors.front(), monitors);
    X11RootDesktop x11(m_xvfb.display());
    const ScopedOverride desktop(setLiveDesktop, &x11);
    X11RootDesktop::setPictureRenderer(renderDesktopPicture);
    const auto noRenderer = qScopeGuard([] { X11RootDesktop::setPictureRenderer({}); });
    const QString earlierPath = savePicture(quadrants(QSize(64, 48)), "earlier.bmp");
    {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        reg.WriteString("Wallpaper", earlierPath);
        reg.WriteString("OriginalWallpaper", earlierPath);
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "10");
    }
    reloadDesktopWallpaper(Reload::Always);
    Server server(m_xvfb.display());
    const QImage before = server.root();

    QImage canvas = noise(kRoot, 23);
    applyWallpaper(canvas, m_home->documents() + u'/');
    const QImage shown = server.root();
    // Counts wrong pixels per monitor instead of comparing whole images, so the strips outside the
    // monitors are not checked. QRect's right and bottom are inclusive: for the second monitor
    // bottom is 30 + 180 - 1 = 209, hence the <=.
    for (const QRect& m : monitors) {
        int off = 0;
        for (int y = m.top(); y <= m.bottom(); ++y)
            for (int x = m.left(); x <= m.right(); ++x)
                off += shown.pixel(x, y) != canvas.pixel(x, y);
        QCOMPARE(off, 0);
    }

    restoreOriginalWallpaper();
    reloadDesktopWallpaper(); // what the refresh after it does
    // The same pixels as before the apply, on and off the monitors; this needs the layout back as
    // well as the path, so the style is checked too.
    QCOMPARE(server.root(), before);
    Registry reg;
    QVERIFY(reg.OpenKey(kDesktopKey, false));
    QCOMPARE(reg.ReadString("WallpaperStyle"), QStringLiteral("10"));
}
