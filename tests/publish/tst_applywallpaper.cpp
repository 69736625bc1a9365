/*
 * Checks how the program's picture becomes the desktop wallpaper and how the earlier one comes
 * back. The tests seed values under one desktop key, call the apply or restore functions, then
 * compare three results: the bitmap on disk, the stored values and the requests received by a
 * recording desktop. Before each test init() points the store at a file in a temporary home and
 * installs the recorder; cleanup() drops both again. Together the cases fix the order of an apply:
 * save the file, write the store, then ask the desktop to show it.
 */
#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "publish/ApplyWallpaper.h"
#include "publish/BitmapFile.h"
#include "support/Files.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <optional>

using namespace velmora;

namespace {

const QString kKey = QString::fromLatin1(kDesktopKey);

// Gives the stored value with its type, for checks that text alone can't make. If the key can't be
// opened the result is nullopt, so callers that use -> must know the value was written.
std::optional<RegValue> value(const QString& name) {
    Registry reg;
    if (!reg.OpenKey(kKey, false))
        return std::nullopt;
    return reg.ReadValue(name);
}

// Opening with true creates the key in a fresh store, so this also serves as the first write of a
// test. A failing QVERIFY leaves this helper alone, not the test that called it, which then runs
// on without the value.
void setString(const QString& name, const QString& text) {
    Registry reg;
    QVERIFY(reg.OpenKey(kKey, true));
    reg.WriteString(name, text);
}

// A missing key or value comes back as the same "<absent>" marker the data tables use. Tests can
// therefore compare a column directly with the result, and an absent value stays distinct from one
// that is present but empty.
QString stringValue(const QString& name) {
    Registry reg;
    if (!reg.OpenKey(kKey, false) || !reg.ValueExists(name))
        return QStringLiteral("<absent>");
    return reg.ReadString(name);
}

QImage canvas(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

} // namespace

class TestApplyWallpaper : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mottoWallpaperFile();
    void isMottoWallpaper_data();
    void isMottoWallpaper();
    void applyKeepsLayout_data();
    void applyKeepsLayout();
    void applyTwiceOverwrites();
    void applyConvertsCanvasInPlace();
    void failedSaveChangesNothing();
    void freshStoreGetsTheKey();
    void failedReloadIsReported();
    void restoreCopiesOriginal_data();
    void restoreCopiesOriginal();
    void restoreOfNonStringOriginalWritesNothing();
    void restoreInFreshStoreInstallsNoWallpaper();
    void uninstallRestoresOnlyOverOurPicture_data();
    void uninstallRestoresOnlyOverOurPicture();
    void severalMonitorsSpanOurPicture_data();
    void severalMonitorsSpanOurPicture();

private:
    // Members are destroyed in reverse order, so m_live goes before the m_desktop it was given,
    // and m_store before the home that holds its file. Keep this order when adding fields.
    std::unique_ptr<TempHome> m_home;
    RecordingDesktop m_desktop;
    QString m_personal;
    std::optional<ScopedOverride<QString, const QString&>> m_store;
    std::optional<ScopedOverride<LiveDesktop*>> m_live;
};

// The home has to exist first because the store path and m_personal come from it. The recorder is
// one object shared by all the tests, so its earlier requests and any refusal text must be
// cleared, or the size checks on applied would count calls from a previous row.
void TestApplyWallpaper::init() {
    m_home = std::make_unique<TempHome>();
    m_store.emplace(Registry::setStoreFile, m_home->storeFile());
    m_desktop.applied.clear();
    m_desktop.failWith.clear();
    m_live.emplace(setLiveDesktop, &m_desktop);
    // The trailing separator matters: the file name is appended as it stands, so
    // "/home/u/Documents/" gives "/home/u/Documents/MottoWallpaper.bmp".
    m_personal = QDir::toNativeSeparators(m_home->documents() + u'/');
}

