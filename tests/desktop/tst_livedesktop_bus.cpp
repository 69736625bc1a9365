// The desktops reached over a session bus, on a private bus this test starts: XFCE against the
// real xfconf-query and xfconfd, KDE Plasma against a fake plasmashell scripting service.
#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/Registry.h"
#include "desktop/linux/BeforeRecord.h"
#include "desktop/linux/KdeDesktop.h"
#include "desktop/linux/MonitorPictures.h"
#include "desktop/linux/PlasmaShellWait.h"
#include "desktop/linux/XfceDesktop.h"
#include "support/Files.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QtTest>

using namespace velmora;

namespace {
// The xfconf() helper passes this channel on each call, so the tests' reads, writes and resets all
// stay within it.
const QString kChannel = QStringLiteral("xfce4-desktop");

// Runs xfconf-query to its end and returns what it printed. The text comes back on failure too, so
// a caller that leaves out ok can't tell a failed call from an empty value.
QString xfconf(const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.start(QStringLiteral("xfconf-query"), QStringList{"-c", kChannel} + args);
    // waitForFinished() is also false when the program could not be started or is still running
    // after 10 seconds, so the exit code counts only for a run that ended.
    const bool done = p.waitForFinished(10000) && p.exitCode() == 0;
    if (ok)
        *ok = done;
    // Just the one newline that ends the output is cut. A property holding an empty string prints
    // a bare newline and comes back as "", while spaces at the end of a value are kept.
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}
// Creates the property if it is missing (-n with its type -t) or overwrites it. QVERIFY2 returns
// from this helper alone: the test is marked as failed, but the caller's next lines still run.
void setXfce(const QString& property, const QString& type, const QString& value) {
    bool ok = false;
    // Joining the value to --set= in one argument keeps a value that starts with a dash from being
    // taken for an option.
    xfconf({"-p", property, "-n", "-t", type, "--set=" + value}, &ok);
    QVERIFY2(ok, qPrintable(property));
}
// Every per-workspace backdrop value, as xfconf lists them.
QString backdrops() {
    // The lines hold names as well as values, so comparing two results also catches a property
    // that was added or removed. A backdrop that had no image-style must have none again after a
    // restore.
    QStringList lines = xfconf({"-l", "-v"}).split('\n');
    lines.removeIf([](const QString& line) { return !line.contains("/workspace"); });
    return lines.join('\n');
}
// For example, ws("A", 0) gives /backdrop/screen0/monitorA/workspace0; callers append /last-image
// or /image-style to it.
QString ws(const QString& monitor, int workspace) {
    return QStringLiteral("/backdrop/screen0/monitor%1/workspace%2").arg(monitor).arg(workspace);
}
// Start-up through the store: the live desktop's values are read in; returns Wallpaper.
QString startUp() {
    // Opening the key through openDesktopKey() is what brings the live values into the store. If
    // that fails the result is an empty string, which the tests that expect a path then report.
    Registry reg;
    if (!openDesktopKey(reg))
        return QString();
    return reg.ReadString("Wallpaper");
}
// Apply and restore through the store: Wallpaper is set and pushed out.
void showThroughStore(const QString& path) {
    // The value has to be in the store before the reload, which passes on what the store holds. If
    // the key can't be opened, QVERIFY leaves the helper and nothing is written or pushed. Tile
    // and style are left as the store has them.
    Registry reg;
    QVERIFY(reg.OpenKey(kDesktopKey, false));
    reg.WriteString("Wallpaper", path);
    reloadDesktopWallpaper(Reload::Always);
}
} // namespace

// Answers plasmashell's scripting call from a model of desktops, and records each script.
class FakePlasmaShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    // One modelled desktop. The image and fill mode are kept whichever plugin is set, so a
    // plain-colour desktop can still carry a picture that a restore must not lose.
    struct Desktop {
        QString plugin;
        QString image;
        int fillMode = 2;
        // Compares all three fields, which lets a test check a complete restore with one
        // comparison of the desktop lists.
        bool operator==(const Desktop&) const = default;
    };

    // screens: each desktop's screen, in order; none for a desktop past their end.
    void reset(const QList<Desktop>& desktops, const QList<QRect>& screens = {}) {
        // The test's thread calls this while evaluateScript() may run on the shell's thread, so
        // the model changes under the lock. Scripts and the error are cleared too: a test that
        // wants a failure must call failWith() after reset().
        QMutexLocker lock(&m_mutex);
        m_desktops = desktops;
        m_screens = screens;
        m_scripts.clear();
        m_error.clear();
    }
    void failWith(const QString& error) {
        QMutexLocker lock(&m_mutex);
        m_error = error;
    }
    // Hands out a copy made under the lock, so a test can hold it as the initial state while later
    // scripts change the model.
    QList<Desktop> desktops() {
        QMutexLocker lock(&m_mutex);
        return m_desktops;
    }
    QStringList scripts() {
        QMutexLocker lock(&m_mutex);
        return m_scripts;
    }

