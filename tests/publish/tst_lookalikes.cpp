/*
 * Checks that saving a bitmap, a JPEG or the settings store leaves similarly named neighbours
 * alone. Each data row pairs a target name with a function that saves it; the test plants the
 * look-alikes in the target's folder, saves twice, then reads them all back. Planting and checking
 * build their list from the same lookAlikeNames(), so the two cannot drift apart.
 */
#include "desktop/Registry.h"
#include "publish/BitmapFile.h"
#include "publish/JpegExport.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtTest>
#include <functional>

using namespace velmora;

namespace {

// Names a user or another program may well give files beside a target; Velmora made none
// of them, so every save must leave every one of them as it was.
QStringList lookAlikeNames(const QString& target) {
    // For user.reg this gives user.reg.backup, .user.reg.swp and user.reg~, among others.
    return {target + ".backup", target + ".nef001",    target + ".Ab3dEf",
            target + ".bak",    target + ".tmp-old",   target + ".tmp-1a2b3c",
            target + ".orig",   "." + target + ".swp", target + "~"};
}

// Each file's content includes its own name, so a file overwritten or swapped with another shows
// up as well as a deleted one. The folder may not exist yet, hence mkpath().
void plantLookAlikes(const QString& folder, const QString& target) {
    QDir().mkpath(folder);
    for (const QString& name : lookAlikeNames(target)) {
        QFile f(folder + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the user's own " + name.toUtf8());
    }
}

void checkLookAlikes(const QString& folder, const QString& target) {
    for (const QString& name : lookAlikeNames(target)) {
        QFile f(folder + "/" + name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name + " was deleted"));
        QCOMPARE(f.readAll(), "the user's own " + name.toUtf8());
    }
}

QImage canvas() {
    QImage image(40, 30, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestLookAlikes : public QObject {
    Q_OBJECT
private slots:
    void savesKeepTheFilesBeside_data();
    void savesKeepTheFilesBeside();
};

void TestLookAlikes::savesKeepTheFilesBeside_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<std::function<void(const QString&)>>("save");
    QTest::newRow("wallpaper bitmap")
        << "MottoWallpaper.bmp"
        << std::function<void(const QString&)>([](const QString& p) { saveBitmap(canvas(), p); });
    QTest::newRow("jpeg export") << "holiday.jpg"
                                 << std::function<void(const QString&)>(
                                        [](const QString& p) { exportJpeg(canvas(), p); });
    // The path argument is ignored: Registry decides where it writes, so the test takes the folder
    // from home.storeFile() instead.
    QTest::newRow("store") << "user.reg" << std::function<void(const QString&)>([](const QString&) {
        Registry reg;
        QVERIFY(reg.OpenKey("Software\\Quorvane\\Velmora", true));
        reg.WriteInteger("XMargin", 12);
        reg.WriteString("FontName", "宋体");
    });
}

void TestLookAlikes::savesKeepTheFilesBeside() {
    QFETCH(QString, target);
    QFETCH(std::function<void(const QString&)>, save);
#ifdef Q_OS_WIN
    if (target == "user.reg")
        QSKIP("the store is the registry on Windows: no file of its own");
#endif
    TempHome home;
    const ScopedOverride store(Registry::setStoreFile, QString());
    // The look-alikes have to lie beside the file really written, and the store has a folder of
    // its own.
    const QString folder =
        target == "user.reg" ? QFileInfo(home.storeFile()).absolutePath() : home.documents();
    plantLookAlikes(folder, target);
    // Twice: a first save that creates the file and one that replaces it.
    save(folder + "/" + target);
    save(folder + "/" + target);
    // Proves that the save landed in this folder; had it gone elsewhere, the untouched look-alikes
    // would prove nothing.
    QVERIFY(QFileInfo(folder + "/" + target).isFile());
    checkLookAlikes(folder, target);
}

QTEST_GUILESS_MAIN(TestLookAlikes)
#include "tst_lookalikes.moc"