// Undoes init() backwards, so the overrides are gone before the temporary home that the store file
// lies in.
void TestApplyWallpaper::cleanup() {
    m_live.reset();
    m_store.reset();
    m_home.reset();
}

void TestApplyWallpaper::mottoWallpaperFile() {
    QCOMPARE(MottoWallpaperFile("/home/u/Documents/"), "/home/u/Documents/MottoWallpaper.bmp");
    QCOMPARE(defaultPersonalFolder(), m_personal);
}

void TestApplyWallpaper::isMottoWallpaper_data() {
    QTest::addColumn<QString>("wallpaper");
    QTest::addColumn<bool>("ours");
    // The rows define the rule: the part after the last slash, backslash or colon must equal the
    // name exactly, letter case included. Both path styles count on either platform.
    // "/x/MyMottoWallpaper.bmp" ends with the right text but has "My" between the separator and
    // the name, so it is refused.
    QTest::newRow("Windows path") << R"(C:\Users\a\Documents\MottoWallpaper.bmp)" << true;
    QTest::newRow("Linux path") << "/home/a/Documents/MottoWallpaper.bmp" << true;
    QTest::newRow("any folder") << "/tmp/elsewhere/MottoWallpaper.bmp" << true;
    QTest::newRow("after drive colon") << "D:MottoWallpaper.bmp" << true;
    QTest::newRow("name alone") << "MottoWallpaper.bmp" << true;
    QTest::newRow("small letters") << "/home/a/mottowallpaper.bmp" << false;
    QTest::newRow("upper-case extension") << R"(C:\x\MottoWallpaper.BMP)" << false;
    QTest::newRow("longer name") << "/x/MyMottoWallpaper.bmp" << false;
    QTest::newRow("other extension after") << "/x/MottoWallpaper.bmp.jpg" << false;
    QTest::newRow("empty") << "" << false;
}

void TestApplyWallpaper::isMottoWallpaper() {
    QFETCH(QString, wallpaper);
    QFETCH(bool, ours);
    QCOMPARE(velmora::isMottoWallpaperFile(wallpaper), ours);
}

void TestApplyWallpaper::applyKeepsLayout_data() {
    QTest::addColumn<QString>("tile"); // "<absent>" leaves the value out
    QTest::addColumn<QString>("style");
    QTest::newRow("tiled") << "1"
                           << "0";
    QTest::newRow("centred") << "0"
                             << "0";
    QTest::newRow("stretched") << "0"
                               << "2";
    QTest::newRow("values absent") << "<absent>"
                                   << "<absent>";
}

void TestApplyWallpaper::applyKeepsLayout() {
    QFETCH(QString, tile);
    QFETCH(QString, style);
    setString("Wallpaper", "/pictures/sea.jpg");
    if (tile != "<absent>")
        setString("TileWallpaper", tile);
    if (style != "<absent>")
        setString("WallpaperStyle", style);
    // Taken after seeding and before the apply, so the later comparison covers rows that wrote the
    // values as well as the row that left them out. Applying must not add layout values that
    // weren't there.
    const auto tileBefore = value("TileWallpaper"), styleBefore = value("WallpaperStyle");

    QImage img = canvas(30, 20, qRgb(10, 200, 30));
    const QString file = applyWallpaper(img, m_personal);

    QCOMPARE(file, m_personal + "MottoWallpaper.bmp");
    QCOMPARE(readAll(file), encodeBitmap(img));
    QCOMPARE(value("Wallpaper")->type, RegType::Sz);
    QCOMPARE(stringValue("Wallpaper"), file);
    QCOMPARE(value("TileWallpaper"), tileBefore);
    QCOMPARE(value("WallpaperStyle"), styleBefore);
    QCOMPARE(m_desktop.applied.size(), 1);
    // The desktop is told the layout found in the store. A value that isn't stored is expected as
    // an empty string, not as the "<absent>" marker.
    const LiveWallpaper want{file, tile == "<absent>" ? QString() : tile,
                             style == "<absent>" ? QString() : style};
    QCOMPARE(m_desktop.applied.front(), want);
}