public slots:
    // Tells scripts apart by their text: one that starts with the head below sets values, while
    // the count and read scripts must match exactly. Anything else gets "unexpected script" as its
    // answer. The lock is held for the whole call, so a test never sees a half-applied script.
    QString evaluateScript(const QString& script) {
        QMutexLocker lock(&m_mutex);
        // Recorded before the error check, so a script that is answered with an error is in the
        // list as well.
        m_scripts << script;
        if (!m_error.isEmpty()) {
            // This sends the D-Bus error itself and marks the reply as handled, so the empty
            // string returned next is not sent. Returning here also leaves the model as it was.
            sendErrorReply(QDBusError::Failed, m_error);
            return {};
        }
        const QString head = QStringLiteral("var velmora = ");
        if (script.startsWith(head)) {
            // The script is not run. The values are taken from its first line alone, by cutting
            // the head and the one character that closes the statement: var velmora =
            // {"fillMode":0}; leaves {"fillMode":0}.
            const QString line = script.section('\n', 0, 0);
            const QJsonDocument doc =
                QJsonDocument::fromJson(line.mid(head.size()).chopped(1).toUtf8());
            if (doc.isArray()) { // one entry per desktop, in order
                const QJsonArray each = doc.array();
                // The loop stops at the shorter of the two lists: with three desktops and two
                // entries, the third desktop keeps its values. An entry sets all three fields
                // whatever its plugin, which is how a plain-colour desktop gets its stored image
                // back.
                for (qsizetype i = 0; i < m_desktops.size() && i < each.size(); ++i) {
                    const QJsonObject v = each[i].toObject();
                    m_desktops[i].plugin = v.value("plugin").toString();
                    m_desktops[i].image = v.value("image").toString();
                    m_desktops[i].fillMode = v.value("fillMode").toInt();
                }
                // The answer is the number of desktops in the model, not of those changed, so an
                // empty model answers 0.
                return QString::number(m_desktops.size());
            }
            // An object holds one set of values for all desktops. The plugin is always taken, but
            // the image and fill mode only when the plugin is org.kde.image, so switching to a
            // plain colour leaves both as they were.
            const QJsonObject v = doc.object();
            for (Desktop& d : m_desktops) {
                d.plugin = v.value("plugin").toString();
                if (d.plugin == "org.kde.image") {
                    // A JSON null for the image, or a negative fill mode below, means keep what
                    // the desktop has. A missing key is not null: it would read as an empty image
                    // and as mode 0.
                    if (!v.value("image").isNull())
                        d.image = v.value("image").toString();
                    if (v.value("fillMode").toInt() >= 0)
                        d.fillMode = v.value("fillMode").toInt();
                }
            }
            return QString::number(m_desktops.size());
        }
        if (script == PlasmaShellWait::countScript())
            return QString::number(m_desktops.size());
        if (script != KdeDesktop::readScript())
            return QStringLiteral("unexpected script");
        QJsonArray out;
        for (const Desktop& d : std::as_const(m_desktops)) {
            // The image settings are read whichever plugin shows.
            QJsonObject entry{{"plugin", d.plugin}, {"image", d.image}, {"fillMode", d.fillMode}};
            // The size before the append is the index of the desktop being added. With two
            // desktops and one rectangle, the first gets screen 0 and its geometry, the second
            // gets screen -1 and no geometry entry.
            const qsizetype i = out.size();
            entry.insert("screen", i < m_screens.size() ? int(i) : -1);
            if (i < m_screens.size())
                entry.insert("geometry", QJsonArray{m_screens[i].x(), m_screens[i].y(),
                                                    m_screens[i].width(), m_screens[i].height()});
            out.append(entry);
        }
        return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
    }

private:
    // Guards all the fields below, which the test's thread and the shell's thread both use.
    QMutex m_mutex;
    QList<Desktop> m_desktops;
    QList<QRect> m_screens;
    QStringList m_scripts;
    QString m_error;
};

// Lets the list be a test data column and be fetched with QFETCH. It has to stand at global scope,
// after the type is complete, which is why FakePlasmaShell is outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<FakePlasmaShell::Desktop>)

