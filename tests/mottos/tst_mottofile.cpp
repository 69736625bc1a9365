/*
 * Turns raw bytes, single lines and real folders into expected results for the motto file
 * functions. Decoding is checked first on bytes in memory, then the line helpers on plain strings,
 * and then loading and listing on files made in a fresh TempHome, so those tests share no files.
 * An absent file is expected to give an empty list, while one that exists but can't be opened or
 * read must raise a PlatformError.
 */
#include "base/PlatformError.h"
#include "mottos/MottoFile.h"
#include "support/AsNobody.h"
#include "support/Files.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

// Takes ints because values above 0x7F in a braced list of char would be a narrowing error where
// char is signed. The cast then keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray utf8Bom() {
    return bytes({0xEF, 0xBB, 0xBF});
}

// The encoder writes no byte order mark by default, so the matching one is put in front by hand.
// For example, "A" in little-endian gives FF FE 41 00.
QByteArray utf16(const QString& text, bool bigEndian) {
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    const QByteArray mark = bigEndian ? bytes({0xFE, 0xFF}) : bytes({0xFF, 0xFE});
    return mark + QByteArray(encoder.encode(text));
}

} // namespace

// QtTest runs the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row, so the two names must stay paired.
class TestMottoFile : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void cutsLongLines();
    void blankAndTrim_data();
    void blankAndTrim();
    void readsPastTheEndAsEmpty();

    void loadsCurrentFile_data();
    void loadsCurrentFile();
    void loadReachesSubfolder();
    void unopenableFileThrows();
    void unreadableFileThrows();

    void listsMatchingEntriesInDirectoryOrder();
    void listOfMissingFolderHoldsOnlyEmptyItem();
};

void TestMottoFile::decodes_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("comments only") << QByteArray("#one\r\n#two\r\n") << QStringList{};
    QTest::newRow("mark only") << utf8Bom() << QStringList{};
    // A comment line vanishes altogether and leaves no empty line between its neighbours.
    QTest::newRow("comment joins block") << QByteArray("A\n#remark\nB\n") << QStringList{"A", "B"};
    // Only a hash in the very first column starts a comment.
    QTest::newRow("indented hash is text") << QByteArray("  #note\n") << QStringList{"  #note"};
    QTest::newRow("full-width hash is text")
        << (utf8Bom() + u"\uFF03x"_s.toUtf8()) << QStringList{u"\uFF03x"_s};
    QTest::newRow("blank lines kept")
        << QByteArray("A\n\n  \nB") << QStringList{"A", "", "  ", "B"};
    QTest::newRow("CR LF") << QByteArray("A\r\nB\r\nC") << QStringList{"A", "B", "C"};
    QTest::newRow("CR") << QByteArray("A\rB\rC") << QStringList{"A", "B", "C"};
    QTest::newRow("LF") << QByteArray("A\nB\nC") << QStringList{"A", "B", "C"};
    // Only CR followed by LF counts as a single line end. Here LF ends "A", CR ends an empty line,
    // and "B" follows.
    QTest::newRow("LF CR ends two lines") << QByteArray("A\n\rB") << QStringList{"A", "", "B"};
    QTest::newRow("one final line end") << QByteArray("A\r\n") << QStringList{"A"};
    // A line end closes its line without opening another, so the second one yields a single empty
    // line, not two.
    QTest::newRow("two final line ends") << QByteArray("A\r\n\r\n") << QStringList{"A", ""};
    // The length is given because the constructor would otherwise stop at the NUL and the bytes
    // after it would never reach the decoder.
    QTest::newRow("NUL ends the text") << QByteArray("AB\0CD\nE", 7) << QStringList{"AB"};
    QTest::newRow("NUL right after a line end") << QByteArray("A\n\0B", 4) << QStringList{"A"};

    const QString chinese = u"淡泊以明志，\r\n#注\r\n宁静以致远。"_s;
    const QStringList chineseLines{u"淡泊以明志，"_s, u"宁静以致远。"_s};
    QTest::newRow("UTF-8 mark") << (utf8Bom() + chinese.toUtf8()) << chineseLines;
    QTest::newRow("UTF-16LE mark") << utf16(chinese, false) << chineseLines;
    QTest::newRow("UTF-16BE mark") << utf16(chinese, true) << chineseLines;
    // The bytes after the mark are 41 00 42 00 43. The lone 43 is half a unit and must yield
    // neither a "C" nor a substitute character.
    QTest::newRow("UTF-16LE odd last byte dropped")
        << (utf16(u"AB"_s, false) + bytes({0x43})) << QStringList{"AB"};
    QTest::newRow("UTF-16BE odd last byte dropped")
        << (utf16(u"AB"_s, true) + bytes({0x00})) << QStringList{"AB"};
    // The end is a whole 16-bit zero unit. The zero high byte in 41 00 must not stop the text.
    QTest::newRow("UTF-16LE NUL ends the text")
        << utf16(u"A\nB"_s + QChar(0) + u"C"_s, false) << QStringList{"A", "B"};
    // 00 D8 is the unit D800 without its partner, and 42 00 is "B". The unit passes through
    // unchanged instead of becoming U+FFFD.
    QTest::newRow("UTF-16LE lone surrogate kept")
        << (utf16(u"A"_s, false) + bytes({0x00, 0xD8, 0x42, 0x00}))
        << QStringList{u"A"_s + QChar(0xD800) + u"B"_s};
    // Just one mark is stripped, and the next EF BB BF decodes to the character U+FEFF.
    QTest::newRow("second mark is text")
        << (utf8Bom() + utf8Bom() + "A") << QStringList{u"\uFEFFA"_s};
    // A bad byte under a UTF-8 mark costs that byte only, not the whole file.
    QTest::newRow("UTF-8 mark, invalid byte")
        << (utf8Bom() + "AB" + bytes({0xFF}) + "C\nD") << QStringList{u"AB\uFFFDC"_s, "D"};
    // Each byte that forms no character becomes one substitute character.
    QTest::newRow("UTF-8 mark, cut sequence at end")
        << (utf8Bom() + "A\nB" + bytes({0xE6, 0xB7})) << QStringList{"A", u"B\uFFFD\uFFFD"_s};
    // The tests run in a UTF-8 locale, so the system encoding is UTF-8.
    QTest::newRow("no mark, system encoding")
        << u"座右铭\n第二行"_s.toUtf8() << QStringList{u"座右铭"_s, u"第二行"_s};
    QTest::newRow("no mark, invalid byte")
        << (QByteArray("x") + bytes({0xC0}) + "y") << QStringList{u"x\uFFFDy"_s};
    // Without a mark the bytes are read one by one: 48 is "H", and the 00 after it ends the text.
    QTest::newRow("UTF-16 without mark stops at first zero byte")
        << QByteArray("H\0i\0\r\0\n\0", 8) << QStringList{"H"};
}

