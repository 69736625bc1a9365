// The store on the real registry: every value type round trips with its bytes and its REG_
// type, and the classic read errors keep their messages.
#include "base/PlatformError.h"
#include "desktop/Registry.h"
#include "support/TempHome.h"

#include <QtTest>

#include <windows.h>

using namespace velmora;

namespace {
const QString kKey = QStringLiteral("Software\\Quorvane\\VelmoraTest");

// Gives the bytes of a registry string: two for each UTF-16 unit, then a two-byte terminator. "10"
// makes 6 bytes and an empty text makes 2.
QByteArray utf16z(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

// What Windows itself holds, read past the class under test.
std::pair<DWORD, QByteArray> rawValue(const QString& key, const QString& name) {
    DWORD type = 0;
    DWORD size = 0;
    const auto* k = reinterpret_cast<const wchar_t*>(key.utf16());
    const auto* n = reinterpret_cast<const wchar_t*>(name.utf16());
    // The first call has no buffer and only asks for type and size. RRF_NOEXPAND keeps
    // %USERPROFILE% as written, so an expandable string can be compared byte for byte. A value
    // that can't be read comes back as type 0 with no data, which matches none of the types tested
    // here.
    if (RegGetValueW(HKEY_CURRENT_USER, k, n, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return {0, {}};
    QByteArray data(qsizetype(size), '\0');
    RegGetValueW(HKEY_CURRENT_USER, k, n, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
    // The size reported first may leave room for a terminator that turns out not to be needed, so
    // the data is cut to what the second call really copied.
    data.truncate(qsizetype(size));
    return {type, data};
}
} // namespace

class TestRegistryWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt runs this before each test function and again before each data row, so every row starts
    // without the key. The result is ignored because the key may not exist yet.
    void init() {
        Registry reg;
        reg.DeleteKey(QStringLiteral("\\") + kKey);
    }
    // Removes what the last test left behind in the user's registry.
    void cleanupTestCase() { init(); }

    void typesRoundTrip_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("REG_SZ Chinese")
            << int(RegType::Sz) << utf16z(QStringLiteral("楷体_GB2312"));
        QTest::newRow("REG_EXPAND_SZ")
            << int(RegType::ExpandSz) << utf16z(QStringLiteral("%USERPROFILE%\\壁纸.bmp"));
        // The explicit lengths here and below are needed because the literals contain zero bytes,
        // at which a plain conversion would stop.
        QTest::newRow("REG_DWORD") << int(RegType::Dword) << QByteArray("\x0a\0\0\x80", 4);
        QTest::newRow("REG_QWORD") << int(RegType::Qword) << QByteArray("\1\2\3\4\5\6\7\x08", 8);
        QTest::newRow("REG_BINARY with NULs") << int(RegType::Binary) << QByteArray("\0\xff\0", 3);
        // Two strings, "a" and "b", each with its two-byte terminator, then one more terminator to
        // end the list: 4 + 4 + 2 bytes.
        QTest::newRow("REG_MULTI_SZ")
            << int(RegType::MultiSz) << QByteArray("a\0\0\0b\0\0\0\0\0", 10);
        QTest::newRow("REG_BINARY empty") << int(RegType::Binary) << QByteArray();
    }
    void typesRoundTrip() {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteValue(QStringLiteral("V"), RegValue{RegType(type), bytes});
        const auto back = reg.ReadValue(QStringLiteral("V"));
        QVERIFY(back);
        QCOMPARE(int(back->type), type);
        QCOMPARE(back->data, bytes);
        // Reading back through the same class would miss a mistake that writing and reading share,
        // so the stored type and bytes are also compared with what Windows reports. This relies on
        // RegType having the numeric values of the REG_ constants.
        const auto [rawType, rawData] = rawValue(kKey, QStringLiteral("V"));
        QCOMPARE(int(rawType), type);
        QCOMPARE(rawData, bytes);
    }

    void integersAndStrings() {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteInteger(QStringLiteral("N"), -2);
        // A REG_DWORD is unsigned, so -2 is held as FFFFFFFE and has to come back with its sign.
        QCOMPARE(reg.ReadInteger(QStringLiteral("N")), -2);
        QCOMPARE(rawValue(kKey, QStringLiteral("N")).first, DWORD(REG_DWORD));
        reg.WriteString(QStringLiteral("S"), QStringLiteral("宋体"));
        QCOMPARE(reg.ReadString(QStringLiteral("S")), QStringLiteral("宋体"));
        QCOMPARE(rawValue(kKey, QStringLiteral("S")).second, utf16z(QStringLiteral("宋体")));
        // A missing string reads as empty, whereas ReadInteger throws for a missing value, as
        // readErrors shows.
        QCOMPARE(reg.ReadString(QStringLiteral("missing")), QString());
    }

    void readErrors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "Gone"
                                 << "Failed to get data for 'Gone'";
        // '10' with its terminator is 6 bytes, too many before the type is even looked at
        QTest::newRow("6-byte string as integer") << "Text"
                                                  << "Failed to get data for 'Text'";
        // "1" with its terminator is 4 bytes, the size of an integer, so it passes the size check
        // and fails on the type, with the other message.
        QTest::newRow("4-byte string as integer") << "One"
                                                  << "Invalid data type for 'One'";
        QTest::newRow("eight bytes as integer") << "Big"
                                                << "Failed to get data for 'Big'";
    }
    void readErrors() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        // The values are written again for each row because init has just deleted the key. "Gone"
        // is deliberately not among them.
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("10"));
        reg.WriteString(QStringLiteral("One"), QStringLiteral("1"));
        reg.WriteValue(QStringLiteral("Big"), RegValue{RegType::Qword, QByteArray(8, '\1')});
        try {
            reg.ReadInteger(name);
            // Reached only if ReadInteger returns; without it a read that wrongly succeeds would
            // pass the test.
            QFAIL("no error");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void keysOpenCreateAndDelete() {
        Registry reg;
        QVERIFY(!reg.OpenKey(kKey + QStringLiteral("\\A\\B"), false));
        // Neither A nor B exists at this point, so one call has to create both levels.
        QVERIFY(reg.OpenKey(kKey + QStringLiteral("\\A\\B"), true));
        reg.WriteString(QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(reg.CurrentPath(), kKey + QStringLiteral("\\A\\B"));
        QVERIFY(reg.OpenKey(QStringLiteral("C"), true)); // relative to the open key
        QCOMPARE(reg.CurrentPath(), kKey + QStringLiteral("\\A\\B\\C"));
        // The leading backslash makes the path start at the root; without it the path would be
        // looked up below the open key C.
        QVERIFY(reg.KeyExists(QStringLiteral("\\") + kKey + QStringLiteral("\\A\\B\\C")));
        // With no key open, the paths that follow are taken from the root again, even without a
        // leading backslash.
        reg.CloseKey();
        // A still holds B and C, so this also checks that a key is deleted together with
        // everything below it.
        QVERIFY(reg.DeleteKey(kKey + QStringLiteral("\\A")));
        QVERIFY(!reg.KeyExists(kKey + QStringLiteral("\\A")));
        QVERIFY(reg.KeyExists(kKey)); // the parent stays
    }

    void valueNamesAndDelete() {
        Registry reg;
        QVERIFY(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("One"), QStringLiteral("1"));
        reg.WriteInteger(QStringLiteral("Two"), 2);
        QStringList names = reg.ValueNames();
        // The registry promises no order for value names, so they are sorted before the exact
        // comparison.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        QVERIFY(reg.DeleteValue(QStringLiteral("One")));
        QVERIFY(!reg.ValueExists(QStringLiteral("One")));
        // Deleting a value that is already gone reports false and does not throw.
        QVERIFY(!reg.DeleteValue(QStringLiteral("One")));
    }

    // A test's temporary home brings a fresh HKEY_CURRENT_USER: nothing an earlier test wrote
    // shows through, and the user's own values are neither seen nor touched.
    void tempHomeGivesEachTestItsOwnUserKey() {
        // This key is opened before any temporary home exists and stays open through all of them,
        // so the reads at the end show whether the user's own values survived.
        Registry user;
        QVERIFY(user.OpenKey(kKey, true));
        user.WriteString(QStringLiteral("own"), QStringLiteral("the user's"));
        {
            TempHome first;
            Registry reg;
            QVERIFY(!reg.KeyExists(kKey));
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteString(QStringLiteral("left"), QStringLiteral("by the first test"));
            {
                TempHome inner;
                QVERIFY(!Registry().KeyExists(kKey));
            }
            // The inner home has ended by now, and the key opened in the first one must still give
            // its own value.
            QCOMPARE(reg.ReadString(QStringLiteral("left")), QStringLiteral("by the first test"));
        }
        {
            TempHome second;
            QVERIFY(!Registry().KeyExists(kKey));
        }
        QCOMPARE(user.ReadString(QStringLiteral("own")), QStringLiteral("the user's"));
        QVERIFY(!user.ValueExists(QStringLiteral("left")));
        QVERIFY(!Registry().KeyExists(QStringLiteral("Software\\Velmora tests")));
    }

    void writeOnClosedKeyFails() {
        // No key is opened first, so the write has nowhere to go and must throw, not return
        // quietly.
        Registry reg;
        QVERIFY_THROWS_EXCEPTION(PlatformError, reg.WriteString(QStringLiteral("x"), QString()));
    }
};

QTEST_GUILESS_MAIN(TestRegistryWindows)
#include "tst_registry_windows.moc"