void TestApplyWallpaper::applyTwiceOverwrites() {
    setString("Wallpaper", "");
    // The second picture makes the shorter file: 8x6 takes 54 + 24 * 6 = 198 bytes, while 9x5
    // takes 54 + 28 * 5 = 194. Bytes left over from the first save would therefore show in the
    // comparison.
    QImage first = canvas(8, 6, qRgb(255, 0, 0)), second = canvas(9, 5, qRgb(0, 0, 255));
    const QString a = applyWallpaper(first, m_personal);
    const QString b = applyWallpaper(second, m_personal);
    QCOMPARE(a, b);
    QCOMPARE(readAll(b), encodeBitmap(second));
    QCOMPARE(stringValue("Wallpaper"), b);
    QCOMPARE(m_desktop.applied.size(), 2);
}

void TestApplyWallpaper::applyConvertsCanvasInPlace() {
    setString("Wallpaper", "");
    QImage img(5, 5, QImage::Format_ARGB32);
    img.fill(qRgb(1, 2, 3));
    const QString file = applyWallpaper(img, m_personal);
    // applyWallpaper takes the caller's image by reference and leaves it in RGB888. The file must
    // equal the one made from a canvas that had that format from the start.
    QCOMPARE(img.format(), QImage::Format_RGB888);
    QCOMPARE(readAll(file), encodeBitmap(canvas(5, 5, qRgb(1, 2, 3))));
}

void TestApplyWallpaper::failedSaveChangesNothing() {
    setString("Wallpaper", "/pictures/sea.jpg");
    QImage img = canvas(4, 4, qRgb(0, 0, 0));
    // The missing folder makes the save fail, which is the first step of an apply. The store and
    // the desktop must not have been touched by then, or the setting would name a file that
    // doesn't exist.
    QVERIFY_THROWS_EXCEPTION(PlatformError,
                             applyWallpaper(img, m_home->path() + "/no such folder/"));
    QCOMPARE(stringValue("Wallpaper"), "/pictures/sea.jpg");
    QVERIFY(m_desktop.applied.isEmpty());
}

void TestApplyWallpaper::freshStoreGetsTheKey() {
    // Guards the precondition: with the key already there, the test would not show that applying
    // creates it.
    QVERIFY(!Registry().KeyExists(kKey));
    QImage img = canvas(4, 4, qRgb(9, 9, 9));
    applyWallpaper(img, m_personal);
    QCOMPARE(readAll(MottoWallpaperFile(m_personal)), encodeBitmap(img));
    QCOMPARE(stringValue("Wallpaper"), MottoWallpaperFile(m_personal));
    QCOMPARE(m_desktop.applied.size(), 1);
}

void TestApplyWallpaper::failedReloadIsReported() {
    setString("Wallpaper", "/pictures/sea.jpg");
    // Makes the recorder refuse the request. By then the file is saved and the store written, and
    // neither is rolled back; the caller learns of the refusal from the exception, which carries
    // the desktop's own text.
    m_desktop.failWith = "test: refused";
    QImage img = canvas(4, 4, qRgb(9, 9, 9));
    try {
        applyWallpaper(img, m_personal);
        QFAIL("a refused reload was not reported");
    } catch (const PlatformError& e) {
        QCOMPARE(e.message(), "test: refused");
    }
    // What was done before the reload stays done.
    QCOMPARE(stringValue("Wallpaper"), MottoWallpaperFile(m_personal));
}

void TestApplyWallpaper::restoreCopiesOriginal_data() {
    QTest::addColumn<QString>("original"); // "<absent>" leaves the value out
    QTest::addColumn<QString>("expected");
    QTest::newRow("a picture") << "/pictures/sea.jpg"
                               << "/pictures/sea.jpg";
    // The recorded path is copied without checking that the file exists, so a picture that has
    // since gone is still put back by name.
    QTest::newRow("a missing file, unchanged") << "/gone/old.bmp"
                                               << "/gone/old.bmp";
    QTest::newRow("empty") << ""
                           << "";
    // With nothing recorded, restoring writes an empty string over our path instead of leaving it.
    // The uninstall variant below differs here.
    QTest::newRow("absent") << "<absent>"
                            << "";
}