void TestMottoFile::decodes() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    QCOMPARE(decodeMottoText(data), lines);
}

// The limit counts characters, not bytes: each of the 5000 takes three bytes in UTF-8, yet 4096 of
// them remain. The other 904 are dropped rather than carried into a new line, so "B" is still the
// second line.
void TestMottoFile::cutsLongLines() {
    const QString longLine(5000, u'字');
    const QStringList lines = decodeMottoText(utf8Bom() + (longLine + u"\nB"_s).toUtf8());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], longLine.left(4096));
    QCOMPARE(lines[1], u"B"_s);
    // mottoLine applies the limit by itself, also to a list that never went through the decoder.
    QCOMPARE(mottoLine(QStringList{longLine}, 0).size(), 4096);
}

// Space and the control characters below it count as blank. The full-width space and no-break
// space do not, so QString::trimmed(), which strips both, could not stand in for trimMottoLine.
void TestMottoFile::blankAndTrim_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("spaces") << u"   "_s << true << QString();
    QTest::newRow("controls") << (QString(QChar(0)) + u"\t\x01\x1F "_s) << true << QString();
    QTest::newRow("text with blanks") << u"  Hello\t"_s << false << u"Hello"_s;
    QTest::newRow("inner blanks kept") << u" a b "_s << false << u"a b"_s;
    QTest::newRow("full-width spaces") << u"\u3000\u3000"_s << false << u"\u3000\u3000"_s;
    QTest::newRow("no-break space") << u"\u00A0"_s << false << u"\u00A0"_s;
    QTest::newRow("DEL is not blank") << u"\x7F"_s << false << u"\x7F"_s;
}

void TestMottoFile::blankAndTrim() {
    QFETCH(QString, line);
    QFETCH(bool, blank);
    QFETCH(QString, trimmed);
    QCOMPARE(isBlankMottoLine(line), blank);
    QCOMPARE(trimMottoLine(line), trimmed);
}

// Two lines make 1 the last valid index; anything beyond either end gives an empty string.
void TestMottoFile::readsPastTheEndAsEmpty() {
    const QStringList content{"A", "B"};
    QCOMPARE(mottoLine(content, 1), u"B"_s);
    QVERIFY(mottoLine(content, 2).isEmpty());
    QVERIFY(mottoLine(content, 2000).isEmpty());
    QVERIFY(mottoLine(content, -1).isEmpty());
}

void TestMottoFile::loadsCurrentFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("no file chosen") << QString() << QStringList{};
    QTest::newRow("missing file") << u"gone.txt"_s << QStringList{};
    QTest::newRow("folder named like a file") << u"old.txt"_s << QStringList{};
    QTest::newRow("plain file") << u"a.txt"_s << QStringList{"A1", "", "B1"};
    QTest::newRow("any extension") << u"b.dat"_s << QStringList{"X"};
}

void TestMottoFile::loadsCurrentFile() {
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    TempHome home;
    const QString folder = home.path() + u"/mottoes/"_s;
    // Creates the mottoes folder as well as a folder called old.txt, which must load as no lines
    // rather than raise an error.
    QVERIFY(QDir().mkpath(folder + u"old.txt"_s));
    QVERIFY(writeFile(folder + u"a.txt"_s, "#head\nA1\n\nB1\n"));
    QVERIFY(writeFile(folder + u"b.dat"_s, "X"));
    QCOMPARE(LoadCurrentMottoFile(folder, name), lines);
    QCOMPARE(LoadMottoFile(folder, name), lines);
}

