#include "mottos/MottoFolder.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

class TestMottoFolder : public QObject {
    Q_OBJECT

private slots:
    void besideTheExecutable_data();
    void besideTheExecutable();
    void createsOneLevelOnly();
    void installedCopyUsesDataHome();
    void installedFolderIsFilledOnlyWhenCreated();
};

void TestMottoFolder::besideTheExecutable_data() {
    QTest::addColumn<QString>("appDir");   // relative to the temporary root
    QTest::addColumn<QString>("makeDirs"); // folders that exist besides appDir

    QTest::newRow("build tree") << u"build/bin"_s << QString();
    QTest::newRow("unpacked folder") << u"Velmora"_s << QString();
    QTest::newRow("bin without share") << u"opt/bin"_s << u"opt/share"_s;
    QTest::newRow("share beside a folder not named bin")
        << u"prefix/libexec"_s << u"prefix/share/velmora/mottoes"_s;
}

void TestMottoFolder::besideTheExecutable() {
    QFETCH(QString, appDir);
    QFETCH(QString, makeDirs);
    TempHome home;
    const QString exeDir = home.path() + u'/' + appDir;
    QVERIFY(QDir().mkpath(exeDir));
    if (!makeDirs.isEmpty())
        QVERIFY(QDir().mkpath(home.path() + u'/' + makeDirs));

    QVERIFY(shippedMottoFolder(exeDir).isEmpty());
    QCOMPARE(programFilesFolder(exeDir), QDir::cleanPath(exeDir));
    QCOMPARE(exportStartFolder(exeDir), QDir::cleanPath(exeDir));
    const QString folder = resolveMottoFolder(exeDir);
    QCOMPARE(folder, exeDir + u"/mottoes/"_s);
    QCOMPARE(resolveMottoFolder(exeDir + u'/'), folder);

    QCOMPARE(prepareMottoFolder(exeDir), folder);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(filesIn(folder).isEmpty());
    QVERIFY(!QFileInfo::exists(home.dataHome() + u"/velmora"_s));

    // An existing folder and its files are left alone.
    writeFile(folder + u"mine.txt"_s, "x");
    ensureMottoFolder(folder, exeDir);
    QCOMPARE(filesIn(folder), QStringList{u"mine.txt"_s});
}

void TestMottoFolder::createsOneLevelOnly() {
    TempHome home;
    const QString exeDir = home.path() + u"/missing/bin"_s;
    const QString folder = resolveMottoFolder(exeDir);
    ensureMottoFolder(folder, exeDir); // silent failure
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(exeDir));
}

void TestMottoFolder::installedCopyUsesDataHome() {
#ifdef Q_OS_WIN
    QSKIP("the bin/ and share/velmora/ layout is Linux's; on Windows the mottoes sit beside "
          "velmora.exe");
#endif
    TempHome home;
    const QString prefix = home.path() + u"/usr"_s;
    const QString shipped = prefix + u"/share/velmora/mottoes/"_s;
    QVERIFY(QDir().mkpath(prefix + u"/bin"_s));
    QVERIFY(QDir().mkpath(shipped));
    writeFile(shipped + u"lunyu.txt"_s, "#h\n学而时习之\n");
    writeFile(shipped + u"Upper.TXT"_s, "B\n");
    writeFile(shipped + u"readme.md"_s, "not a motto file");
    QVERIFY(QFile::setPermissions(shipped + u"lunyu.txt"_s,
                                  QFileDevice::ReadOwner | QFileDevice::ReadOther));

    const QString exeDir = prefix + u"/bin"_s;
    QCOMPARE(shippedMottoFolder(exeDir), shipped);
    const QString folder = prepareMottoFolder(exeDir);
    QCOMPARE(folder, home.dataHome() + u"/velmora/mottoes/"_s);
    QCOMPARE(filesIn(folder), (QStringList{u"Upper.TXT"_s, u"lunyu.txt"_s}));
    QFile copy(folder + u"lunyu.txt"_s);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), u"#h\n学而时习之\n"_s.toUtf8());
    QVERIFY(copy.permissions() & QFileDevice::WriteOwner);
    QVERIFY(!QFileInfo::exists(exeDir + u"/mottoes"_s));
    // Readme.txt and the export's first folder follow the installed layout too.
    QCOMPARE(programFilesFolder(exeDir), prefix + u"/share/velmora"_s);
    QCOMPARE(exportStartFolder(exeDir), home.path() + u"/Pictures"_s);
}

void TestMottoFolder::installedFolderIsFilledOnlyWhenCreated() {
#ifdef Q_OS_WIN
    QSKIP("the bin/ and share/velmora/ layout is Linux's; on Windows the mottoes sit beside "
          "velmora.exe");
#endif
    TempHome home;
    const QString prefix = home.path() + u"/usr"_s;
    QVERIFY(QDir().mkpath(prefix + u"/bin"_s));
    QVERIFY(QDir().mkpath(prefix + u"/share/velmora/mottoes"_s));
    writeFile(prefix + u"/share/velmora/mottoes/a.txt"_s, "A\n");
    const QString exeDir = prefix + u"/bin"_s;

    const QString folder = prepareMottoFolder(exeDir);
    QCOMPARE(filesIn(folder), QStringList{u"a.txt"_s});
    // The user removed a shipped file: a later start does not bring it back.
    QVERIFY(QFile::remove(folder + u"a.txt"_s));
    QCOMPARE(prepareMottoFolder(exeDir), folder);
    QVERIFY(filesIn(folder).isEmpty());
}

QTEST_GUILESS_MAIN(TestMottoFolder)
#include "tst_mottofolder.moc"