class TestLiveDesktopBus : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Declared after m_home so that it is destroyed first: the bus and what it started must be
    // gone before the temporary home is removed.
    std::unique_ptr<PrivateSessionBus> m_bus;
    QThread m_shellThread;
    // Has no parent, since moveToThread() refuses an object with one. cleanupTestCase() deletes it
    // once its thread has ended.
    FakePlasmaShell* m_shell = nullptr;

    // This and clientBus() look up connections by name, so they are usable only after
    // initTestCase() has made them. The service and the backend each have their own connection to
    // the same bus.
    QDBusConnection fakeBus() const { return QDBusConnection(QStringLiteral("livedesk-fake")); }
    QDBusConnection clientBus() const { return QDBusConnection(QStringLiteral("livedesk-client")); }
    // Writes a file under the home's Pictures folder and returns its absolute path. The default
    // content is not a real image; that is enough where a test checks names or bytes. A failed
    // write ends the run, as the result would mean nothing without the file.
    QString picture(const QString& name, const QByteArray& data = "picture") {
        const QString path = m_home->path() + "/Pictures/" + name;
        if (!writeFile(path, data))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        // The bus hands the temporary home to the xfconfd it starts.
        m_home = std::make_unique<TempHome>();
        m_bus = std::make_unique<PrivateSessionBus>();
        // start() returns the reason for a failure, and an empty string once the bus is up.
        const QString failed = m_bus->start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        QVERIFY(QDBusConnection::connectToBus(m_bus->address(), "livedesk-fake").isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_bus->address(), "livedesk-client").isConnected());
        // The fake answers from its own thread while the backend's call blocks this one.
        m_shell = new FakePlasmaShell;
        // Moved before it is registered, so that calls are delivered to the shell's thread from
        // the first one on.
        m_shell->moveToThread(&m_shellThread);
        m_shellThread.start();
        // The object is exported before the service name is taken, so a client that sees the name
        // already finds /PlasmaShell behind it.
        QVERIFY(fakeBus().registerObject("/PlasmaShell", m_shell, QDBusConnection::ExportAllSlots));
        QVERIFY(fakeBus().registerService("org.kde.plasmashell"));
    }
    void cleanupTestCase() {
        // The object is taken off the bus first so that no new call reaches it, then the
        // connections go. The thread must have finished before the delete, since an object may not
        // be deleted from another thread while its own still handles events.
        fakeBus().unregisterObject("/PlasmaShell");
        QDBusConnection::disconnectFromBus("livedesk-fake");
        QDBusConnection::disconnectFromBus("livedesk-client");
        m_shellThread.quit();
        m_shellThread.wait();
        delete m_shell;
        m_bus.reset();
        m_home.reset();
    }
    // Runs before each test and each data row, the KDE ones included, so no test sees another's
    // backdrops. The recursive reset runs only if the channel lists something.
    void init() {
        bool ok = false;
        if (!xfconf({"-l"}, &ok).isEmpty())
            xfconf({"-p", "/backdrop", "-r", "-R"});
        QVERIFY(ok);
        // Debian's desktop-base adds system defaults in the old per-monitor form, which
        // xfdesktop no longer reads; no per-workspace backdrop may be left.
        QVERIFY(!xfconf({"-l"}).contains("/workspace"));
    }

    // XFCE

    void xfceReadsBackdropSetOutside_data() {
        // imageStyle is the number stored in xfconf, with -1 for none stored; path, tile and style
        // are what read() must make of it.
        QTest::addColumn<int>("imageStyle");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        // An empty path makes the test store /x/named.jpg, yet an empty path is expected back:
        // style 0 shows no picture even when one is named.
        QTest::newRow("0 none") << 0 << ""
                                << "0"
                                << "2";
        QTest::newRow("1 centred") << 1 << "/x/壁纸 1.jpg"
                                   << "0"
                                   << "0";
        QTest::newRow("2 tiled") << 2 << "/x/t.png"
                                 << "1"
                                 << "0";
        QTest::newRow("3 stretched") << 3 << "/x/s.jpg"
                                     << "0"
                                     << "2";
        QTest::newRow("4 scaled") << 4 << "/x/s.jpg"
                                  << "0"
                                  << "6";
        QTest::newRow("5 zoomed") << 5 << "/x/z.jpg"
                                  << "0"
                                  << "10";
        QTest::newRow("6 spanning") << 6 << "/x/p.jpg"
                                    << "0"
                                    << "22";
        // Without a stored style the result is the same as for style 5, tile 0 and style 10.
        QTest::newRow("no style stored") << -1 << "/x/d.jpg"
                                         << "0"
                                         << "10";
    }
    void xfceReadsBackdropSetOutside() {
        QFETCH(int, imageStyle);
        QFETCH(QString, path);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        // monitorA sorts before monitorB: the first backdrop is the one read.
        setXfce(ws("B", 0) + "/last-image", "string", "/x/other.jpg");
        // B is written first and with values of its own, so a backend that took the first one
        // written, or mixed the two monitors, would fail.
        setXfce(ws("B", 0) + "/image-style", "int", "2");
        setXfce(ws("A", 0) + "/last-image", "string", path.isEmpty() ? "/x/named.jpg" : path);
        if (imageStyle >= 0)
            setXfce(ws("A", 0) + "/image-style", "int", QString::number(imageStyle));
        XfceDesktop desktop;
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(desktop.read(), (LiveWallpaper{path, tile, style}));
    }

    // init() has removed the backdrops. The answer must be no value at all, which differs from a
    // LiveWallpaper with an empty path: that one means a desktop showing no picture.
    void xfceNothingStoredReadsNothing() { QCOMPARE(XfceDesktop().read(), std::nullopt); }

    // tile and style go into apply(), imageStyle is what xfconf must then hold, and the read
    // columns are what read() gives back.
    void xfceApplySetsEveryBackdrop_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("imageStyle");
        QTest::addColumn<QString>("readTile");
        QTest::addColumn<QString>("readStyle");
        QTest::newRow("tiled") << "1"
                               << "0" << 2 << "1"
                               << "0";
        QTest::newRow("centred") << "0"
                                 << "0" << 1 << "0"
                                 << "0";
        QTest::newRow("stretched") << "0"
                                   << "2" << 3 << "0"
                                   << "2";
        // Empty tile and style are applied as stretched, style 3, so they don't come back empty
        // but as 0 and 2.
        QTest::newRow("style empty") << ""
                                     << "" << 3 << "0"
                                     << "2";
    }
    void xfceApplySetsEveryBackdrop() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(int, imageStyle);
        QFETCH(QString, readTile);
        QFETCH(QString, readStyle);
        // Two workspaces on one monitor and a second monitor, all starting at style 5. No row
        // expects 5, so a backdrop that was skipped shows up.
        const QStringList backdrops{ws("eDP-1", 0), ws("eDP-1", 1), ws("HDMI-1", 0)};
        for (const QString& b : backdrops) {
            setXfce(b + "/last-image", "string", "/x/old.jpg");
            setXfce(b + "/image-style", "int", "5");
        }
        // The name starts with a dash and holds spaces and non-ASCII letters, all of which must
        // pass through xfconf-query unchanged.
        const QString path = picture("-dash first 壁纸.bmp");
        XfceDesktop desktop;
        desktop.apply({path, tile, style});
        for (const QString& b : backdrops) {
            QCOMPARE(xfconf({"-p", b + "/last-image"}), path);
            QCOMPARE(xfconf({"-p", b + "/image-style"}), QString::number(imageStyle));
        }
        QCOMPARE(desktop.read(), (LiveWallpaper{path, readTile, readStyle}));
    }

    void xfceRewritingSameFileChangesWhatDesktopIsTold() {
        setXfce(ws("A", 0) + "/last-image", "string", "/x/old.jpg");
        const QString path = picture("MottoWallpaper.bmp", "first");
        XfceDesktop desktop;
        desktop.apply({path, "0", "2"});
        QCOMPARE(xfconf({"-p", ws("A", 0) + "/last-image"}), path);
        // Removing the file first makes the second picture a new file under the same name instead
        // of new bytes in the old one.
        QVERIFY(QFile::remove(path));
        picture("MottoWallpaper.bmp", "second");
        desktop.apply({path, "0", "2"});
        // The same path again would leave the stored value as it was, with nothing to tell the
        // desktop of a new picture. The backend must store another path that ends in the same file
        // name and leads to the new content.
        const QString told = xfconf({"-p", ws("A", 0) + "/last-image"});
        QVERIFY(told != path);
        QVERIFY(told.endsWith("/MottoWallpaper.bmp"));
        QCOMPARE(readAll(told), QByteArray("second"));
        // read() has to turn the other path back into the one that was applied; otherwise the
        // caller would take it for a picture set by someone else.
        QCOMPARE(desktop.read()->path, path);
        // A third apply goes back to the plain path, so the stored value changes again: path,
        // other path, path.
        desktop.apply({path, "0", "2"});
        QCOMPARE(xfconf({"-p", ws("A", 0) + "/last-image"}), path);
    }

    void xfceEmptyPathShowsNoPicture() {
        setXfce(ws("A", 0) + "/last-image", "string", "/x/old.jpg");
        XfceDesktop desktop;
        desktop.apply({"", "0", "0"});
        QCOMPARE(xfconf({"-p", ws("A", 0) + "/last-image"}), QString());
        // The layout survives here: tile 0 and style 0 come back as given, whereas a backdrop
        // stored with image style 0 reads as style 2.
        QCOMPARE(desktop.read(), (LiveWallpaper{"", "0", "0"}));
    }

    void xfceNothingStoredUsesTheScreens() {
        const QString path = picture("first.bmp");
        // With no backdrop to overwrite, apply() has to create one on workspace 0 for each screen
        // Qt reports, under the screen's name. Tile 1 is stored as image style 2.
        XfceDesktop().apply({path, "1", "0"});
        const auto screens = QGuiApplication::screens();
        QVERIFY(!screens.isEmpty());
        for (const QScreen* screen : screens) {
            const QString backdrop = ws(screen->name(), 0);
            QCOMPARE(xfconf({"-p", backdrop + "/last-image"}), path);
            QCOMPARE(xfconf({"-p", backdrop + "/image-style"}), QStringLiteral("2"));
        }
    }

    // Start-up, apply and restore through the store: every backdrop gets its own values back.
    void xfceStartApplyRestoreKeepsEachBackdrop() {
        setXfce(ws("A", 0) + "/last-image", "string", "/x/first.jpg");
        setXfce(ws("A", 0) + "/image-style", "int", "5");
        // This backdrop gets no image-style. The comparison at the end therefore also requires
        // that one added while our picture was shown is removed again.
        setXfce(ws("A", 1) + "/last-image", "string", "/x/second 壁纸.png");
        setXfce(ws("B", 0) + "/last-image", "string", "/x/third.jpg");
        setXfce(ws("B", 0) + "/image-style", "int", "1");
        const QString before = backdrops();
        QFile::remove(m_home->storeFile());
        const ScopedOverride store(Registry::setStoreFile, m_home->storeFile());
        XfceDesktop xfce;
        // Declared after xfce, so the override ends before the desktop it points to is destroyed.
        const ScopedOverride desktop(setLiveDesktop, &xfce);
        const QString original = startUp();
        // Nothing has changed since the values were read in, so a plain reload must leave every
        // backdrop as it was.
        reloadDesktopWallpaper();
        QCOMPARE(backdrops(), before);
        const auto show = showThroughStore;
        const QString motto = picture("MottoWallpaper.bmp");
        show(motto);
        QCOMPARE(xfconf({"-p", ws("B", 0) + "/last-image"}), motto);
        show(motto); // a second motto keeps the record of the first state
        // The store holds one path, layout and style for three different backdrops. Matching the
        // first state by its path has to bring back the differing values of the other two as well.
        show(original);
        QCOMPARE(backdrops(), before);
    }

    // Two monitors: xfdesktop spans our picture over both (style 6 on each backdrop), while
    // the store keeps the user's layout; restore gives each backdrop its own values back.
    void xfceTwoMonitorsSpanOurPicture() {
        setXfce(ws("A", 0) + "/last-image", "string", "/x/first.jpg");
        setXfce(ws("A", 0) + "/image-style", "int", "5");
        setXfce(ws("B", 0) + "/last-image", "string", "/x/first.jpg");
        setXfce(ws("B", 0) + "/image-style", "int", "5");
        const QString before = backdrops();
        QFile::remove(m_home->storeFile());
        const ScopedOverride store(Registry::setStoreFile, m_home->storeFile());
        // A landscape and a portrait monitor side by side: 1920 + 1080 gives a width of 3000, and
        // the taller one gives the height of 1920 used for the whole desktop below.
        const QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)};
        FakeScreen screen(QRect(0, 0, 3000, 1920), monitors[0]);
        screen.set(QRect(0, 0, 3000, 1920), monitors[0], monitors);
        // The cast gives the override the interface's pointer type, which the setter takes,
        // instead of the type of the fake.
        const ScopedOverride screenOverride(setScreenService, static_cast<ScreenService*>(&screen));
        XfceDesktop xfce;
        const ScopedOverride desktop(setLiveDesktop, &xfce);
        const QString original = startUp();
        const QString motto = picture("MottoWallpaper.bmp");
        showThroughStore(motto);
        for (const char* monitor : {"A", "B"}) {
            QCOMPARE(xfconf({"-p", ws(monitor, 0) + "/image-style"}), QStringLiteral("6"));
            QCOMPARE(xfconf({"-p", ws(monitor, 0) + "/last-image"}), motto);
        }
        // Reading again while our picture is spanned must not spoil the store. Style 6 on its own
        // would read as 22, but WallpaperStyle must stay 10, which came from the user's style 5.
        QCOMPARE(startUp(), motto);
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, false));
        QCOMPARE(reg.ReadString("WallpaperStyle"), QStringLiteral("10"));
        reg.CloseKey();
        showThroughStore(original);
        QCOMPARE(backdrops(), before);
    }

    void xfceMissingToolNamesDesktop() {
        const QByteArray savedPath = qgetenv("PATH");
        // The temporary home holds no programs, so the search for xfconf-query finds nothing. The
        // saved value is put back at the end for the tests that follow.
        qputenv("PATH", m_home->path().toUtf8());
        try {
            XfceDesktop().read();
            QFAIL("no error without xfconf-query");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("XFCE: could not read the wallpaper: "
                                                 "xfconf-query: the program was not found"));
        }
        qputenv("PATH", savedPath);
    }

    // KDE Plasma

    void kdeReadsWallpaperSetOutside_data() {
        using D = FakePlasmaShell::Desktop;
        // desktops is the state given to the fake. known is false where read() must return no
        // value; the three text columns are then not looked at.
        QTest::addColumn<QList<D>>("desktops");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        const QString img = "org.kde.image";
        QTest::newRow("0 stretch, file url")
            << QList<D>{{img, "file:///x/a%20b/%E5%A3%81.jpg", 0}} << true << "/x/a b/壁.jpg"
            << "0"
            << "2";
        QTest::newRow("1 fit") << QList<D>{{img, "file:///x/f.jpg", 1}} << true << "/x/f.jpg"
                               << "0"
                               << "6";
        QTest::newRow("2 crop") << QList<D>{{img, "file:///x/c.jpg", 2}} << true << "/x/c.jpg"
                                << "0"
                                << "10";
        QTest::newRow("3 tile") << QList<D>{{img, "file:///x/t.jpg", 3}} << true << "/x/t.jpg"
                                << "1"
                                << "0";
        // Fill mode 4 reads the same as mode 3, so tile and style alone can't bring it back. The
        // start, apply and restore test below has a row for this.
        QTest::newRow("4 tile vertically") << QList<D>{{img, "/x/v.jpg", 4}} << true << "/x/v.jpg"
                                           << "1"
                                           << "0";
        QTest::newRow("6 centred, plain path")
            << QList<D>{{img, "/x/p.jpg", 6}} << true << "/x/p.jpg"
            << "0"
            << "0";
        // The plain colour in front is skipped, and mode 6 of the second desktop gives style 0;
        // the third, which is tiled, has no say.
        QTest::newRow("first picture desktop wins") << QList<D>{{"org.kde.color", "", 0},
                                                                {img, "file:///x/2.jpg", 6},
                                                                {img, "file:///x/3.jpg", 3}}
                                                    << true << "/x/2.jpg"
                                                    << "0"
                                                    << "0";
        QTest::newRow("plain colour") << QList<D>{{"org.kde.color", "", 0}} << true << ""
                                      << "0"
                                      << "2";
        // A slide show can't be described by one path, so it gives no value, unlike a plain
        // colour, which is known and has an empty path.
        QTest::newRow("slide show") << QList<D>{{"org.kde.slideshow", "", 0}} << false << ""
                                    << ""
                                    << "";
        QTest::newRow("no desktop") << QList<D>{} << false << ""
                                    << ""
                                    << "";
    }
    void kdeReadsWallpaperSetOutside() {
        QFETCH(QList<FakePlasmaShell::Desktop>, desktops);
        QFETCH(bool, known);
        QFETCH(QString, path);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        m_shell->reset(desktops);
        KdeDesktop desktop(clientBus());
        const auto read = desktop.read();
        // Exactly one call is expected, and it must be the read script: reading may not set
        // anything on the way.
        QCOMPARE(m_shell->scripts(), QStringList{KdeDesktop::readScript()});
        QCOMPARE(bool(read), known);
        if (known)
            QCOMPARE(*read, (LiveWallpaper{path, tile, style}));
    }

    void kdeApplySetsEveryDesktop_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("fillMode");
        QTest::addColumn<QString>("readTile");
        QTest::addColumn<QString>("readStyle");
        // Tile wins over style: style 2 alone would mean stretched, mode 0, but with tile 1 the
        // mode must be 3, and the style reads back as 0.
        QTest::newRow("tiled") << "1"
                               << "2" << 3 << "1"
                               << "0";
        QTest::newRow("centred") << "0"
                                 << "0" << 6 << "0"
                                 << "0";
        QTest::newRow("stretched") << "0"
                                   << "2" << 0 << "0"
                                   << "2";
        QTest::newRow("style empty") << ""
                                     << "" << 0 << "0"
                                     << "2";
    }
    void kdeApplySetsEveryDesktop() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(int, fillMode);
        QFETCH(QString, readTile);
        QFETCH(QString, readStyle);
        // One desktop of each kind, all at mode 2, which no row expects. The slide show and the
        // plain colour must be switched to the picture plugin too.
        m_shell->reset({{"org.kde.image", "file:///x/old.jpg", 2},
                        {"org.kde.slideshow", "", 2},
                        {"org.kde.color", "", 2}});
        const QString path = picture("my wall#1 50%壁纸.jpg");
        // The expected URL is spelled out by hand: a space is %20, # is %23 and % is %25. An
        // unencoded # would start a fragment and cut the file name short. Slashes in the home's
        // path stay as they are.
        const QString url = "file://" +
                            QString::fromUtf8(QUrl::toPercentEncoding(m_home->path(), "/")) +
                            "/Pictures/my%20wall%231%2050%25%E5%A3%81%E7%BA%B8.jpg";
        KdeDesktop desktop(clientBus());
        desktop.apply({path, tile, style});
        const auto after = m_shell->desktops();
        QCOMPARE(after.size(), 3);
        for (const auto& d : after) {
            QCOMPARE(d.plugin, QStringLiteral("org.kde.image"));
            QCOMPARE(d.image, url);
            QCOMPARE(d.fillMode, fillMode);
        }
        QCOMPARE(desktop.read(), (LiveWallpaper{path, readTile, readStyle}));
    }

    // Start-up, apply and restore through the store: Plasma's own values come back unchanged.
    void kdeStartApplyRestoreKeepsValues_data() {
        QTest::addColumn<int>("fillMode");
        QTest::addColumn<QString>("image");
        const QString url = "file:///usr/share/wallpapers/Next/contents/images/1920x1080.png";
        // The rows include modes that pass through the store with a loss: mode 4 becomes tile 1,
        // which would be applied as mode 3. The test still expects 4 back.
        QTest::newRow("fit") << 1 << url;
        QTest::newRow("crop, Plasma's default") << 2 << url;
        QTest::newRow("tile vertically") << 4 << url;
        QTest::newRow("pad") << 6 << url;
        QTest::newRow("plain path stays a path") << 2 << "/srv/walls/a b.jpg";
        QTest::newRow("plain path, fit") << 1 << "/srv/walls/壁纸.png";
    }
    void kdeStartApplyRestoreKeepsValues() {
        QFETCH(int, fillMode);
        QFETCH(QString, image);
        m_shell->reset({{"org.kde.image", image, fillMode}, {"org.kde.color", "", 2}});
        const auto initial = m_shell->desktops();
        QFile::remove(m_home->storeFile());
        const ScopedOverride storeFile(Registry::setStoreFile, m_home->storeFile());
        KdeDesktop kde(clientBus());
        const ScopedOverride desktop(setLiveDesktop, &kde);
        const auto store = [](const QString& name) {
            Registry reg;
            return reg.OpenKey(kDesktopKey, false) ? reg.ReadString(name) : QString();
        };
        {
            Registry reg; // start-up reads what Plasma shows
            QVERIFY(openDesktopKey(reg));
        }
        reloadDesktopWallpaper(); // and the refresh's reload tells it nothing
        QCOMPARE(m_shell->desktops(), initial);
        const QString original = store("Wallpaper");

        const auto show = showThroughStore;
        const QString motto = picture("MottoWallpaper.bmp");
        show(motto);
        // In Plasma's own spelling.
        QCOMPARE(m_shell->desktops().front().image,
                 image.startsWith('/') ? motto : QUrl::fromLocalFile(motto).toString());
        // Showing our picture keeps the user's own mode as well, even mode 4, for which tile and
        // style would give 3.
        QCOMPARE(m_shell->desktops().front().fillMode, fillMode);
        QCOMPARE(m_shell->desktops().back().plugin, QStringLiteral("org.kde.image"));
        show(motto); // a second motto keeps the record of the first state
        show(original);
        QCOMPARE(m_shell->desktops(), initial); // the plain-colour desktop too
        // A completed restore uses the record up. One left behind could later bring back a state
        // that is out of date.
        QVERIFY(!QFile::exists(KdeDesktop::beforeRecord()));
    }

    // Plasma has no span: with two screens each desktop shows its own part of our picture,
    // stretched, while the store keeps the user's layout; restore gives each its own back.
    void kdeTwoScreensShowTheirOwnParts() {
        const QString url = "file:///usr/share/wallpapers/Next/contents/images/1920x1080.png";
        // The second screen starts at 64,10 and measures 30 by 40, so both offsets matter when its
        // part is cut out. Together the two screens cover 94 by 50.
        const QList<QRect> screens{QRect(0, 0, 64, 48), QRect(64, 10, 30, 40)};
        m_shell->reset({{"org.kde.image", url, 2}, {"org.kde.image", url, 1}}, screens);
        const auto initial = m_shell->desktops();
        QFile::remove(m_home->storeFile());
        const ScopedOverride storeFile(Registry::setStoreFile, m_home->storeFile());
        FakeScreen screen(QRect(0, 0, 94, 50), screens[0]);
        screen.set(QRect(0, 0, 94, 50), screens[0], screens);
        const ScopedOverride screenOverride(setScreenService, static_cast<ScreenService*>(&screen));
        KdeDesktop kde(clientBus());
        const ScopedOverride desktop(setLiveDesktop, &kde);
        const QString original = startUp();

        QImage motto(94, 50, QImage::Format_RGB888);
        // Red is twice x, up to 186, and green is five times y, up to 245, so no two pixels are
        // alike. A part cut one pixel off would not match.
        for (int y = 0; y < motto.height(); ++y)
            for (int x = 0; x < motto.width(); ++x)
                motto.setPixel(x, y, qRgb(x * 2, y * 5, (x + y) & 255));
        const QString mottoFile = m_home->path() + "/Pictures/MottoWallpaper.bmp";
        QVERIFY(motto.save(mottoFile, "BMP"));
        showThroughStore(mottoFile);
        const auto shown = m_shell->desktops();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            QCOMPARE(shown[i].fillMode, 0); // stretched, at its own size
            const QImage part(QUrl(shown[i].image).toLocalFile());
            // Both sides are compared in one pixel format, because a loaded BMP need not come back
            // in the format it was saved from.
            QCOMPARE(part.convertToFormat(QImage::Format_RGB888), motto.copy(screens[i]));
        }
        QCOMPARE(startUp(), mottoFile); // read back as our picture, not as its parts
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, false));
        // The user's mode 2 was read as style 10. The parts are shown with mode 0, which would
        // read as 2, so this fails if the temporary mode reached the store.
        QCOMPARE(reg.ReadString("WallpaperStyle"), QStringLiteral("10"));
        reg.CloseKey();

        showThroughStore(original);
        QCOMPARE(m_shell->desktops(), initial);
        // The cut-out files are of use only while our picture is shown, so the restore must remove
        // them.
        QVERIFY(QDir(monitorPicturesFolder()).entryList({"MottoWallpaper-*.bmp"}).isEmpty());
    }

    // Without the record (its folder removed), a picture goes back in the spelling Plasma
    // used: a plain path stays a plain path, a URL stays a URL.
    void kdeRestoreWithoutRecordKeepsSpelling_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("plain path") << "/srv/walls/a b#1.jpg";
        QTest::newRow("file URL") << "file:///srv/walls/a%20b%231.jpg";
    }
    void kdeRestoreWithoutRecordKeepsSpelling() {
        QFETCH(QString, image);
        m_shell->reset({{"org.kde.image", image, 2}});
        KdeDesktop desktop(clientBus());
        const LiveWallpaper before = *desktop.read();
        // Both rows give the same path here, so LiveWallpaper does not tell the two spellings
        // apart. With the record removed below, the right one must be found in another way.
        QCOMPARE(before.path, QStringLiteral("/srv/walls/a b#1.jpg"));
        desktop.apply({picture("MottoWallpaper.bmp"), before.tileWallpaper, before.wallpaperStyle});
        QVERIFY(QFile::remove(KdeDesktop::beforeRecord()));
        desktop.apply(before);
        QCOMPARE(m_shell->desktops().front().image, image);
    }

    // Plasma's record is the one every desktop keeps: what the first picture desktop showed,
    // and every desktop's values.
    void kdeRecordIsTheSharedRecord() {
        const QList<FakePlasmaShell::Desktop> initial{{"org.kde.image", "file:///x/a.jpg", 1},
                                                      {"org.kde.image", "/y/b.png", 3}};
        m_shell->reset(initial);
        KdeDesktop desktop(clientBus());
        const LiveWallpaper before = *desktop.read();
        desktop.apply({picture("MottoWallpaper.bmp"), before.tileWallpaper, before.wallpaperStyle});
        // takeBefore() returns the kept desktop values for the state passed in and removes the
        // record, as the last check shows. The second desktop's plain path must be in it
        // unchanged, not turned into a URL.
        const QJsonValue kept = takeBefore(KdeDesktop::beforeRecord(), before);
        QVERIFY(kept.isArray());
        QCOMPARE(kept.toArray().size(), 2);
        QCOMPARE(kept.toArray().at(1).toObject().value("image").toString(), "/y/b.png");
        QVERIFY(!QFile::exists(KdeDesktop::beforeRecord()));
    }

    // A record written by an earlier version (the desktops' bare list) still brings every
    // desktop back.
    void kdeEarlierRecordStillRestores() {
        const QList<FakePlasmaShell::Desktop> initial{{"org.kde.image", "file:///x/a.jpg", 1},
                                                      {"org.kde.color", "/y/b.png", 3}};
        // Starts with a single desktop just so that apply() creates a record; opening that file
        // with WriteOnly then empties it, and a list of two desktops takes its place.
        m_shell->reset({{"org.kde.image", "file:///x/a.jpg", 1}});
        KdeDesktop desktop(clientBus());
        const LiveWallpaper before = *desktop.read();
        desktop.apply({picture("MottoWallpaper.bmp"), before.tileWallpaper, before.wallpaperStyle});
        QFile record(KdeDesktop::beforeRecord());
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(R"([{"plugin":"org.kde.image","image":"file:///x/a.jpg","fillMode":1},)"
                     R"({"plugin":"org.kde.color","image":"/y/b.png","fillMode":3}])");
        record.close();
        // The model must now show our picture on two desktops, so that the restore has both to
        // change and the second entry of the list is used.
        m_shell->reset({{"org.kde.image", "file:///m/MottoWallpaper.bmp", 1},
                        {"org.kde.image", "file:///m/MottoWallpaper.bmp", 1}});
        desktop.apply(before);
        QCOMPARE(m_shell->desktops(), initial);
        QVERIFY(!QFile::exists(KdeDesktop::beforeRecord()));
    }

    void kdeEmptyPathShowsPlainColour() {
        m_shell->reset({{"org.kde.image", "file:///x/old.jpg", 3}, {"org.kde.image", "", 2}});
        KdeDesktop desktop(clientBus());
        // Tile 1 is passed along with the empty path: the missing picture decides, and all
        // desktops go to a plain colour.
        desktop.apply({"", "1", "0"});
        for (const auto& d : m_shell->desktops())
            QCOMPARE(d.plugin, QStringLiteral("org.kde.color"));
        QCOMPARE(desktop.read()->path, QString());
    }

    void kdeRewritingSameFileChangesWhatDesktopIsTold() {
        m_shell->reset({{"org.kde.image", "", 2}});
        const QString path = picture("MottoWallpaper.bmp", "first");
        KdeDesktop desktop(clientBus());
        desktop.apply({path, "0", "2"});
        const auto told = [&] { return QUrl(m_shell->desktops().front().image).toLocalFile(); };
        QCOMPARE(told(), path);
        QVERIFY(QFile::remove(path));
        picture("MottoWallpaper.bmp", "second");
        desktop.apply({path, "0", "2"});
        // The same rule as on XFCE: the image setting has to change for a new picture under an old
        // name, while read() still reports the path that was applied.
        QVERIFY(told() != path);
        QCOMPARE(readAll(told()), QByteArray("second"));
        QCOMPARE(desktop.read()->path, path);
    }

    void kdeNoDesktopIsAnError() {
        m_shell->reset({});
        try {
            KdeDesktop(clientBus()).apply({picture("a.bmp"), "0", "2"});
            QFAIL("no error without desktops");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("KDE Plasma: could not set the wallpaper: plasmashell has no "
                                    "desktop"));
        }
    }

    void kdeScriptErrorNamesDesktop() {
        m_shell->reset({{"org.kde.image", "", 2}});
        // Comes after reset(), which would clear the error. The text must reach the exception's
        // message word for word.
        m_shell->failWith("ReferenceError: desktops is not defined");
        try {
            KdeDesktop(clientBus()).apply({picture("a.bmp"), "0", "2"});
            QFAIL("no error from a failing script");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("KDE Plasma: could not set the wallpaper: "
                                                 "plasmashell: ReferenceError: desktops is not "
                                                 "defined"));
        }
        QCOMPARE(m_shell->desktops().front().image, QString());
    }

    void kdeWithoutPlasmaNamesDesktop() {
        // Only the service name is given up; the object stays exported, so taking the name again
        // below is enough to bring the shell back.
        QVERIFY(fakeBus().unregisterService("org.kde.plasmashell"));
        bool threw = false;
        try {
            KdeDesktop(clientBus()).read();
        } catch (const PlatformError& e) {
            threw = true;
            QVERIFY2(
                e.message().startsWith("KDE Plasma: could not read the wallpaper: plasmashell: "),
                qPrintable(e.message()));
        }
        // Registered again before threw is checked: a failing QVERIFY returns at once and would
        // leave the tests after this one without a shell.
        QVERIFY(fakeBus().registerService("org.kde.plasmashell"));
        QVERIFY(threw);
        try {
            // No connection was ever made under this name, so the backend gets a connection that
            // is not open and must say so itself.
            KdeDesktop(QDBusConnection(QStringLiteral("not-connected"))).read();
            QFAIL("no error without a bus");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("KDE Plasma: could not read the wallpaper: no "
                                                 "D-Bus session bus"));
        }
    }

    // A program started before plasmashell (a login's race, a shell restarting) is told once
    // the shell is on the bus with its desktops laid out, not before, and only once; a wait
    // whose context has gone calls nothing.
    void kdeLateShellIsWaitedFor() {
        QVERIFY(fakeBus().unregisterService("org.kde.plasmashell"));
        m_shell->reset({});
        KdeDesktop desktop(clientBus());
        QVERIFY(!desktop.canTell());
        int told = 0;
        auto context = std::make_unique<QObject>();
        desktop.whenItCanTell(context.get(), [&] { ++told; });
        int toldGone = 0;
        auto gone = std::make_unique<QObject>();
        desktop.whenItCanTell(gone.get(), [&] { ++toldGone; });
        // The context goes while the wait is still running, before the shell appears; toldGone
        // must then stay 0 to the end.
        gone.reset();
        QTest::qWait(300);
        QCOMPARE(told, 0);

        // On the bus, no desktop yet: the shell is still starting.
        QVERIFY(fakeBus().registerService("org.kde.plasmashell"));
        // canTell() asks only whether the shell is on the bus, and it is already true with no
        // desktops. The callback needs more: a count above zero.
        QVERIFY(desktop.canTell());
        QTest::qWait(800);
        QCOMPARE(told, 0);
        QVERIFY(m_shell->scripts().contains(PlasmaShellWait::countScript()));

        // Besides adding a desktop this clears the list of scripts, so the check below covers just
        // the calls made from here on.
        m_shell->reset({{"org.kde.image", "", 2}});
        QTRY_COMPARE_WITH_TIMEOUT(told, 1, 5000);
        // The wait goes on after the first call to give a second, unwanted one time to show up.
        QTest::qWait(800);
        QCOMPARE(told, 1);
        QCOMPARE(toldGone, 0);
        // Only the count was asked: nothing set.
        const QStringList scripts = m_shell->scripts();
        QVERIFY(!scripts.isEmpty());
        QVERIFY(std::all_of(scripts.begin(), scripts.end(), [](const QString& script) {
            return script == PlasmaShellWait::countScript();
        }));

        // Already up: told at once.
        int toldUp = 0;
        desktop.whenItCanTell(context.get(), [&] { ++toldUp; });
        QTRY_COMPARE_WITH_TIMEOUT(toldUp, 1, 5000);
    }

    // A shell that comes only after the wait's bound is not waited for any more.
    void kdeShellPastTheBoundIsNotWaitedFor() {
        QVERIFY(fakeBus().unregisterService("org.kde.plasmashell"));
        m_shell->reset({{"org.kde.image", "", 2}});
        QObject context;
        int told = 0;
        // The last argument is the bound, here 300 milliseconds, kept short so that the test can
        // outlast it.
        PlasmaShellWait::start(
            clientBus(), &context, [&] { ++told; }, 300);
        // The wait lives as a child of the context, so an empty child list means that it has
        // ended. Only then may the name be registered; sooner, the shell would still be in time.
        QTRY_VERIFY_WITH_TIMEOUT(context.children().isEmpty(), 2000);
        QVERIFY(fakeBus().registerService("org.kde.plasmashell"));
        QTest::qWait(800);
        QCOMPARE(told, 0);
        // Not even a count script may arrive: the wait has stopped watching altogether, not just
        // dropped its callback.
        QCOMPARE(m_shell->scripts(), QStringList());
    }
};

// The tests ask QGuiApplication for its screens, so a GUI application is needed rather than a core
// one. The .moc include below is required because the Q_OBJECT classes are defined in this source
// file.
QTEST_MAIN(TestLiveDesktopBus)
#include "tst_livedesktop_bus.moc"