void TestMottoFile::loadReachesSubfolder() {
    TempHome home;
    const QString folder = home.path() + u"/mottoes/"_s;
    QVERIFY(QDir().mkpath(folder + u"sub"_s));
    QVERIFY(writeFile(folder + u"sub/a.txt"_s, "deep\n"));
    // The backslash in the name has to become a slash, since Linux would otherwise take it as an
    // ordinary character of one file name.
    QCOMPARE(mottoFilePath(folder, u"sub\\a.txt"_s), folder + u"sub/a.txt"_s);
    QCOMPARE(LoadCurrentMottoFile(folder, u"sub\\a.txt"_s), QStringList{"deep"});
}

void TestMottoFile::unopenableFileThrows() {
    TempHome home;
    const QString folder = home.path() + u"/"_s;
    const QString path = folder + u"locked.txt"_s;
    QVERIFY(writeFile(path, "A\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));

    // Turns the outcome into text, so that the same check works in this process and across the
    // child process. A load that doesn't throw returns "no error" and fails the final comparison.
    const auto load = [&]() -> QString {
        try {
            LoadCurrentMottoFile(folder, u"locked.txt"_s);
            return u"no error"_s;
        } catch (const PlatformError& e) {
            return e.message();
        }
    };
    QString message;
    if (::geteuid() != 0) {
        message = load();
    } else {
        // Root reads any file: load as an ordinary user in a child process.
        QVERIFY(QFile::setPermissions(home.path(),
                                      QFile::permissions(home.path()) | QFileDevice::ExeOther));
        const std::optional<QStringList> got = runAsNobody([&] { return QStringList{load()}; });
        QVERIFY2(got, "the load as an ordinary user did not finish");
        message = got->join(u'\n');
    }
    QCOMPARE(message, u"Cannot open file \"%1\". Permission denied"_s.arg(path));
}

void TestMottoFile::unreadableFileThrows() {
    // Opening succeeds but the first read fails with an I/O error, whoever runs the test.
    TempHome home;
    const QString folder = home.path() + u"/"_s;
    // Opening this link works, but reading starts at address zero of the process, where nothing is
    // mapped.
    QVERIFY(QFile::link(u"/proc/self/mem"_s, folder + u"mem.txt"_s));
    try {
        LoadCurrentMottoFile(folder, u"mem.txt"_s);
        QFAIL("no error for a file that fails to read");
    } catch (const PlatformError& e) {
        // Only the start is compared, because the system's own reason follows it.
        QVERIFY2(e.message().startsWith(u"Cannot read file \"%1\". "_s.arg(folder + u"mem.txt"_s)),
                 qPrintable(e.message()));
    }
}

void TestMottoFile::listsMatchingEntriesInDirectoryOrder() {
    TempHome home;
    const QString folder = home.path() + u"/mottoes/"_s;
    QVERIFY(QDir().mkpath(folder + u"old.txt"_s));
    // The names after .hidden.txt must all be left out: the ending has to be exactly .txt, in any
    // letter case, with its dot and no trailing space.
    for (const char* name : {"a.txt", "B.TXT", "c.Txt", ".hidden.txt", "notes.md", "a.txt.bak",
                             "txt", "d.text", "e.txt "})
        QVERIFY(writeFile(folder + QString::fromUtf8(name), "x"));
    // A link to nothing is listed too, as is the folder old.txt: entries are chosen by name alone.
    QVERIFY(QFile::link(folder + u"nowhere"_s, folder + u"dead.txt"_s));

    // The directory's own order, read independently.
    QStringList expected{QString()};
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    QVERIFY(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // Without FNM_PERIOD the star also matches a leading dot, so .hidden.txt is expected.
        if (::fnmatch("*.txt", entry->d_name, FNM_CASEFOLD) == 0)
            expected << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);

    const QStringList items = ListMottoFiles(folder);
    QCOMPARE(items, expected);
    // The order on disk varies, so a sorted copy pins down the exact set of names. Sorting goes by
    // character code, which puts "B.TXT" before "a.txt".
    QStringList sorted = items;
    sorted.sort();
    QCOMPARE(sorted,
             (QStringList{"", ".hidden.txt", "B.TXT", "a.txt", "c.Txt", "dead.txt", "old.txt"}));
}

// A missing folder and an empty one look the same to the caller: the leading empty item is there
// in both cases, and no error is raised.
void TestMottoFile::listOfMissingFolderHoldsOnlyEmptyItem() {
    TempHome home;
    QCOMPARE(ListMottoFiles(home.path() + u"/none/"_s), QStringList{QString()});
    QVERIFY(QDir().mkpath(home.path() + u"/empty"_s));
    QCOMPARE(ListMottoFiles(home.path() + u"/empty/"_s), QStringList{QString()});
}

// Needs no display, as only a core application is created.
QTEST_GUILESS_MAIN(TestMottoFile)
#include "tst_mottofile.moc"
