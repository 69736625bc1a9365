/*
 * Checks how Registry and parseRegText treat the store as a real file: reached through a link,
 * read-only, not a regular file, very large, malformed or locked by someone else. Each test, and
 * each row of its data, gets a fresh StoreWorld, and store() gives the path of the file in it. The
 * file tests set that path up with plain system calls, act through Registry and then look at the
 * disk again, so they see both what a caller is told and what became of the file. Cases that may
 * refuse the file run inside inChild and come back as a number, 0 for success.
 */
#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/Registry.h"
#include "desktop/hive/RegText.h"
#include "helpers/StoreTestSupport.h"
#include "support/ScopedOverride.h"
#include "support/StoreWorld.h"
#include "support/TestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace storetest;

// The store file as the user's file system hands it over: links, modes, special files, size.
namespace {

// Has no hive name in front. storeWithValues spells the same path out after HKEY_CURRENT_USER, so
// the two must change together.
const QString kKey = QStringLiteral("Software\\Quorvane\\Velmora");
const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Uses lstat, so a link is reported as a link and not as its target. The result holds the file
// type as well as the permissions, hence the 07777 mask where only the permissions count. If lstat
// fails, st stays zeroed and no type test matches.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

QByteArray storeWithValues(int count) {
    QByteArray text = kHeader + "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]\r\n";
    // A line takes 24 characters plus the digits of its index, 29 for Value99999, so 32 for each
    // value avoids regrowing the text.
    text.reserve(count * 32);
    for (int i = 0; i < count; ++i)
        text += "\"Value" + QByteArray::number(i) +
                "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\r\n";
    return text;
}

} // namespace

class TestRegistryFiles : public QObject {
    Q_OBJECT
    std::optional<StoreWorld> m_world;

    QString store() const { return m_world->home.storeFile(); }

private slots:
    // Qt Test calls init and cleanup around each test function and each data row, so no store
    // carries over to the next.
    void init() { m_world.emplace(); }
    void cleanup() { m_world.reset(); }

    // A store kept in a dotfiles folder and linked into place: every save reaches the real
    // file, the link stays a link, and the real file keeps its mode.
    void linkedStoreIsWrittenThroughTheLink() {
        const QString dotfiles = m_world->home.path() + "/dotfiles/velmora";
        const QString real = dotfiles + "/user.reg";
        writeAll(real, kHeader);
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        QDir().mkpath(QFileInfo(store()).absolutePath());
        // The relative target is resolved from the folder holding the link, not from the working
        // directory, so it depends on the store's folder lying two levels below the home folder.
        QVERIFY(QFile::link("../../dotfiles/velmora/user.reg", store()));
        // The second round saves through a link that has already been saved through once. The
        // expected text has seven fixed zeros, so round must stay a single digit.
        for (int round = 1; round <= 2; ++round) {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteInteger("XMargin", round);
            QVERIFY(S_ISLNK(modeOf(store())));
            QVERIFY(
                readAll(real).contains("\"XMargin\"=dword:0000000" + QByteArray::number(round)));
        }
        QCOMPARE(modeOf(real) & 07777, mode_t(0640));
        // Hidden files are listed too, so a temporary or lock file left beside the real one would
        // fail here.
        QCOMPARE(QDir(dotfiles).entryList(QDir::Files | QDir::Hidden), QStringList{"user.reg"});
        Registry::setStoreFile(store());
        Registry fresh;
        QVERIFY(fresh.OpenKey(kKey, false));
        QCOMPARE(fresh.ReadInteger("XMargin"), 2);
        QVERIFY(m_world->boxes.errors.isEmpty());
    }

