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

// Checks how a session's desktop backend is chosen and how wallpaper layouts are translated for
// GNOME, XFCE, KDE and sway. The choice is tested from XDG_CURRENT_DESKTOP and from the names of
// running programs, with hand-built environments for the table cases and one real child process
// for the process scan. The layout tests turn a tile and style pair into a DesktopLayout, then
// into each desktop's own value, and read that value back through liveWallpaper(). A slot whose
// name ends in _data supplies the rows for the slot of the same name without the suffix, which Qt
// Test runs once per row. Columns are fetched by name, so a renamed column has to change in both
// slots.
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
        // The first entry here isn't a bare desktop name, yet the row must still end at the GNOME
        // backend.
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
        // The backend isn't tied to the desktop called sway: another compositor's name leads to
        // the same one, and name() then still says sway.
        QTest::newRow("other wlroots") << "Hyprland"
                                       << "sway";
        // Order matters in a colon-separated list. Both entries name a known desktop, and the
        // earlier one has to win, so GNOME is not the answer here.
        QTest::newRow("budgie") << "Budgie:GNOME"
                                << "Budgie";
        QTest::newRow("pantheon") << "Pantheon"
                                  << "Pantheon";
        QTest::newRow("unity") << "Unity"
                               << "Unity";
        QTest::newRow("unity first") << "Unity:Unity7:ubuntu"
                                     << "Unity";
        // An unknown entry is passed over instead of ending the search: foo matches nothing, then
        // XFCE does.
        QTest::newRow("unknown first entry") << "foo:XFCE"
                                             << "XFCE";
    }
    void chooserFromCurrentDesktop() {
        QFETCH(QString, current);
        QFETCH(QString, backend);
        // Starts out empty, not as a copy of the system environment, so the desktop that the tests
        // run under can't influence the result.
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), current);
        const auto desktop = chooseSessionDesktop(env);
        // QVERIFY leaves the function on failure, which keeps the next line from going through a
        // null result.
        QVERIFY(desktop);
        QCOMPARE(desktop->name(), backend);
    }

    void unknownDesktopNames_data() {
        QTest::addColumn<QString>("current");
        QTest::newRow("empty") << "";
        QTest::newRow("i3") << "i3";
        QTest::newRow("openbox") << "openbox";
        // Splitting this gives nothing but empty entries, which must not match a desktop.
        QTest::newRow("only colons") << "::";
    }
    void unknownDesktopNames() {
        QFETCH(QString, current);
        QCOMPARE(sessionDesktopFromName(current), SessionDesktop::Unknown);
        // Unknown yields no backend at all, so callers have to test the result before using it.
        QVERIFY(!makeSessionDesktop(SessionDesktop::Unknown));
    }

    void chooserFromRunningPrograms_data() {
        QTest::addColumn<QString>("swaysock");
        QTest::addColumn<QStringList>("programs");
        // The enum travels as an int, so the column needs no metatype of its own; the test casts
        // its result the same way before comparing.
        QTest::addColumn<int>("desktop");
        QTest::newRow("nothing") << "" << QStringList{"bash", "Xorg"}
                                 << int(SessionDesktop::Unknown);
        QTest::newRow("gnome shell")
            << "" << QStringList{"bash", "gnome-shell"} << int(SessionDesktop::Gnome);
        QTest::newRow("plasma") << "" << QStringList{"kwin_x11", "plasmashell"}
                                << int(SessionDesktop::Kde);
        QTest::newRow("xfdesktop") << "" << QStringList{"xfdesktop"} << int(SessionDesktop::Xfce);
        QTest::newRow("mate") << "" << QStringList{"mate-panel"} << int(SessionDesktop::Mate);
        // gnome-shell comes first in the list and still loses, so the ranking belongs to the
        // chooser and not to the order in which programs are found.
        QTest::newRow("cinnamon beats gnome helpers")
            << "" << QStringList{"gnome-shell", "cinnamon"} << int(SessionDesktop::Cinnamon);
        QTest::newRow("sway socket of this session")
            << "/run/user/1/sway-ipc.1.9.sock" << QStringList{} << int(SessionDesktop::Sway);
        // The test sets XDG_RUNTIME_DIR to /run/user/1. A socket below /run/user/2 lies outside
        // that folder and must not count, while the row above has its socket inside and gives
        // Sway.
        QTest::newRow("sway socket of another session")
            << "/run/user/2/sway-ipc.2.9.sock" << QStringList{} << int(SessionDesktop::Unknown);
    }
    void chooserFromRunningPrograms() {
        QFETCH(QString, swaysock);
        QFETCH(QStringList, programs);
        QFETCH(int, desktop);
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1"));
        // An empty cell means the variable is left unset, which is not the same as setting it to
        // an empty string.
        if (!swaysock.isEmpty())
            env.insert(QStringLiteral("SWAYSOCK"), swaysock);
        QCOMPARE(int(sessionDesktopFromPrograms(env, programs)), desktop);
    }

    void runningProgramsOfThisSessionOnly() {
        TempHome home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child differs from the test process in its runtime folder, and that folder is what
        // runningPrograms() has to tell sessions apart by.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + "/other-runtime");
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        // A failing check returns early, so the child is stopped by a guard and not by code at the
        // end. The guard is declared after the child and therefore runs before the QProcess is
        // destroyed.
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
        // With no runtime folder to compare against, nothing may match; programs must not be taken
        // for this session's just because the folder is unknown.
        QVERIFY(runningPrograms(QString()).isEmpty());
    }

    // A test home leaves no XDG_CURRENT_DESKTOP and a runtime folder of its own: whatever desktop
    // the tests run in is never driven.
    void testHomeChoosesNoSessionDesktop() {
        // Has to be created before the next line, because systemEnvironment() copies the variables
        // as they are at the time of the call.
        TempHome home;
        QVERIFY(!chooseSessionDesktop(QProcessEnvironment::systemEnvironment()));
    }

    // Control Panel values → each desktop's own value, and each desktop's value read back.
    // WallpaperStyle 10 fill, 6 fit, 22 span; a desktop without span shows it as fill.
    void layoutTable_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("gnome");
        QTest::addColumn<int>("xfce");
        QTest::addColumn<int>("kde");
        QTest::addColumn<QString>("sway");
        QTest::addColumn<bool>("both"); // the desktop values read back as these values
        QTest::newRow("tiled") << "1"
                               << "0"
                               << "wallpaper" << 2 << 3 << "tile" << true;
        QTest::newRow("centred") << "0"
                                 << "0"
                                 << "centered" << 1 << 6 << "center" << true;
        QTest::newRow("stretched") << "0"
                                   << "2"
                                   << "stretched" << 3 << 0 << "stretch" << true;
        QTest::newRow("fill") << "0"
                              << "10"
                              << "zoom" << 5 << 2 << "fill" << true;
        QTest::newRow("fit") << "0"
                             << "6"
                             << "scaled" << 4 << 1 << "fit" << true;
        // Tile 1 decides alone and the style is ignored. The desktop values are those of the plain
        // tiled row, which reads back as style 0, so the 10 can't return and the last column is
        // false.
        QTest::newRow("tiled wins over style 10") << "1"
                                                  << "10"
                                                  << "wallpaper" << 2 << 3 << "tile" << false;
        // Missing values fall back to stretched, and reading that gives tile 0 and style 2, not
        // the empty strings that went in.
        QTest::newRow("style absent") << ""
                                      << ""
                                      << "stretched" << 3 << 0 << "stretch" << false;
        QTest::newRow("other number") << "0"
                                      << "3"
                                      << "stretched" << 3 << 0 << "stretch" << false;
        // Tile is compared as text, not as a number: 01 is not 1, so style 0 decides and the
        // picture is centred.
        QTest::newRow("tile not exactly 1") << "01"
                                            << "0"
                                            << "centered" << 1 << 6 << "center" << false;
    }
    void layoutTable() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QString, gnome);
        QFETCH(int, xfce);
        QFETCH(int, kde);
        QFETCH(QString, sway);
        QFETCH(bool, both);
        const DesktopLayout layout = layoutOf({QStringLiteral("/p.bmp"), tile, style});
        QCOMPARE(GnomeDesktop::pictureOption(layout), gnome);
        QCOMPARE(XfceDesktop::imageStyle(layout), xfce);
        QCOMPARE(KdeDesktop::fillMode(layout), kde);
        QCOMPARE(SwayDesktop::mode(layout), sway);
        if (!both)
            return;
        // The path is empty because the calls below pass an empty first argument to
        // liveWallpaper(); only tile and style come from the layout. For the fill row, zoom, 5, 2
        // and fill must each give back tile 0 and style 10.
        const LiveWallpaper want{QString(), tile, style};
        QCOMPARE(liveWallpaper({}, GnomeDesktop::layoutOfOption(gnome)), want);
        QCOMPARE(liveWallpaper({}, XfceDesktop::layoutOfStyle(xfce)), want);
        QCOMPARE(liveWallpaper({}, KdeDesktop::layoutOfFillMode(kde)), want);
        QCOMPARE(liveWallpaper({}, SwayDesktop::layoutOfMode(sway)), want);
    }

    // Span: GNOME and XFCE have it; KDE and swaybg show it as fill.
    void spanTable() {
        const LiveWallpaper span{QString(), "0", "22"};
        QCOMPARE(GnomeDesktop::pictureOption(layoutOf(span)), QStringLiteral("spanned"));
        QCOMPARE(XfceDesktop::imageStyle(layoutOf(span)), 6);
        // This is the same number as for fill, so reading it would give style 10 and not 22. That
        // is why KDE has no read-back check below.
        QCOMPARE(KdeDesktop::fillMode(layoutOf(span)), 2);
        // sway has no span of its own: our name for one part per output, read back as span.
        QCOMPARE(SwayDesktop::mode(layoutOf(span)), QStringLiteral("span"));
        QCOMPARE(liveWallpaper({}, SwayDesktop::layoutOfMode("span")), span);
        QCOMPARE(liveWallpaper({}, GnomeDesktop::layoutOfOption("spanned")), span);
        QCOMPARE(liveWallpaper({}, XfceDesktop::layoutOfStyle(6)), span);
    }

    // Values only one desktop knows, and the defaults a desktop uses when nothing is stored.
    void layoutInOthers_data() {
        QTest::addColumn<QString>("desktop");
        // Text for every desktop so that one column serves all; the test converts it to a number
        // for KDE and XFCE.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        // KDE's 4 and 5 both read as plain tiling, and tiling is written as 3 in layoutTable.
        // Reading one of them and writing it back therefore loses the direction.
        QTest::newRow("KDE tile vertically") << "kde"
                                             << "4"
                                             << "1"
                                             << "0";
        QTest::newRow("KDE tile horizontally") << "kde"
                                               << "5"
                                               << "1"
                                               << "0";
        QTest::newRow("KDE unknown reads as its default, fill") << "kde"
                                                                << "-1"
                                                                << "0"
                                                                << "10";
        QTest::newRow("XFCE absent reads as its default, zoomed") << "xfce"
                                                                  << "-1"
                                                                  << "0"
                                                                  << "10";
        // The fallback differs by desktop: an unrecognised value reads as stretched, style 2, for
        // sway and GNOME, but as fill, style 10, for KDE and XFCE.
        QTest::newRow("sway empty") << "sway"
                                    << ""
                                    << "0"
                                    << "2";
        QTest::newRow("GNOME unknown") << "gnome"
                                       << "bogus"
                                       << "0"
                                       << "2";
    }
    void layoutInOthers() {
        QFETCH(QString, desktop);
        QFETCH(QString, value);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        // Names other than kde, xfce and sway go to the GNOME reader, so rows for a further
        // desktop need a branch of their own.
        DesktopLayout layout{};
        if (desktop == "kde")
            layout = KdeDesktop::layoutOfFillMode(value.toInt());
        else if (desktop == "xfce")
            layout = XfceDesktop::layoutOfStyle(value.toInt());
        else if (desktop == "sway")
            layout = SwayDesktop::layoutOfMode(value);
        else
            layout = GnomeDesktop::layoutOfOption(value);
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators of macro arguments.
        QCOMPARE(liveWallpaper({}, layout), (LiveWallpaper{QString(), tile, style}));
    }

    void gvariantStrings_data() {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("text");
        // The line break after the closing quote is part of the printed output, not of the string,
        // and has to be dropped.
        QTest::newRow("plain") << "'file:///a.png'\n"
                               << "file:///a.png";
        QTest::newRow("empty") << "''"
                               << "";
        // Text with an apostrophe may come in double quotes, so the reader has to accept either
        // kind of quote.
        QTest::newRow("double quoted with apostrophe") << "\"it's\""
                                                       << "it's";
        // With the C++ escaping removed, the input holds a doubled backslash, an escaped
        // apostrophe and a backslash followed by n. They become one backslash, an apostrophe and a
        // real line break.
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
        // Checks the writer through the reader: whatever quoting variantText() picks, the text
        // must survive the round trip, including the empty, escaped and non-ASCII rows.
        QCOMPARE(GnomeDesktop::textOfVariant(GnomeDesktop::variantText(text)), text);
    }
};

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestLiveDesktop)
#include "tst_livedesktop.moc"
