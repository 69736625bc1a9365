#include "mottos/MottoFolder.h"
#include "support/AsNobody.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// An unpacked copy as the Windows package lays it out: velmora.exe with Readme.txt and the
// shipped motto files beside it (one of them read-only, as an installer may leave it).
QString programFolderIn(const QString& root) {
    return root + u"/Program Files/Velmora"_s;
}
void makeProgramFolder(const QString& exeDir, bool withMottoes) {
    QDir().mkpath(exeDir);
    QVERIFY(writeFile(exeDir + u"/Readme.txt"_s, "help"));
    if (withMottoes) {
        QDir().mkpath(exeDir + u"/mottoes"_s);
        QVERIFY(writeFile(exeDir + u"/mottoes/lunyu.txt"_s, "#h\n学而时习之\n"));
        QVERIFY(writeFile(exeDir + u"/mottoes/Upper.TXT"_s, "B\n"));
        QVERIFY(writeFile(exeDir + u"/mottoes/notes.md"_s, "not a motto file"));
        QFile::setPermissions(exeDir + u"/mottoes/lunyu.txt"_s,
                              QFileDevice::ReadOwner | QFileDevice::ReadOther);
    }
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
    void unwritableProgramFolderUsesUserFolders_data();
    void unwritableProgramFolderUsesUserFolders();
    void userFolderIsFilledFromBesideTheExecutable();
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
    QVERIFY(writeFile(folder + u"mine.txt"_s, "x"));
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
    QVERIFY(writeFile(shipped + u"lunyu.txt"_s, "#h\n学而时习之\n"));
    QVERIFY(writeFile(shipped + u"Upper.TXT"_s, "B\n"));
    QVERIFY(writeFile(shipped + u"readme.md"_s, "not a motto file"));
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
    QVERIFY(writeFile(prefix + u"/share/velmora/mottoes/a.txt"_s, "A\n"));
    const QString exeDir = prefix + u"/bin"_s;

    const QString folder = prepareMottoFolder(exeDir);
    QCOMPARE(filesIn(folder), QStringList{u"a.txt"_s});
    // The user removed a shipped file: a later start does not bring it back.
    QVERIFY(QFile::remove(folder + u"a.txt"_s));
    QCOMPARE(prepareMottoFolder(exeDir), folder);
    QVERIFY(filesIn(folder).isEmpty());
}

void TestMottoFolder::unwritableProgramFolderUsesUserFolders_data() {
    QTest::addColumn<bool>("shipped");       // motto files beside the executable
    QTest::addColumn<QByteArray>("userHas"); // lunyu.txt already in the user's folder
    QTest::addColumn<QStringList>("files");  // the user's folder after the first start

    const QStringList both{u"Upper.TXT"_s, u"lunyu.txt"_s};
    QTest::newRow("first start") << true << QByteArray() << both;
    QTest::newRow("nothing shipped") << false << QByteArray() << QStringList();
    QTest::newRow("user folder already there")
        << true << QByteArray("mine\n") << QStringList{u"lunyu.txt"_s};
}

// Program Files: the running user cannot add files beside velmora.exe. The folder is made
// read-only for real and the program's choices are made as an ordinary user, since root
// writes through permissions.
void TestMottoFolder::unwritableProgramFolderUsesUserFolders() {
#ifdef Q_OS_WIN
    QSKIP("Wine runs as root and has no access lists: no folder refuses its files");
#else
    QFETCH(bool, shipped);
    QFETCH(QByteArray, userHas);
    QFETCH(QStringList, files);
    TempHome home;
    const QString exeDir = programFolderIn(home.path());
    makeProgramFolder(exeDir, shipped);
    const QString user = home.dataHome() + u"/velmora/mottoes/"_s;
    if (!userHas.isEmpty()) {
        QVERIFY(QDir().mkpath(user));
        QVERIFY(writeFile(user + u"lunyu.txt"_s, userHas));
    }
    handToNobody(home.path());
    QVERIFY(QFile::setPermissions(exeDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));

    const std::optional<QStringList> seen = runAsNobody([&] {
        const QString folder = prepareMottoFolder(exeDir);
        QStringList out{folder,
                        resolveMottoFolder(exeDir),
                        exportStartFolder(exeDir),
                        programFilesFolder(exeDir),
                        shippedMottoFolder(exeDir),
                        filesIn(folder).join(u','),
                        QString::fromUtf8(readFile(folder + u"lunyu.txt"_s))};
        // The user deletes a shipped file: a later start does not bring it back.
        QFile::remove(folder + u"Upper.TXT"_s);
        prepareMottoFolder(exeDir);
        out << filesIn(folder).join(u',');
        return out;
    });
    QFile::setPermissions(exeDir, QFile::permissions(exeDir) | QFileDevice::WriteOwner);
    QVERIFY2(seen, "the step as an ordinary user did not finish");
    const QStringList& got = *seen;
    QCOMPARE(got.size(), 8);
    QCOMPARE(got[0], user);
    QCOMPARE(got[1], user);
    QCOMPARE(got[2], home.path() + u"/Pictures"_s);
    QCOMPARE(got[3], exeDir); // Readme.txt is read where it was shipped
    QCOMPARE(got[4], shipped ? exeDir + u"/mottoes/"_s : QString());
    QCOMPARE(got[5], files.join(u','));
    if (!userHas.isEmpty())
        QCOMPARE(got[6].toUtf8(), userHas); // the user's own file is never replaced
    else if (shipped)
        QCOMPARE(got[6], u"#h\n学而时习之\n"_s);
    files.removeAll(u"Upper.TXT"_s);
    QCOMPARE(got[7], files.join(u','));
    QVERIFY(!QFileInfo::exists(exeDir + u"/mottoes"_s) || shipped);
#endif
}

// The user's motto folder where Windows and Linux keep a user's own files, made and filled from
// the files beside the executable (the Windows package's layout).
void TestMottoFolder::userFolderIsFilledFromBesideTheExecutable() {
    TempHome home;
    const QString exeDir = programFolderIn(home.path());
    makeProgramFolder(exeDir, true);
#ifdef Q_OS_WIN
    const QString user = home.path() + u"/AppData/Roaming/Velmora/mottoes/"_s;
#else
    const QString user = home.dataHome() + u"/velmora/mottoes/"_s;
#endif
    QCOMPARE(userMottoFolder(), user);
    ensureMottoFolder(user, exeDir);
    QCOMPARE(filesIn(user), (QStringList{u"Upper.TXT"_s, u"lunyu.txt"_s}));
    QCOMPARE(readFile(user + u"lunyu.txt"_s), u"#h\n学而时习之\n"_s.toUtf8());
    QVERIFY(QFileInfo(user + u"lunyu.txt"_s).isWritable());
    // The shipped files stay as they were.
    QCOMPARE(filesIn(exeDir + u"/mottoes"_s),
             (QStringList{u"Upper.TXT"_s, u"lunyu.txt"_s, u"notes.md"_s}));
}

QTEST_GUILESS_MAIN(TestMottoFolder)
#include "tst_mottofolder.moc"