void TestApplyWallpaper::restoreCopiesOriginal() {
    QFETCH(QString, original);
    QFETCH(QString, expected);
    setString("Wallpaper", MottoWallpaperFile(m_personal));
    setString("TileWallpaper", "1");
    if (original != "<absent>")
        setString("OriginalWallpaper", original);
    restoreOriginalWallpaper();
    QCOMPARE(value("Wallpaper")->type, RegType::Sz);
    QCOMPARE(stringValue("Wallpaper"), expected);
    // Restoring copies the record and doesn't use it up, so it can be repeated. In the absent row
    // this also shows that no record is created.
    QCOMPARE(stringValue("OriginalWallpaper"), original);
    QCOMPARE(stringValue("TileWallpaper"), "1");
    QCOMPARE(m_desktop.applied.size(), 1); // shown before the refresh reads the desktop
    QCOMPARE(m_desktop.applied.front().path, expected);
}

void TestApplyWallpaper::restoreOfNonStringOriginalWritesNothing() {
    setString("Wallpaper", "/x/MottoWallpaper.bmp");
    {
        Registry reg;
        // false is enough here, since setString() has just created the key.
        QVERIFY(reg.OpenKey(kKey, false));
        reg.WriteInteger("OriginalWallpaper", 7);
    }
    try {
        // The wrong type has to be noticed before anything is written, which is why Wallpaper must
        // still hold the old path after the exception.
        restoreOriginalWallpaper();
        QFAIL("a DWORD OriginalWallpaper was restored");
    } catch (const PlatformError& e) {
        QCOMPARE(e.message(), "Invalid data type for 'OriginalWallpaper'");
    }
    QCOMPARE(stringValue("Wallpaper"), "/x/MottoWallpaper.bmp");
}

void TestApplyWallpaper::restoreInFreshStoreInstallsNoWallpaper() {
    // A fresh store has no earlier wallpaper: restoring installs none.
    restoreOriginalWallpaper();
    QVERIFY(Registry().KeyExists(kKey));
    // The marker for a missing value would be "<absent>", so the empty text shows that the value
    // was written, not just the key created.
    QCOMPARE(stringValue("Wallpaper"), "");
}

// The uninstaller puts the recorded picture back only where the program's own still shows.
void TestApplyWallpaper::uninstallRestoresOnlyOverOurPicture_data() {
    // QtTest runs the data function before init() sets up the home for a row, so the real path
    // isn't known yet. "<ours>" stands for it and the test swaps in the path.
    QTest::addColumn<QString>("shown");    // "<ours>": MottoWallpaper.bmp in the documents
    QTest::addColumn<QString>("original"); // "<absent>" leaves it out, "<dword>" a number
    QTest::addColumn<QString>("expected");
    QTest::newRow("ours over a recorded picture") << "<ours>"
                                                  << "/pictures/sea.jpg"
                                                  << "/pictures/sea.jpg";
    QTest::newRow("ours over no picture") << "<ours>"
                                          << ""
                                          << "";
    // Without a usable record our picture stays. restoreOriginalWallpaper() is less lenient: it
    // writes an empty path when the record is absent and throws when it is a number.
    QTest::newRow("ours, nothing recorded") << "<ours>"
                                            << "<absent>"
                                            << "<ours>";
    QTest::newRow("ours, a number recorded") << "<ours>"
                                             << "<dword>"
                                             << "<ours>";
    QTest::newRow("the user's choice since") << "/pictures/forest.png"
                                             << "/pictures/sea.jpg"
                                             << "/pictures/forest.png";
    QTest::newRow("no picture chosen since") << ""
                                             << "/pictures/sea.jpg"
                                             << "";
}

