// Choosing the session's desktop backend, and each desktop's layout values both ways.
#include "desktop/linux/DesktopChooser.h"
#include "desktop/linux/GnomeDesktop.h"
#include "desktop/linux/KdeDesktop.h"
#include "desktop/linux/SwayDesktop.h"
#include "desktop/linux/XfceDesktop.h"

#include "support/TempHome.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

using namespace velmora;

class TestLiveDesktop : public QObject {
    Q_OBJECT
private slots:
    void chooserFromCurrentDesktop_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("backend");
        QTest::newRow("ubuntu") << "ubuntu:GNOME"
                                << "GNOME";
        QTest::newRow("plain gnome, lower case") << "gnome"
                                                 << "GNOME";
        QTest::newRow("flashback") << "GNOME-Flashback:GNOME"
                                   << "GNOME";
        QTest::newRow("cinnamon") << "X-Cinnamon"
                                  << "Cinnamon";
        QTest::newRow("mate") << "MATE"
                              << "MATE";
        QTest::newRow("xfce") << "XFCE"
                              << "XFCE";
        QTest::newRow("kde") << "KDE"
                             << "KDE Plasma";
        QTest::newRow("sway") << "sway"
                              << "sway";
        QTest::newRow("other wlroots") << "Hyprland"
                                       << "sway";
        QTest::newRow("budgie") << "Budgie:GNOME"
                                << "Budgie";
        QTest::newRow("pantheon") << "Pantheon"
                                  << "Pantheon";
        QTest::newRow("unity") << "Unity"
                               << "Unity";
        QTest::newRow("unity first") << "Unity:Unity7:ubuntu"
                                     << "Unity";
        QTest::newRow("unknown first entry") << "foo:XFCE"
                                             << "XFCE";
    }
    void chooserFromCurrentDesktop() {
        QFETCH(QString, current);
        QFETCH(QString, backend);
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), current);
        const auto desktop = chooseSessionDesktop(env);
        QVERIFY(desktop);
        QCOMPARE(desktop->name(), backend);
    }

    void unknownDesktopNames_data() {
        QTest::addColumn<QString>("current");
        QTest::newRow("empty") << "";
        QTest::newRow("i3") << "i3";
        QTest::newRow("openbox") << "openbox";
        QTest::newRow("only colons") << "::";
    }
    void unknownDesktopNames() {
        QFETCH(QString, current);
        QCOMPARE(sessionDesktopFromName(current), SessionDesktop::Unknown);
        QVERIFY(!makeSessionDesktop(SessionDesktop::Unknown));
    }

    void chooserFromRunningPrograms_data() {
        QTest::addColumn<QString>("swaysock");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<int>("desktop");
        QTest::newRow("nothing") << "" << QStringList{"bash", "Xorg"}
                                 << int(SessionDesktop::Unknown);
        QTest::newRow("gnome shell")
            << "" << QStringList{"bash", "gnome-shell"} << int(SessionDesktop::Gnome);
        QTest::newRow("plasma") << "" << QStringList{"kwin_x11", "plasmashell"}
                                << int(SessionDesktop::Kde);
        QTest::newRow("xfdesktop") << "" << QStringList{"xfdesktop"} << int(SessionDesktop::Xfce);
        QTest::newRow("mate") << "" << QStringList{"mate-panel"} << int(SessionDesktop::Mate);
        QTest::newRow("cinnamon beats gnome helpers")
            << "" << QStringList{"gnome-shell", "cinnamon"} << int(SessionDesktop::Cinnamon);
        QTest::newRow("sway socket of this session")
            << "/run/user/1/sway-ipc.1.9.sock" << QStringList{} << int(SessionDesktop::Sway);
        QTest::newRow("sway socket of another session")
            << "/run/user/2/sway-ipc.2.9.sock" << QStringList{} << int(SessionDesktop::Unknown);
    }
    void chooserFromRunningPrograms() {
        QFETCH(QString, swaysock);
        QFETCH(QStringList, programs);
        QFETCH(int, desktop);
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1"));
        if (!swaysock.isEmpty())
            env.insert(QStringLiteral("SWAYSOCK"), swaysock);
        QCOMPARE(int(sessionDesktopFromPrograms(env, programs)), desktop);
    }

    void runningProgramsOfThisSessionOnly() {
        TempHome home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + "/other-runtime");
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        const auto stopChild = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished();
        });
        QVERIFY(child.waitForStarted());
        // The start pipe closes before the kernel has set up the new program's name and
        // environment, so a busy machine can show the old ones for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(runningPrograms(home.path() + "/other-runtime").contains("sleep"),
                                 10000);
        QVERIFY(!runningPrograms(home.path() + "/runtime").contains("sleep"));
        QVERIFY(runningPrograms(QString()).isEmpty());
    }

    // A test home leaves no XDG_CURRENT_DESKTOP and a runtime folder of its own: whatever desktop
    // the tests run in is never driven.
    void testHomeChoosesNoSessionDesktop() {
        TempHome home;
        QVERIFY(!chooseSessionDesktop(QProcessEnvironment::systemEnvironment()));
    }

    // Control Panel values → each desktop's own value.
    void layoutOut_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("gnome");
        QTest::addColumn<int>("xfce");
        QTest::addColumn<int>("kde");
        QTest::addColumn<QString>("sway");
        QTest::newRow("tiled") << "1"
                               << "0"
                               << "wallpaper" << 2 << 3 << "tile";
        QTest::newRow("tiled wins over style 2") << "1"
                                                 << "2"
                                                 << "wallpaper" << 2 << 3 << "tile";
        QTest::newRow("centred") << "0"
                                 << "0"
                                 << "centered" << 1 << 6 << "center";
        QTest::newRow("stretched") << "0"
                                   << "2"
                                   << "stretched" << 3 << 0 << "stretch";
        QTest::newRow("style absent") << ""
                                      << ""
                                      << "stretched" << 3 << 0 << "stretch";
        QTest::newRow("other number") << "0"
                                      << "10"
                                      << "stretched" << 3 << 0 << "stretch";
        QTest::newRow("tile not exactly 1") << "01"
                                            << "0"
                                            << "centered" << 1 << 6 << "center";
    }
    void layoutOut() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QString, gnome);
        QFETCH(int, xfce);
        QFETCH(int, kde);
        QFETCH(QString, sway);
        const WallpaperLayout layout = layoutOf({QStringLiteral("/p.bmp"), tile, style});
        QCOMPARE(GnomeDesktop::pictureOption(layout), gnome);
        QCOMPARE(XfceDesktop::imageStyle(layout), xfce);
        QCOMPARE(KdeDesktop::fillMode(layout), kde);
        QCOMPARE(SwayDesktop::mode(layout), sway);
    }

    void layoutInGnome_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::newRow("wallpaper") << "wallpaper"
                                   << "1"
                                   << "0";
        QTest::newRow("centered") << "centered"
                                  << "0"
                                  << "0";
        QTest::newRow("stretched") << "stretched"
                                   << "0"
                                   << "2";
        QTest::newRow("zoom") << "zoom"
                              << "0"
                              << "2";
        QTest::newRow("scaled") << "scaled"
                                << "0"
                                << "2";
        QTest::newRow("spanned") << "spanned"
                                 << "0"
                                 << "2";
        QTest::newRow("none") << "none"
                              << "0"
                              << "2";
    }
    void layoutInGnome() {
        QFETCH(QString, option);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        const LiveWallpaper read = liveWallpaper({}, GnomeDesktop::layoutOfOption(option));
        QCOMPARE(read.tileWallpaper, tile);
        QCOMPARE(read.wallpaperStyle, style);
    }

    void layoutInNumbered_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("xfceTile");
        QTest::addColumn<QString>("xfceStyle");
        QTest::addColumn<QString>("kdeTile");
        QTest::addColumn<QString>("kdeStyle");
        QTest::newRow("0") << 0 << "0"
                           << "2"
                           << "0"
                           << "2";
        QTest::newRow("1") << 1 << "0"
                           << "0"
                           << "0"
                           << "2";
        QTest::newRow("2") << 2 << "1"
                           << "0"
                           << "0"
                           << "2";
        QTest::newRow("3") << 3 << "0"
                           << "2"
                           << "1"
                           << "0";
        QTest::newRow("4") << 4 << "0"
                           << "2"
                           << "0"
                           << "2";
        QTest::newRow("5") << 5 << "0"
                           << "2"
                           << "0"
                           << "2";
        QTest::newRow("6") << 6 << "0"
                           << "2"
                           << "0"
                           << "0";
        QTest::newRow("-1") << -1 << "0"
                            << "2"
                            << "0"
                            << "2";
    }
    void layoutInNumbered() {
        QFETCH(int, value);
        QFETCH(QString, xfceTile);
        QFETCH(QString, xfceStyle);
        QFETCH(QString, kdeTile);
        QFETCH(QString, kdeStyle);
        const LiveWallpaper xfce = liveWallpaper({}, XfceDesktop::layoutOfStyle(value));
        QCOMPARE(xfce.tileWallpaper, xfceTile);
        QCOMPARE(xfce.wallpaperStyle, xfceStyle);
        const LiveWallpaper kde = liveWallpaper({}, KdeDesktop::layoutOfFillMode(value));
        QCOMPARE(kde.tileWallpaper, kdeTile);
        QCOMPARE(kde.wallpaperStyle, kdeStyle);
    }

    void layoutInSway_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::newRow("tile") << "tile"
                              << "1"
                              << "0";
        QTest::newRow("center") << "center"
                                << "0"
                                << "0";
        QTest::newRow("stretch") << "stretch"
                                 << "0"
                                 << "2";
        QTest::newRow("fill") << "fill"
                              << "0"
                              << "2";
        QTest::newRow("empty") << ""
                               << "0"
                               << "2";
    }
    void layoutInSway() {
        QFETCH(QString, mode);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        const LiveWallpaper read = liveWallpaper({}, SwayDesktop::layoutOfMode(mode));
        QCOMPARE(read.tileWallpaper, tile);
        QCOMPARE(read.wallpaperStyle, style);
    }

    void gvariantStrings_data() {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "'file:///a.png'\n"
                               << "file:///a.png";
        QTest::newRow("empty") << "''"
                               << "";
        QTest::newRow("double quoted with apostrophe") << "\"it's\""
                                                       << "it's";
        QTest::newRow("escapes") << "'a\\\\b\\'c\\n'"
                                 << "a\\b'c\n";
        QTest::newRow("unicode escape") << "'caf\\u00e9'"
                                        << "café";
        QTest::newRow("raw utf-8") << "'/home/u/壁纸.jpg'"
                                   << "/home/u/壁纸.jpg";
    }
    void gvariantStrings() {
        QFETCH(QString, printed);
        QFETCH(QString, text);
        QCOMPARE(GnomeDesktop::textOfVariant(printed), text);
        QCOMPARE(GnomeDesktop::textOfVariant(GnomeDesktop::variantText(text)), text);
    }
};

QTEST_GUILESS_MAIN(TestLiveDesktop)
#include "tst_livedesktop.moc"
