// The GSettings desktops against the real gsettings tool and schemas, kept in a keyfile under a
// temporary home.
#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/linux/GnomeDesktop.h"
#include "support/Files.h"
#include "support/Gsettings.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace velmora;
using Flavour = GnomeDesktop::Flavour;

// QTest carries table columns in a QVariant, which needs the enum registered as a metatype. The
// macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(GnomeDesktop::Flavour)

namespace {
// gsettings prints a value as GVariant text, with quotes and escapes. textOfVariant takes those
// off, so the tests compare plain strings.
QString get(const QString& schema, const QString& key) {
    return GnomeDesktop::textOfVariant(gsettings({"get", schema, key}));
}
// The inverse of get: gsettings parses its argument as GVariant text, so the plain string is
// quoted first. Without this, a name holding a quote or backslash would be refused or changed on
// the way in.
void set(const QString& schema, const QString& key, const QString& text) {
    gsettings({"set", schema, key, GnomeDesktop::variantText(text)});
}
} // namespace

// Each data row gets its own settings home through init and cleanup, so a key written by one row
// cannot make a later one pass. The expected key values are built here by hand, apart from the
// class under test.
class TestLiveDesktopGnome : public QObject {
    Q_OBJECT

    std::unique_ptr<KeyfileSettingsHome> m_home;

    // What the picture key holds for a file in the temporary Pictures folder.
    QString stored(Flavour flavour, const QString& encodedName) const {
        // MATE keeps a plain path, so the encoded name is decoded again: "my%20wall%231" becomes
        // "my wall#1".
        if (flavour == Flavour::Mate)
            return m_home->path() + "/Pictures/" + QUrl::fromPercentEncoding(encodedName.toUtf8());
        // The other flavours keep a file URI. Only the home path is encoded here, with its slashes
        // left alone. The name arrives already encoded, and a second pass would turn "%20" into
        // "%2520".
        return "file://" + QString::fromUtf8(QUrl::toPercentEncoding(m_home->path(), "/")) +
               "/Pictures/" + encodedName;
    }

    // Rows shared by the tests whose outcome is the same for each of these flavours. Tests that
    // need an expected value per flavour build their own tables.
    void addFlavours() {
        QTest::addColumn<Flavour>("flavour");
        QTest::newRow("GNOME") << Flavour::Gnome;
        QTest::newRow("Budgie") << Flavour::Budgie;
        QTest::newRow("Cinnamon") << Flavour::Cinnamon;
        QTest::newRow("MATE") << Flavour::Mate;
    }

private slots:
    void init() { m_home = std::make_unique<KeyfileSettingsHome>(); }
    void cleanup() { m_home.reset(); }

