// Start-up, apply and restore against the real gsettings tool and schemas (Debian's own
// overrides included), kept in a keyfile under a temporary home: start-up changes nothing, and
// restore puts back every key byte for byte.
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/linux/GnomeDesktop.h"
#include "publish/ApplyWallpaper.h"
#include "support/Gsettings.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>
#include <optional>

using namespace velmora;

namespace {
const QString kSchema = QStringLiteral("org.gnome.desktop.background");

// Every key of the schemas the backend touches, as gsettings prints them.
QString snapshot() {
    return gsettings({"list-recursively", kSchema}) + u'\n' +
           gsettings({"get", "org.gnome.desktop.interface", "color-scheme"});
}

QString get(const QString& key) {
    return gsettings({"get", kSchema, key});
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// What start-up and "刷新壁纸" run; a picture the canvas cannot load yet ends it with the
// refresh's own error, which is not what this test is about.
void refresh(QImage& canvas, CanvasState& state) {
    try {
        refreshCanvas(canvas, state, QString());
    } catch (const PlatformError& e) {
        QVERIFY2(!e.message().startsWith(QLatin1String("GNOME")), qPrintable(e.message()));
    }
}
} // namespace

class TestGnomeRoundTrip : public QObject {
    Q_OBJECT

    std::unique_ptr<KeyfileSettingsHome> m_home;
    std::unique_ptr<GnomeDesktop> m_gnome;
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<LiveDesktop*>> m_live;

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            QSKIP("gsettings is not installed");
    }
    void init() {
        m_home = std::make_unique<KeyfileSettingsHome>();
        m_store.emplace(Registry::setStoreFile, m_home->storeFile());
        m_gnome = std::make_unique<GnomeDesktop>(GnomeDesktop::Flavour::Gnome);
        m_live.emplace(setLiveDesktop, m_gnome.get());
    }
    void cleanup() {
        m_live.reset();
        m_store.reset();
        m_gnome.reset();
        m_home.reset();
    }

    void startApplyRestore_data() {
        QTest::addColumn<QString>("uri");     // empty: the system's default state
        QTest::addColumn<QString>("options"); // empty: the default
        QTest::addColumn<bool>("dark");
        QTest::newRow("Debian default") << ""
                                        << "" << false;
        QTest::newRow("Debian default, dark scheme") << ""
                                                     << "" << true;
        QTest::newRow("spanned, escaped name") << "file:///srv/My%20Pictures/a(1).jpg"
                                               << "spanned" << false;
        QTest::newRow("URI not in the usual spelling") << "file:///srv/a%2db.jpg"
                                                       << "scaled" << false;
        QTest::newRow("not a file URI") << "resource:///org/x/noise.png"
                                        << "centered" << false;
        QTest::newRow("tiled") << "file:///srv/t.png"
                               << "wallpaper" << false;
        QTest::newRow("none, a picture still named") << "file:///srv/n.jpg"
                                                     << "none" << false;
    }
    void startApplyRestore() {
        QFETCH(QString, uri);
        QFETCH(QString, options);
        QFETCH(bool, dark);
        if (uri.isEmpty() && !get("picture-uri").contains("desktop-base"))
            QSKIP("Debian's desktop-base default is not installed");
        if (!uri.isEmpty())
            gsettings({"set", kSchema, "picture-uri", GnomeDesktop::variantText(uri)});
        if (!options.isEmpty())
            gsettings({"set", kSchema, "picture-options", options});
        if (dark)
            gsettings({"set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"});
        const QString before = snapshot();
        const QString dataHome = m_home->dataHome();

        QImage canvas;
        CanvasState state;
        refresh(canvas, state); // start-up
        refresh(canvas, state); // "刷新壁纸"
        QCOMPARE(snapshot(), before);
        QCOMPARE(filesUnder(dataHome), QStringList());

        QImage composed(canvas.isNull() ? QSize(64, 48) : canvas.size(), QImage::Format_RGB888);
        composed.fill(Qt::darkCyan);
        const QString file = applyWallpaper(composed, m_home->documents() + u'/');
        const QString shownKey = dark ? "picture-uri-dark" : "picture-uri";
        QCOMPARE(get(shownKey), GnomeDesktop::variantText(QUrl::fromLocalFile(file).toString()));
        // "none" would hide the motto; it is shown stretched, as the store reads "none".
        const QString shownOptions =
            options == "none" ? QStringLiteral("'stretched'")
                              : before.section("picture-options ", 1).section('\n', 0, 0);
        QCOMPARE(get("picture-options"), shownOptions);

        refresh(canvas, state);
        restoreOriginalWallpaper();
        refresh(canvas, state);
        QCOMPARE(snapshot(), before);

        // Nothing the desktop names may live in the program's own data folder.
        QDir(dataHome + "/velmora").removeRecursively();
        refresh(canvas, state);
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(TestGnomeRoundTrip)
#include "tst_gnomeroundtrip.moc"
