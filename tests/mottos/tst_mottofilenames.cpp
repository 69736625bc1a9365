#include "base/PlatformError.h"
#include "mottos/MottoFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

// Motto file names as a real folder holds them: names from other systems that are not UTF-8,
// names with characters that Windows takes for separators, entries that are not files.
namespace {

void writeRaw(const QByteArray& path, const QByteArray& data) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

} // namespace

class TestMottoFileNames : public QObject {
    Q_OBJECT
private slots:
    void everyListedFileLoads_data();
    void everyListedFileLoads();
    void specialEntryIsReported();
};

void TestMottoFileNames::everyListedFileLoads_data() {
    QTest::addColumn<QByteArray>("fileName");
    QTest::newRow("GBK name") << QByteArray("\xC3\xFB\xD1\xD4.txt"); // 名言 from a Windows zip
    QTest::newRow("Latin-1 name") << QByteArray("caf\xE9.txt");
    QTest::newRow("backslash in name") << QByteArray("a\\b.txt");
    QTest::newRow("UTF-8 name") << QByteArray("\xE5\x90\x8D\xE8\xA8\x80.txt");
}

void TestMottoFileNames::everyListedFileLoads() {
    QFETCH(QByteArray, fileName);
    TempHome home;
    const QString folder = home.path() + "/mottoes/";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray folderBytes = QFile::encodeName(folder);
    writeRaw(folderBytes + fileName, "\xEF\xBB\xBF"
                                     "Motto of " +
                                         fileName.toHex() + "\n");
    writeRaw(folderBytes + "plain.txt", "plain\n");

    const QStringList items = ListMottoFiles(folder);
    QCOMPARE(items.size(), 3); // the empty item, the file, plain.txt
    QStringList loaded;
    for (const QString& name : items.mid(1))
        loaded += LoadMottoFile(folder, name);
    loaded.sort();
    QCOMPARE(loaded, QStringList({"Motto of " + QString::fromLatin1(fileName.toHex()), "plain"}));
}

void TestMottoFileNames::specialEntryIsReported() {
    TempHome home;
    const QString folder = home.path() + "/mottoes/";
    QVERIFY(QDir().mkpath(folder + "folder.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(folder + "pipe.txt").constData(), 0644) == 0);
    QVERIFY(ListMottoFiles(folder).contains("pipe.txt"));
    // A folder is no motto file; a pipe is something that cannot be read, and says so.
    QCOMPARE(LoadMottoFile(folder, "folder.txt"), QStringList());
    QString message;
    try {
        LoadMottoFile(folder, "pipe.txt");
    } catch (const PlatformError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith("Cannot open file \"" + folder + "pipe.txt\""),
             qPrintable(message));
}

QTEST_GUILESS_MAIN(TestMottoFileNames)
#include "tst_mottofilenames.moc"
