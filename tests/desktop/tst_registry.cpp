/*
 * Drives Registry against a store file on disk and checks typed reads and writes, key paths, the
 * text written, and what happens when the file is edited elsewhere, locked, damaged or cannot be
 * saved. Registry keeps a copy of the parsed file for the whole process, so many tests write, call
 * reparse() to drop that copy, and read again to prove the data reached the file. A test that
 * needs a second process uses inChild(), a plain fork or a separate writer program. Failures are
 * checked in two places: errorOf() gives the message of a throwing call, and boxes.errors holds
 * what was reported to the user.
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
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QtTest>

#include <csignal>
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

// Lets a RegValue travel in a QVariant, which the data columns and QFETCH need. It specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(velmora::RegValue)

namespace {

const QString kKey = QStringLiteral("Software\\Quorvane\\Velmora");

// Copies the UTF-16 units in host byte order, which is the stored order on a little-endian
// machine. "10" gives 6 bytes: two units and a two-byte terminator. The size counts units, so a
// surrogate pair takes 4 bytes.
QByteArray utf16(const QString& s, bool withNul = true) {
    QByteArray out(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    if (withNul)
        out.append(2, '\0');
    return out;
}

// Shifts the low byte out first, so the result does not depend on the host: 10 becomes 0A 00 00
// 00.
QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (8 * i));
    return out;
}

RegValue val(RegType type, const QByteArray& data) {
    return RegValue{type, data};
}

} // namespace

// The world sits in an optional so that init() can build it and cleanup() destroy it around a
// test. Qt runs that pair for each data row too, so rows do not see one another's files. store()
// must not be called outside that span, when the optional is empty.
class TestRegistry : public QObject {
    Q_OBJECT
    std::optional<StoreWorld> m_world;

    QString store() const { return m_world->home.storeFile(); }
    // Forgets what this process has cached, so the next access parses the file.
    void reparse() { Registry::setStoreFile(store()); }

private slots:
    void init() { m_world.emplace(); }
    void cleanup() { m_world.reset(); }

    void defaultStoreFollowsXdgConfigHome() {
        // A null path drops the override, and the store falls back to its default place under the
        // configuration folder.
        Registry::setStoreFile(QString());
        QCOMPARE(Registry::storeFile(), m_world->home.configHome() + "/velmora/user.reg");
        Registry reg;
        // Creating a key saves at once: the file has to exist although no value has been written.
        QVERIFY(reg.OpenKey(kKey, true));
        QVERIFY(QFile::exists(m_world->home.configHome() + "/velmora/user.reg"));
    }

    void reads_data() {
        QTest::addColumn<RegValue>("stored");
        QTest::addColumn<bool>("asInteger");
        QTest::addColumn<QVariant>("expected"); // int or QString value, or the error message
        QTest::addColumn<QString>("error");

        const QString getData = "Failed to get data for 'V'";
        const QString badType = "Invalid data type for 'V'";
        // Error rows pass an empty QVariant as the expected value. reads() does not look at it,
        // because it compares values only when the error text is empty.
        auto row = [](const char* name, RegValue v, bool asInt, QVariant expected,
                      QString error = {}) {
            QTest::newRow(name) << v << asInt << expected << error;
        };
        row("dword as integer", val(RegType::Dword, le32(10)), true, 10);
        // The 32 bits are read as a signed number, so all ones give -1.
        row("dword -1", val(RegType::Dword, le32(0xFFFFFFFF)), true, -1);
        // Missing high bytes count as zero: 02 01 is 0x0102, or 258, and no bytes at all give 0.
        row("dword of 2 bytes", val(RegType::Dword, QByteArray("\x02\x01", 2)), true, 0x0102);
        row("dword of no bytes", val(RegType::Dword, {}), true, 0);
        // The size is judged before the type. Six bytes do not fit in an integer's four, so this
        // gives the data error, while "1" with its terminator is exactly four bytes and gets as
        // far as the type error. The qword and the binary rows of 4 and 5 bytes draw the same
        // border.
        row("sz '10' (6 bytes) as integer", val(RegType::Sz, utf16("10")), true, {}, getData);
        row("sz '1' (4 bytes) as integer", val(RegType::Sz, utf16("1")), true, {}, badType);
        row("empty sz as integer", val(RegType::Sz, utf16("")), true, {}, badType);
        row("qword as integer", val(RegType::Qword, QByteArray(8, '\1')), true, {}, getData);
        row("binary of 4 as integer", val(RegType::Binary, le32(5)), true, {}, badType);
        row("binary of 5 as integer", val(RegType::Binary, QByteArray(5, '\0')), true, {}, getData);
        row("none as integer", val(RegType::None, {}), true, {}, badType);
        row("big-endian dword as integer", val(RegType::DwordBigEndian, le32(1)), true, {},
            badType);
        row("expand sz as integer", val(RegType::ExpandSz, utf16("1")), true, {}, badType);
        row("sz", val(RegType::Sz, utf16("楷体_GB2312")), false, QString("楷体_GB2312"));
        row("sz without nul", val(RegType::Sz, utf16("abc", false)), false, QString("abc"));
        row("sz ends at first nul", val(RegType::Sz, utf16(QString("a") + QChar(0) + "b")), false,
            QString("a"));
        // A lone last byte is taken as a unit whose high byte is zero: 61 00 62 reads as 0x0061,
        // 0x0062, hence "ab".
        row("sz of odd size", val(RegType::Sz, QByteArray("a\0b", 3)), false, QString("ab"));
        row("sz of no bytes", val(RegType::Sz, {}), false, QString(""));
        row("expand sz not expanded", val(RegType::ExpandSz, utf16("%HOME%\\x")), false,
            QString("%HOME%\\x"));
        row("dword as string", val(RegType::Dword, le32(10)), false, {}, badType);
        row("qword as string", val(RegType::Qword, QByteArray(8, '\0')), false, {}, badType);
        row("multi sz as string", val(RegType::MultiSz, utf16("a") + utf16("")), false, {},
            badType);
        row("binary as string", val(RegType::Binary, "ab"), false, {}, badType);
        // Without data, binary and none read as an empty string. With data, binary is refused, as
        // the row with "ab" shows.
        row("binary of no bytes as string", val(RegType::Binary, {}), false, QString(""));
        row("none as string", val(RegType::None, {}), false, QString(""));
    }
    void reads() {
        QFETCH(RegValue, stored);
        QFETCH(bool, asInteger);
        QFETCH(QVariant, expected);
        QFETCH(QString, error);
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteValue("V", stored);
        }
        // once from this process's copy, once parsed from the file
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1)
                reparse();
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, false));
            QVERIFY(reg.ValueExists("V"));
            // The raw value must keep its type and exact bytes even where the typed read fails or
            // pads. A two-byte dword stays two bytes long.
            QCOMPARE(reg.ReadValue("V"), std::optional<RegValue>(stored));
            QVariant got;
            const QString message = errorOf([&] {
                got = asInteger ? QVariant(reg.ReadInteger("V")) : QVariant(reg.ReadString("V"));
            });
            QCOMPARE(message, error);
            if (error.isEmpty())
                QCOMPARE(got, expected);
        }
        // A failed read is a matter for the caller and must not put a message in front of the
        // user.
        QVERIFY(m_world->boxes.errors.isEmpty());
    }

    void missingValue() {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        QVERIFY(!reg.ValueExists("Nope"));
        QCOMPARE(errorOf([&] { reg.ReadInteger("Nope"); }), "Failed to get data for 'Nope'");
        // A missing string reads as empty instead of throwing, unlike an integer. A caller that
        // must tell missing from empty has to ask ValueExists().
        QCOMPARE(reg.ReadString("Nope"), QString());
    }

    void writesReplaceAnyType() {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteValue("X", val(RegType::Binary, "zz"));
        reg.WriteInteger("x", 7); // names ignore case
        QCOMPARE(reg.ReadValue("X"), std::optional<RegValue>(val(RegType::Dword, le32(7))));
        reg.WriteString("X", "abc");
        QCOMPARE(reg.ReadValue("X")->type, RegType::Sz);
        QCOMPARE(reg.ReadValue("X")->data, utf16("abc"));
        // Three characters and the terminator make 4 units of 2 bytes, so WriteString() stores the
        // terminator as part of the data.
        QCOMPARE(reg.ReadValue("X")->data.size(), 8); // (length + 1) * 2
        // Three writes under two spellings leave a single entry.
        QCOMPARE(reg.ValueNames(), QStringList{"X"});
    }

    void keys() {
        Registry reg;
        // Opening without the create flag must leave no trace, not even the first part of the
        // path, which the next check looks for.
        QVERIFY(!reg.OpenKey(kKey, false));
        QVERIFY(!reg.KeyExists("Software"));
        // Creates the missing parents along with the last key.
        QVERIFY(reg.OpenKey(kKey + "\\Sub\\Deeper", true));
        QCOMPARE(reg.CurrentPath(), kKey + "\\Sub\\Deeper");
        reg.WriteInteger("Deep", 1);
        // The leading backslash makes the path start at the root. Without it the path would be
        // looked up below Sub\Deeper, which is still open.
        QVERIFY(reg.OpenKey("\\" + kKey, false));
        reg.WriteInteger("Top", 2);
        QVERIFY(reg.OpenKey("Sub", false)); // relative to the open key
        QCOMPARE(reg.CurrentPath(), kKey + "\\Sub");
        reg.CloseKey();
        QVERIFY(reg.KeyExists("software\\QUORVANE\\velmora\\sub\\deeper"));
        // The literal holds two backslashes in a row, so one part of the path is empty. Such a
        // path is refused even when creation is allowed.
        QVERIFY(!reg.OpenKey("Bad\\\\Path", true));

        reparse();
        // No key is open after CloseKey(), so a path without a leading backslash starts at the
        // root here.
        QVERIFY(reg.OpenKey(kKey, false));
        QCOMPARE(reg.ReadInteger("Top"), 2);
        reg.CloseKey();
        // Deletes the key with everything below it but leaves its parent. A second call finds
        // nothing and returns false.
        QVERIFY(reg.DeleteKey(kKey));
        QVERIFY(!reg.KeyExists(kKey));
        QVERIFY(!reg.KeyExists(kKey + "\\Sub\\Deeper"));
        QVERIFY(reg.KeyExists("Software\\Quorvane"));
        QVERIFY(!reg.DeleteKey(kKey));
        // The same checks run again on the parsed file, which shows that the deletion was saved
        // and not just made in memory.
        reparse();
        QVERIFY(!reg.KeyExists(kKey));
        QVERIFY(reg.KeyExists("Software\\Quorvane"));
    }

    // With no key open, reads behave as for a missing value, while writes throw because there is
    // nowhere to put the data.
    void noOpenKey() {
        Registry reg;
        QVERIFY(!reg.ValueExists("A"));
        QCOMPARE(reg.ReadString("A"), QString());
        QCOMPARE(errorOf([&] { reg.ReadInteger("A"); }), "Failed to get data for 'A'");
        QCOMPARE(errorOf([&] { reg.WriteInteger("A", 1); }), "Failed to set data for 'A'");
        QCOMPARE(errorOf([&] { reg.WriteString("B", "x"); }), "Failed to set data for 'B'");
    }

    void writeToDeletedKeyFails() {
        Registry a, b;
        QVERIFY(a.OpenKey(kKey, true));
        // b removes the key that a still has open. The later write through a must fail and must
        // not bring the key back.
        QVERIFY(b.DeleteKey(kKey));
        QCOMPARE(errorOf([&] { a.WriteInteger("A", 1); }), "Failed to set data for 'A'");
        QVERIFY(!b.KeyExists(kKey));
    }

    void roundTripByteForByte() {
        // Mostly edge cases for the choice between readable text and hex. Names must differ even
        // when case is ignored, or one value would replace another and the count below would be
        // off. The row with the empty name is the key's default value, which the file writes as @.
        QList<QPair<QString, RegValue>> values = {
            {"plain", val(RegType::Sz, utf16("淡泊以明志，宁静以致远。 \"q\" \\ end\\"))},
            {"empty sz", val(RegType::Sz, utf16(""))},
            {"sz no bytes", val(RegType::Sz, {})},
            {"sz without nul", val(RegType::Sz, utf16("abc", false))},
            {"sz odd", val(RegType::Sz, QByteArray("a\0b", 3))},
            {"sz two nuls", val(RegType::Sz, utf16("ab") + QByteArray(2, '\0'))},
            {"sz newline", val(RegType::Sz, utf16("line1\nline2"))},
            {"sz tab", val(RegType::Sz, utf16("a\tb"))},
            {"sz lone surrogate", val(RegType::Sz, utf16(QString(QChar(0xD800)) + "x"))},
            {"sz pair", val(RegType::Sz, utf16(QString::fromUcs4(U"𝄞 \U0001F600")))},
            {"expand", val(RegType::ExpandSz, utf16("%USERPROFILE%\\a"))},
            {"dword", val(RegType::Dword, le32(0x0000000A))},
            {"dword max", val(RegType::Dword, le32(0xFFFFFFFF))},
            {"dword short", val(RegType::Dword, QByteArray("\x01", 1))},
            {"dword long", val(RegType::Dword, QByteArray(6, '\x7F'))},
            {"qword", val(RegType::Qword, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8))},
            {"binary", val(RegType::Binary, QByteArray("\x00\xFF\x10", 3))},
            {"binary empty", val(RegType::Binary, {})},
            {"none", val(RegType::None, {})},
            {"none with data", val(RegType::None, "abc")},
            {"multi", val(RegType::MultiSz, utf16("a") + utf16("b") + utf16(""))},
            {"big endian", val(RegType::DwordBigEndian, le32(1))},
            {"odd type", val(RegType(0x12345), "x")},
            {"", val(RegType::Sz, utf16("default value"))},
            {"name \"quoted\" \\ back", val(RegType::Dword, le32(3))},
            {"名字", val(RegType::Sz, utf16("值"))},
        };
        // 3000 bytes of hex cannot fit on one line, so this forces wrapping. Steps of 7 run
        // through all 256 byte values, since 7 and 256 share no factor.
        QByteArray big(3000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        values.append({"big binary", val(RegType::Binary, big)});
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            for (const auto& [name, value] : values)
                reg.WriteValue(name, value);
        }
        // Without this the reads would be answered from memory and prove nothing about the file
        // format.
        reparse();
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        for (const auto& [name, value] : values) {
            const auto got = reg.ReadValue(name);
            QVERIFY2(got.has_value(), qPrintable(name));
            QCOMPARE(got->type, value.type);
            QCOMPARE(got->data, value.data);
        }
        QCOMPARE(reg.ValueNames().size(), values.size());
        QVERIFY(m_world->boxes.errors.isEmpty());

        const QString text = QString::fromUtf8(readAll(store()));
        QVERIFY(text.startsWith("Windows Registry Editor Version 5.00\n"));
        QVERIFY(text.contains("[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]\n"));
        // Quotes and backslashes inside a quoted string each get a backslash in front, so the
        // final backslash appears as two before the closing quote.
        QVERIFY(text.contains("\"plain\"=\"淡泊以明志，宁静以致远。 \\\"q\\\" \\\\ end\\\\\"\n"));
        QVERIFY(text.contains("\"dword\"=dword:0000000a\n"));
        QVERIFY(text.contains("\"名字\"=\"值\"\n"));
        QVERIFY(text.contains("@=\"default value\"\n"));
        QVERIFY(text.contains("\"sz newline\"=hex(1):"));
        // Quoted text stands for a string with one terminator, as "plain" shows on its way back. A
        // string without one would gain two bytes that way, so it is written as hex with its type
        // number.
        QVERIFY(text.contains("\"sz without nul\"=hex(1):61,00,62,00,63,00\n"));
        QVERIFY(text.contains("\"expand\"=hex(2):"));
        QVERIFY(text.contains("\"qword\"=hex(b):01,02,03,04,05,06,07,08\n"));
        QVERIFY(text.contains("\"binary\"=hex:00,ff,10\n"));
        QVERIFY(text.contains("\"none\"=hex(0):\n"));
        // The type number in the brackets is hexadecimal, so 0x12345 appears as 12345. Plain
        // binary is written without brackets.
        QVERIFY(text.contains("\"odd type\"=hex(12345):78\n"));
        for (const QString& line : text.split('\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    void readsWindowsExport() {
        // As the registry editor writes it: UTF-16LE with a BOM, CRLF, wrapped hex.
        const QString text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]\r\n"
                             "\"FontName\"=\"宋体\"\r\n"
                             "\"XMargin\"=dword:00000014\r\n"
                             "\"Path\"=hex(2):25,00,41,00,\\\r\n  25,00,00,00\r\n"
                             "; a comment\r\n"
                             "\"Gone\"=dword:00000001\r\n"
                             "\"Gone\"=-\r\n\r\n";
        // The byte order mark tells the parser that UTF-16LE follows. The text is added without a
        // terminator, because a file does not end in one.
        QByteArray bytes("\xFF\xFE");
        bytes += utf16(text, false);
        writeAll(store(), bytes);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        QCOMPARE(reg.ReadString("FontName"), "宋体");
        // The digits are hexadecimal: 14 is 20.
        QCOMPARE(reg.ReadInteger("XMargin"), 20);
        // The backslash at the line's end joins the two halves to 25,00,41,00,25,00,00,00, which
        // is "%A%" and its terminator.
        QCOMPARE(reg.ReadValue("Path"),
                 std::optional<RegValue>(val(RegType::ExpandSz, utf16("%A%"))));
        QCOMPARE(reg.ReadString("Path"), "%A%");
        // A minus sign instead of a value deletes the name, so the entry set one line earlier is
        // gone. Lines take effect in file order.
        QVERIFY(!reg.ValueExists("Gone"));
        QVERIFY(m_world->boxes.errors.isEmpty());
    }

    void outsideEditBetweenWritesSurvives() {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteInteger("First", 1);
        // another program of ours writes meanwhile
        QCOMPARE(inChild([] {
                     // The child has its own memory, so its write reaches the parent through the
                     // file alone.
                     Registry other;
                     other.OpenKey(kKey, true);
                     other.WriteString("FromOther", "x");
                     return 0;
                 }),
                 0);
        // reg was open the whole time, so this passes only if a read notices that the file has
        // changed. The write that follows must likewise build on the new content and not save the
        // old copy over it.
        QCOMPARE(reg.ReadString("FromOther"), "x");
        reg.WriteInteger("Second", 2);
        // the user edits the file in place in an editor (same size)
        QByteArray text = readAll(store());
        // Makes sure the text to be replaced is there. Otherwise replace() would do nothing and
        // the failure would show up later, with a misleading cause.
        QVERIFY(text.contains("\"First\"=dword:00000001"));
        // One digit changes, so the file keeps its length and the edit cannot be detected by size
        // alone.
        text.replace("\"First\"=dword:00000001", "\"First\"=dword:00000009");
        writeAll(store(), text);
        QCOMPARE(reg.ReadInteger("First"), 9);
        reg.WriteInteger("Third", 3);

        reparse();
        Registry fresh;
        QVERIFY(fresh.OpenKey(kKey, false));
        QCOMPARE(fresh.ReadInteger("First"), 9);
        QCOMPARE(fresh.ReadString("FromOther"), "x");
        QCOMPARE(fresh.ReadInteger("Second"), 2);
        QCOMPARE(fresh.ReadInteger("Third"), 3);
    }

    void writeWaitsForLockHolder() {
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
        }
        const QString path = store();
        int ready[2];
        // The pipe fixes the order: the parent goes on only when the child holds the lock and has
        // read the old content.
        QVERIFY(::pipe(ready) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // holds the lock across a slow read-modify-write, as another instance would
            const int lockFd =
                ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT, 0666);
            ::flock(lockFd, LOCK_EX);
            // This copy is taken before the parent writes. If the parent did not wait, the commit
            // below would put the old text back and lose ByParent.
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QByteArray text = f.readAll();
            f.close();
            (void)!::write(ready[1], "r", 1);
            ::usleep(300000);
            // A value belongs to the section above it, so a line added at the end lands in the
            // last key of the file, which is kKey here.
            text += "\"ByChild\"=dword:00000005\n";
            // QSaveFile replaces the store by renaming a new file over it. The lock is therefore
            // on a separate file, which stays the same one across saves.
            QSaveFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(text);
            out.commit();
            ::close(lockFd);
            ::_exit(0);
        }
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), 1);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        // Has to wait until the child closes its lock descriptor, then read the file anew before
        // adding its value. Saving what was read by OpenKey() would drop ByChild.
        reg.WriteInteger("ByParent", 6);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        ::close(ready[0]);
        ::close(ready[1]);
        reparse();
        Registry fresh;
        QVERIFY(fresh.OpenKey(kKey, false));
        QCOMPARE(fresh.ReadInteger("ByChild"), 5);
        QCOMPARE(fresh.ReadInteger("ByParent"), 6);
    }

    void concurrentWritersLoseNothing() {
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
        }
        // Real processes, not forks of this one: a fork copies only the forking thread of the
        // test runner, and a child whose write threw went back into the runner and waited
        // forever for its watchdog thread.
        QProcess writers[2];
        for (int w = 0; w < 2; ++w) {
            // The arguments are the store, the key, a name prefix and the number of values. The
            // prefixes W0 and W1 keep the writers' names apart, so a missing value means a lost
            // write.
            writers[w].start(VELMORA_STORE_WRITER, {store(), kKey, QString("W%1").arg(w), "40"});
            QVERIFY2(writers[w].waitForStarted(), qPrintable(writers[w].errorString()));
        }
        for (QProcess& writer : writers) {
            // Output can arrive in pieces, so this waits for a whole line. It ends without one if
            // nothing more comes within the time limit or the writer has gone, and the comparison
            // then fails.
            while (!writer.canReadLine() && writer.waitForReadyRead(60000)) {
            }
            QCOMPARE(writer.readLine(), QByteArray("ready\n"));
        }
        // Neither writer is released until both have reported ready, so a slow start cannot make
        // them run one after the other.
        for (QProcess& writer : writers) // both at once
            writer.write("go\n");
        // No event loop is running, so the wait is what pushes the text out. It returns false when
        // nothing is left to send, hence the check of the byte count first.
        for (QProcess& writer : writers)
            QVERIFY(writer.bytesToWrite() == 0 || writer.waitForBytesWritten(60000));
        for (QProcess& writer : writers) {
            QVERIFY(writer.waitForFinished(120000));
            QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                     writer.readAllStandardError().constData());
        }
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, false));
        // Two writers with 40 names each make 80. Their values came from other processes, so this
        // also needs the changed file to be noticed.
        QCOMPARE(reg.ValueNames().size(), 80);
        for (int w = 0; w < 2; ++w)
            for (int i = 0; i < 40; ++i)
                QCOMPARE(reg.ReadInteger(QString("W%1_%2").arg(w).arg(i)), i);
    }

    void unparsableFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("readable"); // values that must survive
        // One bad line must not cost its neighbours: the values before and after it are both kept.
        QTest::newRow("garbage line") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                    "[HKEY_CURRENT_USER\\Software\\Quorvane\\"
                                                    "Velmora]\n\"A\"=dword:00000001\n"
                                                    "this is not a value\n\"B\"=\"b\"\n")
                                      << QStringList{"A", "B"};
        // Only the value with the bad digits is lost.
        QTest::newRow("bad hex") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                               "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]\n"
                                               "\"A\"=hex:zz\n\"B\"=\"b\"\n")
                                 << QStringList{"B"};
        // A missing header counts as a problem although the value below it can be read.
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]"
                                                 "\n\"A\"=dword:00000001\n")
                                   << QStringList{"A"};
        // Keys under another root are not taken over, and reading goes on with the next section.
        QTest::newRow("other root") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                  "[HKEY_LOCAL_MACHINE\\Software]\n\"Z\"=\"z\"\n\n"
                                                  "[HKEY_CURRENT_USER\\Software\\Quorvane\\"
                                                  "Velmora]\n\"A\"=dword:00000001\n")
                                    << QStringList{"A"};
        // The length is given because the content holds a zero byte, where a plain literal would
        // end.
        QTest::newRow("binary junk")
            << QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10) << QStringList{};
    }
    void unparsableFileIsKeptAside() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, readable);
        writeAll(store(), content);
        Registry reg;
        // With nothing readable the key does not exist, and opening it without the create flag
        // fails.
        QCOMPARE(reg.OpenKey(kKey, false), !readable.isEmpty());
        for (const QString& name : readable)
            QVERIFY(reg.ValueExists(name));

        const QStringList aside =
            QDir(QFileInfo(store()).absolutePath()).entryList({"user.reg.bad-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QFileInfo(store()).absolutePath() + "/" + aside.first();
        // The copy must match byte for byte, so that the user can still recover by hand what the
        // parser gave up.
        QCOMPARE(readAll(asidePath), content);
        QCOMPARE(m_world->boxes.errors.size(), 1);
        QVERIFY(m_world->boxes.errors.first().contains(QDir::toNativeSeparators(asidePath)));

        // what could be read is saved in its place, cleanly
        const auto parsed = hive::parseRegText(readAll(store()));
        QVERIFY2(parsed.problems.isEmpty(), qPrintable(parsed.problems.join('\n')));
        // Creation is allowed because the junk row has no key yet. The leading backslash is for
        // the other rows, where kKey is already open and the path would be relative to it.
        QVERIFY(reg.OpenKey("\\" + kKey, true));
        reg.WriteInteger("After", 1);
        reparse();
        Registry fresh;
        QVERIFY(fresh.OpenKey(kKey, false));
        for (const QString& name : readable)
            QVERIFY(fresh.ValueExists(name));
        QCOMPARE(fresh.ReadInteger("After"), 1);
        // The second parse met the rewritten file, which has no problems left, so there was
        // nothing more to report.
        QCOMPARE(m_world->boxes.errors.size(), 1); // said once
    }

    // An empty file has no header either, but it counts as a store without keys and not as a
    // damaged one.
    void emptyFileIsAnEmptyStore() {
        writeAll(store(), QByteArray());
        Registry reg;
        QVERIFY(!reg.OpenKey(kKey, false));
        QVERIFY(reg.OpenKey(kKey, true));
        QVERIFY(m_world->boxes.errors.isEmpty());
    }

    void readOnlyFolderGivesSetDataError() {
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteInteger("XMargin", 10);
            reg.WriteString("FontName", "宋体");
        }
        const QString folder = QFileInfo(store()).absolutePath();
        const QByteArray before = readAll(store());
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
        // the unprivileged child must reach the folder
        for (const QString& d : {m_world->home.path(), m_world->home.configHome()})
            QVERIFY(::chmod(QFile::encodeName(d).constData(), 0755) == 0);
        // The folder can still be entered and listed, but no file can be created, renamed or
        // removed in it. The store's own mode is left alone, so reading still works.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        // Runs without privileges because root is not held back by permission bits. The exit code
        // tells which step failed.
        const int code = inChild(
            [] {
                Registry reg;
                if (!reg.OpenKey(kKey, false))
                    return 1;
                if (errorOf([&] { reg.WriteInteger("XMargin", 99); }) !=
                    "Failed to set data for 'XMargin'")
                    return 2;
                // A key that cannot be saved is reported by a false return, where a value write
                // throws.
                if (reg.OpenKey("Sub", true)) // cannot be created either
                    return 3;
                // The failed write must not stay in memory: the value reads as 10 again, not 99,
                // in step with the file.
                if (reg.ReadInteger("XMargin") != 10 || reg.ReadString("FontName") != "宋体")
                    return 4;
                return 0;
            },
            {.unprivileged = true});
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // The folder's mode is restored before this check. A failing QCOMPARE leaves the function,
        // and a read-only folder would then be left for the cleanup.
        QCOMPARE(code, 0);
        QCOMPARE(readAll(store()), before);
        // The failed attempts must leave no temporary file behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files), filesBefore);
    }

    void fullDiskGivesSetDataError() {
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteInteger("XMargin", 10);
        }
        const QByteArray before = readAll(store());
        // The limit is set in a child so that the test runner keeps its own. The present size is
        // captured as the limit: the old content just fits, and 500 more characters do not.
        const int code = inChild([size = before.size()] {
            // Going over the limit raises SIGXFSZ, which ends the process by default. When it is
            // ignored, the write call fails instead and Registry can handle the error.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            // Lowers the soft limit only. The hard limit keeps the value just read, since the call
            // sets both.
            lim.rlim_cur = rlim_t(size);
            ::setrlimit(RLIMIT_FSIZE, &lim);
            Registry reg;
            if (!reg.OpenKey(kKey, false))
                return 1;
            const QString error = errorOf([&] { reg.WriteString("Long", QString(500, 'x')); });
            if (error != "Failed to set data for 'Long'") {
                qWarning("got '%s'", qPrintable(error));
                return 2;
            }
            // The value that could not be saved must be gone from memory too, and the old one must
            // still read.
            if (reg.ValueExists("Long") || reg.ReadInteger("XMargin") != 10)
                return 3;
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(readAll(store()), before);
    }

    void writeObserverSeesEveryWrite() {
        // Declared before the observer so that it outlives it, because the callback holds it by
        // reference.
        QStringList seen;
        const ScopedOverride observer(
            Registry::setWriteObserver,
            [&](const QString& key, const QString& name) { seen << key + ":" + name; });
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteInteger("B", 1);
        reg.WriteString("A", "a");
        // The writes arrive in call order, B before A, with the full key path. Creating the key is
        // not reported.
        QCOMPARE(seen, (QStringList{kKey + ":B", kKey + ":A"}));
    }
};

// Starts a QCoreApplication, so the tests need no display. The class is defined in a source file,
// which is why the moc output has to be included below.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