    // The tile and style columns go into apply, option is what must then stand in picture-options,
    // and readTile and readStyle are what read gives back. In and out can differ, because a single
    // option word holds less than the pair of values.
    void applyThenReadBack_data() {
        QTest::addColumn<Flavour>("flavour");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("readTile");
        QTest::addColumn<QString>("readStyle");
        const struct {
            Flavour flavour;
            const char* label;
        } flavours[] = {{Flavour::Gnome, "GNOME"},
                        {Flavour::Pantheon, "Pantheon"},
                        {Flavour::Cinnamon, "Cinnamon"},
                        {Flavour::Mate, "MATE"}};
        // Four flavours times the four cases below give 16 rows. The flavour's label goes into the
        // row name, so a failure tells which desktop it was.
        for (const auto& f : flavours) {
            // Tile "1" wins over style "2": the option becomes "wallpaper". That word has no room
            // for the style, so it reads back as "0".
            QTest::addRow("%s tiled", f.label) << f.flavour << "MottoWallpaper.bmp"
                                               << "MottoWallpaper.bmp"
                                               << "1"
                                               << "2"
                                               << "wallpaper"
                                               << "1"
                                               << "0";
            // The name holds characters with a meaning in a URI. Left bare, '#' would start a
            // fragment and '%' an escape, so they must be stored as %23 and %25. The Chinese
            // characters become their UTF-8 bytes.
            QTest::addRow("%s centred", f.label) << f.flavour << "my wall#1 50%壁纸.jpg"
                                                 << "my%20wall%231%2050%25%E5%A3%81%E7%BA%B8.jpg"
                                                 << "0"
                                                 << "0"
                                                 << "centered"
                                                 << "0"
                                                 << "0";
            // An apostrophe, a backslash and double quotes test the GVariant quoting as well as
            // the URI encoding. The apostrophe stays bare even in the encoded name, so it reaches
            // the quoting step for each flavour.
            QTest::addRow("%s stretched", f.label) << f.flavour << "it's \\ \"q\".png"
                                                   << "it's%20%5C%20%22q%22.png"
                                                   << "0"
                                                   << "2"
                                                   << "stretched"
                                                   << "0"
                                                   << "2";
            // Empty tile and style values count as stretched, and come back filled in as "0" and
            // "2".
            QTest::addRow("%s style absent", f.label) << f.flavour << "plain.bmp"
                                                      << "plain.bmp"
                                                      << ""
                                                      << ""
                                                      << "stretched"
                                                      << "0"
                                                      << "2";
        }
    }
    void applyThenReadBack() {
        QFETCH(Flavour, flavour);
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QString, option);
        QFETCH(QString, readTile);
        QFETCH(QString, readStyle);
        const QString path = m_home->path() + "/Pictures/" + name;
        QVERIFY(writeFile(path, "picture"));
        GnomeDesktop desktop(flavour);
        desktop.apply({path, tile, style});
        // The key is read through the tool rather than through desktop.read(), so a mistake made
        // alike in writing and reading cannot cancel itself out.
        QCOMPARE(get(desktop.schema(), desktop.pictureKey()), stored(flavour, encoded));
        QCOMPARE(get(desktop.schema(), "picture-options"), option);
        // Only the key the desktop shows now (the light scheme's) is written.
        if (desktop.schema() == "org.gnome.desktop.background")
            QVERIFY(get(desktop.schema(), "picture-uri-dark") != stored(flavour, encoded));
        // The result is optional, so it is checked before it is dereferenced below.
        const auto read = desktop.read();
        QVERIFY(read);
        QCOMPARE(*read, (LiveWallpaper{path, readTile, readStyle}));
    }

    // These rows set the keys as a settings program would, without apply, so they include options
    // that applyThenReadBack never produces.
    void readsPictureSetOutside_data() {
        QTest::addColumn<Flavour>("flavour");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        // "zoom" reads as style "10". The path comes back decoded: %20 is a space and %E4%B8%AD
        // the three UTF-8 bytes of one Chinese character.
        QTest::newRow("GNOME zoom") << Flavour::Gnome << "zoom"
                                    << "file:///usr/share/a%20b/%E4%B8%AD.jpg"
                                    << "/usr/share/a b/中.jpg"
                                    << "0"
                                    << "10";
        QTest::newRow("GNOME wallpaper") << Flavour::Gnome << "wallpaper"
                                         << "file:///x/t.png"
                                         << "/x/t.png"
                                         << "1"
                                         << "0";
        // With "none" the picture key still names a file, but nothing of it is shown, so the path
        // must read as empty.
        QTest::newRow("GNOME none shows no picture") << Flavour::Gnome << "none"
                                                     << "file:///x/t.png"
                                                     << ""
                                                     << "0"
                                                     << "2";
        QTest::newRow("Unity centered") << Flavour::Unity << "centered"
                                        << "file:///x/c.jpg"
                                        << "/x/c.jpg"
                                        << "0"
                                        << "0";
        // "spanned" set by someone else reads as style "22" and keeps its own path.
        QTest::newRow("Cinnamon spanned") << Flavour::Cinnamon << "spanned"
                                          << "file:///x/s.jpg"
                                          << "/x/s.jpg"
                                          << "0"
                                          << "22";
        QTest::newRow("Cinnamon centered, hash in name") << Flavour::Cinnamon << "centered"
                                                         << "file:///x/%23.jpg"
                                                         << "/x/#.jpg"
                                                         << "0"
                                                         << "0";
        // MATE's value is no URI, so "%20" here is part of the file name and must not turn into a
        // space.
        QTest::newRow("MATE scaled, plain path") << Flavour::Mate << "scaled"
                                                 << "/x/m a%20.jpg"
                                                 << "/x/m a%20.jpg"
                                                 << "0"
                                                 << "6";
        QTest::newRow("MATE wallpaper") << Flavour::Mate << "wallpaper"
                                        << "/x/m.jpg"
                                        << "/x/m.jpg"
                                        << "1"
                                        << "0";
    }
    void readsPictureSetOutside() {
        QFETCH(Flavour, flavour);
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, path);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        GnomeDesktop desktop(flavour);
        set(desktop.schema(), desktop.pictureKey(), value);
        set(desktop.schema(), "picture-options", option);
        // Comparing the optional itself also fails the row when read returns nothing at all.
        QCOMPARE(desktop.read(), (LiveWallpaper{path, tile, style}));
    }

    // Both pictures are set with different names, so the path read back shows which of the two
    // keys was used.
    void darkSchemeReadsDarkPicture() {
        GnomeDesktop desktop(Flavour::Gnome);
        const QString schema = desktop.schema();
        set(schema, "picture-uri", "file:///x/light.jpg");
        set(schema, "picture-uri-dark", "file:///x/dark.jpg");
        set(schema, "picture-options", "centered");
        // The fresh home still has the default colour scheme, under which the light picture
        // counts.
        QCOMPARE(desktop.read()->path, QStringLiteral("/x/light.jpg"));
        gsettings({"set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"});
        // The same object answers differently after the switch, so the scheme has to be looked up
        // when reading and cannot be settled once in the constructor.
        QCOMPARE(desktop.read()->path, QStringLiteral("/x/dark.jpg"));
    }

    // The desktop compares names only; a rewritten file must still be shown anew.
    void rewritingSameFileChangesWhatDesktopIsTold_data() { addFlavours(); }
    void rewritingSameFileChangesWhatDesktopIsTold() {
        QFETCH(Flavour, flavour);
        GnomeDesktop desktop(flavour);
        const QString path = m_home->documents() + "/MottoWallpaper.bmp";
        // Gives the stored value as a local path for each flavour, so the checks below need no
        // cases: MATE's value is one already, the others are unwrapped from their URI.
        const auto toldPath = [&] {
            const QString value = get(desktop.schema(), desktop.pictureKey());
            return flavour == Flavour::Mate ? value : QUrl(value).toLocalFile();
        };
        QVERIFY(writeFile(path, "first"));
        desktop.apply({path, "0", "2"});
        // The first apply hands over the file's own path.
        QCOMPARE(toldPath(), path);

        QVERIFY(QFile::remove(path));
        QVERIFY(writeFile(path, "second"));
        desktop.apply({path, "0", "2"});
        const QString second = toldPath();
        // The path applied is the same, yet the desktop gets another one. Only the folder differs,
        // since the file name is checked to be unchanged.
        QVERIFY(second != path);
        QVERIFY(second.endsWith("/MottoWallpaper.bmp"));
        // The other path must lead to the new content, or the desktop would load the old picture
        // again.
        QCOMPARE(readAll(second), QByteArray("second"));
        QCOMPARE(desktop.read()->path, path);

        QVERIFY(QFile::remove(path));
        QVERIFY(writeFile(path, "third"));
        desktop.apply({path, "0", "2"});
        // A third write goes back to the file's own path. That differs from the value before it,
        // so the desktop notices again, and the names can alternate without piling up.
        QCOMPARE(toldPath(), path);
        QCOMPARE(desktop.read()->path, path);
    }

    // Two monitors: the desktop spans our picture ('spanned'), the store keeps the user's
    // layout, and restore brings back the option and picture the desktop had.
    void twoMonitorsSpanOurPicture_data() { addFlavours(); }
    void twoMonitorsSpanOurPicture() {
        QFETCH(Flavour, flavour);
        GnomeDesktop desktop(flavour);
        // The overrides are declared after desktop, so they are undone before it is destroyed and
        // no global is left pointing to a dead object.
        const ScopedOverride storeFile(Registry::setStoreFile, m_home->storeFile());
        const ScopedOverride live(setLiveDesktop, static_cast<LiveDesktop*>(&desktop));
        // A landscape monitor with a portrait one to its right: 1920 + 1080 gives the 3000 width
        // of the whole area, and the taller one gives its height of 1920.
        const QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)};
        FakeScreen screen(QRect(0, 0, 3000, 1920), monitors[0]);
        screen.set(QRect(0, 0, 3000, 1920), monitors[0], monitors);
        const ScopedOverride screenOverride(setScreenService, static_cast<ScreenService*>(&screen));
        const QString user = m_home->path() + "/Pictures/sea.jpg";
        QVERIFY(writeFile(user, "sea"));
        // Style "10" puts the desktop on "zoom", which differs from the "spanned" our own picture
        // brings, so the later checks can tell them apart.
        desktop.apply({user, "0", "10"});
        const QString option = get(desktop.schema(), "picture-options");
        const QString picture = get(desktop.schema(), desktop.pictureKey());
        QCOMPARE(option, QStringLiteral("zoom"));
        const auto store = [](const QString& name) {
            Registry reg;
            return reg.OpenKey(kDesktopKey, false) ? reg.ReadString(name) : QString();
        };
        // Only the path changes. The layout values in the store stay as they were, which is what
        // the style check further down depends on.
        const auto writeWallpaper = [](const QString& path) {
            Registry reg;
            QVERIFY(reg.OpenKey(kDesktopKey, true));
            reg.WriteString("Wallpaper", path);
        };
        {
            Registry reg; // start-up reads what the desktop shows
            // This has to come before our picture is put up, while the desktop still shows the
            // user's picture and layout.
            QVERIFY(openDesktopKey(reg));
        }
        const QString motto = m_home->documents() + "/MottoWallpaper.bmp";
        QVERIFY(writeFile(motto, "motto"));
        writeWallpaper(motto);
        reloadDesktopWallpaper(Reload::Always);
        QCOMPARE(get(desktop.schema(), "picture-options"), QStringLiteral("spanned"));
        {
            Registry reg; // a refresh while our picture shows
            // The desktop now says "spanned". Taking that over here would replace the user's "10"
            // with "22".
            QVERIFY(openDesktopKey(reg));
        }
        QCOMPARE(store("WallpaperStyle"), QStringLiteral("10"));
        writeWallpaper(user);
        reloadDesktopWallpaper(Reload::Always);
        // Both keys must match what was noted at the start, not merely show a picture of the same
        // name.
        QCOMPARE(get(desktop.schema(), "picture-options"), option);
        QCOMPARE(get(desktop.schema(), desktop.pictureKey()), picture);
    }

    void emptyPathShowsNoPicture_data() { addFlavours(); }
    void emptyPathShowsNoPicture() {
        QFETCH(Flavour, flavour);
        // An old picture is set first, so the empty key checked below proves that apply cleared
        // it.
        GnomeDesktop desktop(flavour);
        set(desktop.schema(), desktop.pictureKey(),
            flavour == Flavour::Mate ? "/x/old.jpg" : "file:///x/old.jpg");
        desktop.apply({"", "0", "0"});
        QCOMPARE(get(desktop.schema(), desktop.pictureKey()), QString());
        // An empty path is still an answer: read returns a value with no picture and the layout,
        // not an empty optional.
        QCOMPARE(desktop.read(), (LiveWallpaper{"", "0", "0"}));
    }

    void missingOrFailingToolNamesDesktop() {
        // An empty folder becomes the whole PATH, so the tool cannot be found even on a machine
        // that has it.
        const QString bin = m_home->path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8());
        // The constructor stands outside the try block: creating a desktop must work without the
        // tool, and only using it may throw.
        GnomeDesktop cinnamon(Flavour::Cinnamon);
        try {
            cinnamon.apply({"/x/a.jpg", "0", "2"});
            QFAIL("no error without gsettings");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("Cinnamon: could not set the wallpaper: "
                                                 "gsettings: the program was not found"));
        }
        QVERIFY(writeFile(bin + "/gsettings", "#!/bin/sh\necho 'No such schema' >&2\nexit 1\n"));
        // A freshly written file is not executable, and without that bit it could not be started
        // as a program.
        QVERIFY(QFile::setPermissions(bin + "/gsettings",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        GnomeDesktop mate(Flavour::Mate);
        try {
            mate.read();
            QFAIL("no error from a failing gsettings");
        } catch (const PlatformError& e) {
            // The tool's error output becomes the end of the message, without its line break. The
            // start names the desktop and says that reading failed, not setting.
            QCOMPARE(e.message(), QStringLiteral("MATE: could not read the wallpaper: "
                                                 "gsettings: No such schema"));
        }
        // The tests that follow need the real gsettings again.
        qputenv("PATH", savedPath);
    }
};

// The guiless main builds a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestLiveDesktopGnome)
#include "tst_livedesktop_gnome.moc"