void TestApplyWallpaper::uninstallRestoresOnlyOverOurPicture() {
    QFETCH(QString, shown);
    QFETCH(QString, original);
    QFETCH(QString, expected);
    const QString ours = MottoWallpaperFile(m_personal);
    setString("Wallpaper", shown == "<ours>" ? ours : shown);
    if (original == "<dword>") {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        reg.WriteInteger("OriginalWallpaper", 7);
    } else if (original != "<absent>") {
        setString("OriginalWallpaper", original);
    }
    // Compares the markers before they are replaced by paths. "<ours>" against "<ours>" means no
    // change, so the call returns false and the desktop gets no request; "<ours>" against
    // "/pictures/sea.jpg" means true and one request.
    const bool changed = expected != shown;
    QCOMPARE(restoreOriginalWallpaperIfOurs(), changed);
    QCOMPARE(stringValue("Wallpaper"), expected == "<ours>" ? ours : expected);
    QCOMPARE(m_desktop.applied.size(), changed ? 1 : 0);
}

void TestApplyWallpaper::severalMonitorsSpanOurPicture_data() {
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QString>("shownTile"); // how our picture is asked for
    QTest::addColumn<QString>("shownStyle");
    QTest::newRow("one monitor: the user's layout, as always")
        << QList<QRect>{QRect(0, 0, 1920, 1080)} << "0"
        << "10";
    QTest::newRow("two monitors: spanned, each its own part")
        << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)} << "0"
        << "22";
}

// Our picture is the whole desktop: with several monitors the desktop spans it, while the
// store keeps the user's layout for the picture under it, which restore shows again.
void TestApplyWallpaper::severalMonitorsSpanOurPicture() {
    QFETCH(QList<QRect>, monitors);
    QFETCH(QString, shownTile);
    QFETCH(QString, shownStyle);
    // Starts as a null rectangle, which adds nothing to a union. For the two-monitor row the
    // result is 3000 by 1920: 1920 + 1080 wide, and as tall as the upright second monitor.
    QRect all;
    for (const QRect& m : monitors)
        all |= m;
    FakeScreen screen(all, monitors.front());
    screen.set(all, monitors.front(), monitors);
    // Declared after screen, so the override ends before the object it points to is destroyed.
    const ScopedOverride installed(setScreenService, &screen);
    setString("Wallpaper", "/pictures/sea.jpg");
    setString("OriginalWallpaper", "/pictures/sea.jpg");
    setString("TileWallpaper", "0");
    setString("WallpaperStyle", "10");

    QImage img = canvas(all.width(), all.height(), qRgb(1, 2, 3));
    const QString file = applyWallpaper(img, m_personal);
    QCOMPARE(m_desktop.applied.size(), 1);
    QCOMPARE(m_desktop.applied.front(), (LiveWallpaper{file, shownTile, shownStyle}));
    // The desktop now reads back as it shows our picture; a refresh keeps the user's layout.
    m_desktop.shown = m_desktop.applied.front();
    {
        Registry reg;
        QVERIFY(openDesktopKey(reg));
    }
    // With two monitors the desktop now reports style "22". Opening the key must not copy that
    // into the store, or the user's "10" would be lost before restore needs it.
    QCOMPARE(stringValue("TileWallpaper"), "0");
    QCOMPARE(stringValue("WallpaperStyle"), "10");

    // Our picture's spanning must not carry over: the second request pairs the recorded path with
    // the stored "0" and "10", whatever the number of monitors.
    restoreOriginalWallpaper();
    QCOMPARE(m_desktop.applied.size(), 2);
    QCOMPARE(m_desktop.applied.back(), (LiveWallpaper{"/pictures/sea.jpg", "0", "10"}));
}

// QImage works without a GUI application, and the recorder takes the place of the real desktop, so
// no display is needed.
QTEST_GUILESS_MAIN(TestApplyWallpaper)
#include "tst_applywallpaper.moc"