    // A store the user made read-only is not written, by root or anyone else.
    void readOnlyStoreGivesSetDataError_data() {
        QTest::addColumn<bool>("unprivileged");
        QTest::newRow("this user") << false;
        QTest::newRow("unprivileged user") << true;
    }
    void readOnlyStoreGivesSetDataError() {
        QFETCH(bool, unprivileged);
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteInteger("XMargin", 10);
        }
        const QByteArray before = readAll(store());
        // The folders are opened to everyone so that an unprivileged user can reach the store and
        // could even replace it by a rename. What is left to forbid the write is the store's own
        // mode, set last.
        for (const QString& d :
             {m_world->home.path(), m_world->home.configHome(), QFileInfo(store()).absolutePath()})
            QVERIFY(::chmod(QFile::encodeName(d).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(store()).constData(), 0444) == 0);
        // QVERIFY returns without a value and cannot be used in a lambda that returns int, so each
        // failed step has its own number.
        const int code = inChild(
            [] {
                Registry reg;
                if (!reg.OpenKey(kKey, false))
                    return 1;
                if (errorOf([&] { reg.WriteInteger("XMargin", 99); }) !=
                    "Failed to set data for 'XMargin'")
                    return 2;
                // The refused 99 must not linger in memory either: the value read is still the 10
                // saved before.
                return reg.ReadInteger("XMargin") == 10 ? 0 : 3;
            },
            {.unprivileged = unprivileged, .limited = true});
        QCOMPARE(code, 0);
        QCOMPARE(readAll(store()), before);
        QCOMPARE(modeOf(store()) & 07777, mode_t(0444));
    }

    // Only a regular file of a sane size is read; anything else is the read error at once,
    // and it is never written over.
    void specialFilesGiveReadError_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("huge file") << "huge";
    }
    void specialFilesGiveReadError() {
        QFETCH(QString, kind);
        const QString path = store();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Each kind would trap a careless read: opening a fifo for reading waits for a writer, and
        // /dev/zero never ends.
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else {
            writeAll(path, kHeader);
            // Stretches the file to 200 MiB (209,715,200 bytes) without writing them. It still
            // begins with a valid header, so the size is what must get it refused.
            QVERIFY(::truncate(QFile::encodeName(path).constData(), off_t(200) << 20) == 0);
        }
        const int code = inChild(
            [path] {
                RecordingMessages messages;
                // messages is declared first and so outlives sink, which was given its address.
                const ScopedOverride sink(setMessageSink, &messages);
                QElapsedTimer clock;
                clock.start();
                Registry reg;
                if (reg.OpenKey(kKey, true))
                    return 1;
                if (errorOf([&] { reg.WriteInteger("XMargin", 1); }) == QString())
                    return 2;
                if (clock.elapsed() > 2000)
                    return 3;
                // Opening and writing both fail, yet the user is told just once, with the path.
                if (messages.errors.size() != 1 || !messages.errors.first().contains(path) ||
                    !messages.errors.first().contains("could not be read"))
                    return 4;
                return 0;
            },
            {.limited = true});
        QCOMPARE(code, 0);
        QCOMPARE(QFileInfo(path).isSymLink(), kind == "zero");
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(modeOf(path)));
        QVERIFY(QFileInfo("/dev/zero").exists());
    }

    // Looking a value up by name costs the same whatever the number of values, so a large
    // store is read in a moment.
    void largeStoreParsesQuickly_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("40000") << 40000;
        QTest::newRow("100000") << 100000;
    }
    void largeStoreParsesQuickly() {
        QFETCH(int, count);
        // Built before the clock starts, so only the parsing is timed.
        const QByteArray text = storeWithValues(count);
        QElapsedTimer clock;
        clock.start();
        const hive::ParsedStore parsed = hive::parseRegText(text);
        const qint64 parseMs = clock.elapsed();
        QVERIFY(parsed.problems.isEmpty());
        const hive::RegKey* key = parsed.root.descend(kKey.split('\\'));
        QVERIFY(key);
        QCOMPARE(key->values.size(), qsizetype(count));
        QCOMPARE(key->value("VALUE" + QString::number(count - 1))->data.size(), 4);
        qInfo("%d values (%lld bytes) parsed in %lld ms", count, qint64(text.size()), parseMs);
        // Comparing each new name with all earlier ones would take about 5 billion comparisons for
        // 100000 values, which this limit is meant to catch.
        QVERIFY2(parseMs < 3000, qPrintable(QString::number(parseMs)));
        // A later value of the same name, in other letters, replaces the first in place.
        hive::RegKey copy = *key;
        copy.setValue("value7", RegValue{RegType::Dword, QByteArray(4, '\x07')});
        QCOMPARE(copy.values.size(), qsizetype(count));
        QCOMPARE(copy.values[7].first, QString("Value7"));
        // Removing Value3 moves Value8 from position 8 to 7, so a lookup by name must still find
        // the right data afterwards.
        QVERIFY(copy.removeValue("VALUE3"));
        QCOMPARE(copy.value("value8")->data, key->value("Value8")->data);
        QVERIFY(!copy.value("value3"));
        QCOMPARE(copy.values.size(), qsizetype(count - 1));
    }

    // A long run of hex digits is malformed data, read without arithmetic overflow.
    void longHexRunIsMalformed() {
        // The 64 digits have no comma, so they stand for one element of 256 bits, far more than a
        // byte. Only that value is dropped, with one problem noted, and the next line is still
        // read.
        const QByteArray text = kHeader +
                                "[HKEY_CURRENT_USER\\A]\r\n\"Big\"=hex:" + QByteArray(64, 'f') +
                                "\r\n\"Ok\"=hex:01,02\r\n";
        const hive::ParsedStore parsed = hive::parseRegText(text);
        QCOMPARE(parsed.problems.size(), 1);
        const hive::RegKey* key = parsed.root.descend({"A"});
        QVERIFY(key && !key->value("Big"));
        QCOMPARE(key->value("Ok")->data, QByteArray("\x01\x02"));
    }

    // Another program holds the lock: the write gives up soon, and says which file and why.
    void heldLockNamesTheFile() {
        {
            // Done before the lock is taken, in a scope of its own, so this first Registry is gone
            // by the time the lock is held.
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
        }
        const int fd =
            ::open(QFile::encodeName(store() + ".lock").constData(), O_RDWR | O_CREAT, 0666);
        QVERIFY(fd >= 0);
        // The child writes a byte once it has the lock, and the read below waits for it. Without
        // this the write under test could run before the lock is held.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        // An flock lock belongs to the open file, which parent and child share through fd, so it
        // lasts until the child is gone and fd is closed here too. The child leaves by _exit and
        // so runs none of the test program's exit handlers.
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::flock(fd, LOCK_EX);
            (void)!::write(ready[1], "r", 1);
            ::sleep(30);
            ::_exit(0);
        }
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), 1);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] { reg.WriteInteger("XMargin", 5); });
        // Taken before the cleanup so that it counts only the write. The checks come after the
        // cleanup because a failing one returns at once and would leave the child and the
        // descriptors behind.
        const qint64 waited = clock.elapsed();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ::close(fd);
        ::close(ready[0]);
        ::close(ready[1]);
        QVERIFY2(error.startsWith("Failed to set data for 'XMargin'"), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(store())), qPrintable(error));
        QVERIFY2(error.contains("another program"), qPrintable(error));
        QVERIFY2(waited < 2500, qPrintable(QString::number(waited)));
        QVERIFY(!reg.ValueExists("XMargin"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegistryFiles)
#include "tst_registry_files.moc"
