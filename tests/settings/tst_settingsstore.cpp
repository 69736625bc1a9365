/*
 * Drives the settings load and store functions against a registry store kept in a temporary home.
 * Load tests put raw values in with seed(), run loadSettings(), then check both the returned error
 * list and the fields. Store tests watch each write through the registry's write observer and
 * afterwards read the store back. Every test function and data row gets its own StoreWorld from
 * init(), so none depends on what another wrote.
 */
#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/Registry.h"
#include "settings/SettingsStore.h"
#include "support/ForkRunner.h"
#include "support/ScopedOverride.h"
#include "support/StoreWorld.h"
#include "support/TestDoubles.h"

#include <QFile>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

using Seeds = QList<QPair<QString, velmora::RegValue>>;
// Lets QTest carry the seeds as a data column. The alias is needed because the macro cannot take a
// type with a comma in it.
Q_DECLARE_METATYPE(Seeds)

namespace {

// Lays the number out low byte first, four bytes: 390 is 0x186 and becomes 86 01 00 00.
RegValue dword(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return RegValue{RegType::Dword, b};
}

// Two bytes per UTF-16 unit plus a two-byte terminator, so "10" takes 6 bytes and "1" takes 4, the
// size of a Dword. The XMargin rows below rest on that difference.
RegValue sz(const QString& s) {
    QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    b.append(2, '\0');
    return RegValue{RegType::Sz, b};
}

// Creates the key even for an empty list. A failed QVERIFY here marks the test as failed but
// leaves only this helper, so the caller still runs on.
void seed(const Seeds& seeds) {
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKey, true));
    for (const auto& [name, value] : seeds)
        reg.WriteValue(name, value);
}

// One field of the loaded state by its registry name.
QVariant field(const MottoSettings& s, const MottoLook& l, const QString& name) {
    // The charset and the style are turned into plain ints so that they compare with the int
    // literals in the data rows.
    const QHash<QString, QVariant> all = {
        {"MaxMottoLines", s.MaxMottoLines},
        {"MottoPosition", s.MottoPosition},
        {"FontName", l.FontName},
        {"FontSize", l.FontSize},
        {"FontColor", l.FontColor},
        {"FontCharset", int(l.FontCharset)},
        {"FontStyle", l.FontStyle.toInt()},
        {"BackgroundColor", l.BackgroundColor},
        {"CurrentMottoFile", s.CurrentMottoFile},
        {"CurrentFileLineNumber", s.CurrentFileLineNumber},
        {"RefreshBeforeDraw", s.RefreshBeforeDraw},
        {"RestoreWhenExit", s.RestoreWhenExit},
        {"VerticalText", s.VerticalText},
        {"XMargin", s.XMargin},
        {"YMargin", s.YMargin},
        {"AutoSwitchInterval", s.AutoSwitchInterval},
        {"CleanupWhenExit", s.CleanupWhenExit},
    };
    // An unknown name gives an invalid QVariant, which equals no expected value, so a mistyped
    // name fails its row.
    return all.value(name);
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
    std::optional<StoreWorld> m_world;

private slots:
    // QTest calls this before each test function and before each data row, so a row sees only its
    // own seeds.
    void init() { m_world.emplace(); }
    // Destroys the world here, not with the test object, so the former store file and message sink
    // are back before the next init().
    void cleanup() { m_world.reset(); }

    void defaultsFromEmptyStore() {
        MottoSettings s;
        // Set against the expected result, so the check for false below shows that loadSettings()
        // resets the field.
        s.CleanupWhenExit = true;
        MottoLook look;
        QCOMPARE(loadSettings(s, look), QStringList());
        QCOMPARE(s.MaxMottoLines, 3);
        QCOMPARE(s.MottoPosition, 6);
        QCOMPARE(s.CurrentMottoFile, QString());
        QCOMPARE(s.CurrentFileLineNumber, 1);
        QCOMPARE(s.XMargin, 10);
        QCOMPARE(s.YMargin, 10);
        QCOMPARE(s.AutoSwitchInterval, 0);
        QCOMPARE(s.RefreshBeforeDraw, true);
        QCOMPARE(s.RestoreWhenExit, false);
        QCOMPARE(s.VerticalText, false);
        QCOMPARE(s.CleanupWhenExit, false);
        QCOMPARE(look, MottoLook());
        // Comparing with a default MottoLook would still pass if the defaults themselves changed;
        // these lines pin the actual values.
        QCOMPARE(look.FontName, QString::fromUtf8("楷体_GB2312"));
        QCOMPARE(look.FontColor, clWhite);
        QCOMPARE(look.BackgroundColor, clBackground);
        // the key exists afterwards, empty
        Registry reg;
        // Opened without creating, so success shows that loadSettings() made the key itself.
        QVERIFY(reg.OpenKey(SettingsKey, false));
        QCOMPARE(reg.ValueNames(), QStringList());
        QVERIFY(QFile::exists(m_world->home.storeFile()));
    }

    void loadCases_data() {
        QTest::addColumn<Seeds>("seeds");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("errors");
        auto row = [](const char* title, Seeds seeds, const QString& name, QVariant expected,
                      QStringList errors = {}) {
            // The values must be streamed in the order the columns were added above.
            QTest::newRow(title) << seeds << name << expected << errors;
        };
        // Only exactly 1 reads as true. 0, 2 and 0xFFFFFFFF all give false, and just an absent
        // value falls back to the default.
        row("RefreshBeforeDraw 0", {{"RefreshBeforeDraw", dword(0)}}, "RefreshBeforeDraw", false);
        row("RefreshBeforeDraw 1", {{"RefreshBeforeDraw", dword(1)}}, "RefreshBeforeDraw", true);
        row("RefreshBeforeDraw 2", {{"RefreshBeforeDraw", dword(2)}}, "RefreshBeforeDraw", false);
        row("RefreshBeforeDraw absent", {}, "RefreshBeforeDraw", true);
        row("RefreshBeforeDraw -1", {{"RefreshBeforeDraw", dword(0xFFFFFFFF)}}, "RefreshBeforeDraw",
            false);
        row("VerticalText 2", {{"VerticalText", dword(2)}}, "VerticalText", false);
        row("VerticalText 1", {{"VerticalText", dword(1)}}, "VerticalText", true);
        row("RestoreWhenExit 1", {{"RestoreWhenExit", dword(1)}}, "RestoreWhenExit", true);
        // Only the low byte is kept: 390 - 256 = 134.
        row("FontCharset 390", {{"FontCharset", dword(390)}}, "FontCharset", 134);
        row("FontCharset 0", {{"FontCharset", dword(0)}}, "FontCharset", 0);
        // An empty font name quietly gives the default, whereas an empty colour further down is
        // reported as an error.
        row("empty FontName", {{"FontName", sz("")}}, "FontName", QString::fromUtf8("楷体_GB2312"));
        row("FontName", {{"FontName", sz("宋体")}}, "FontName", QString::fromUtf8("宋体"));
        row("FontSize", {{"FontSize", dword(11)}}, "FontSize", 11);
        // Loading does not clamp: 50, 12 and -1 come through as stored, the last from 0xFFFFFFFF
        // read as a signed number.
        row("MaxMottoLines 50 kept", {{"MaxMottoLines", dword(50)}}, "MaxMottoLines", 50);
        row("MottoPosition 12 kept", {{"MottoPosition", dword(12)}}, "MottoPosition", 12);
        row("MottoPosition -1", {{"MottoPosition", dword(0xFFFFFFFF)}}, "MottoPosition", -1);
        row("CurrentFileLineNumber", {{"CurrentFileLineNumber", dword(7)}}, "CurrentFileLineNumber",
            7);
        row("CurrentMottoFile", {{"CurrentMottoFile", sz("名言.txt")}}, "CurrentMottoFile",
            QString::fromUtf8("名言.txt"));
        row("FontColor ident", {{"FontColor", sz("clRed")}}, "FontColor", 0x000000FF);
        // The order of the names does not matter: Italic before Bold still gives 3, both flags
        // together.
        row("FontStyle", {{"FontStyle", sz("|Italic|Bold")}}, "FontStyle", 3);
        row("BackgroundColor hex", {{"BackgroundColor", sz("$00563412")}}, "BackgroundColor",
            0x00563412);
        row("AutoSwitchInterval", {{"AutoSwitchInterval", dword(5)}}, "AutoSwitchInterval", 5);
        // 6 bytes do not fit an integer, so the error is about getting the data.
        row("XMargin sz '10'", {{"XMargin", sz("10")}}, "XMargin", 10,
            {"Failed to get data for 'XMargin'"});
        // 4 bytes, the same as a Dword, so here the error names the type instead. The "5" and "1"
        // texts below take the same path.
        row("XMargin sz '1'", {{"XMargin", sz("1")}}, "XMargin", 10,
            {"Invalid data type for 'XMargin'"});
        row("XMargin qword", {{"XMargin", RegValue{RegType::Qword, QByteArray(8, '\0')}}},
            "XMargin", 10, {"Failed to get data for 'XMargin'"});
        // The doubled quotes are part of the expected message text.
        row("bad FontColor text", {{"FontColor", sz("white")}}, "FontColor", clWhite,
            {"''white'' is not a valid integer value"});
        row("empty FontColor", {{"FontColor", sz("")}}, "FontColor", clWhite,
            {"'''' is not a valid integer value"});
        row("dword FontColor", {{"FontColor", dword(255)}}, "FontColor", clWhite,
            {"Invalid data type for 'FontColor'"});
        // The leading space alone makes the known name clRed unreadable.
        row("bad BackgroundColor", {{"BackgroundColor", sz(" clRed")}}, "BackgroundColor",
            clBackground, {"'' clRed'' is not a valid integer value"});
        row("sz MaxMottoLines", {{"MaxMottoLines", sz("5")}}, "MaxMottoLines", 3,
            {"Invalid data type for 'MaxMottoLines'"});
        row("sz RefreshBeforeDraw", {{"RefreshBeforeDraw", sz("1")}}, "RefreshBeforeDraw", true,
            {"Invalid data type for 'RefreshBeforeDraw'"});
        row("dword CurrentMottoFile", {{"CurrentMottoFile", dword(1)}}, "CurrentMottoFile",
            QString(), {"Invalid data type for 'CurrentMottoFile'"});
        // The stored 1 is ignored without an error.
        row("CleanupWhenExit never read", {{"CleanupWhenExit", dword(1)}}, "CleanupWhenExit",
            false);
    }
    void loadCases() {
        QFETCH(Seeds, seeds);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, errors);
        seed(seeds);
        MottoSettings s;
        MottoLook look;
        QCOMPARE(loadSettings(s, look), errors);
        QCOMPARE(field(s, look, name), expected);
    }

    void badValuesDoNotEndTheLoad() {
        // Good values follow bad ones on purpose: YMargin arriving as 33 shows that the load went
        // on after XMargin failed.
        seed({{"MaxMottoLines", dword(4)},
              {"FontColor", sz("nonsense")},
              {"FontCharset", dword(0)},
              {"XMargin", sz("10")},
              {"YMargin", dword(33)},
              {"AutoSwitchInterval", sz("1")}});
        MottoSettings s;
        MottoLook look;
        const QStringList errors = loadSettings(s, look);
        // in load order
        QCOMPARE(errors, (QStringList{"''nonsense'' is not a valid integer value",
                                      "Failed to get data for 'XMargin'",
                                      "Invalid data type for 'AutoSwitchInterval'"}));
        QCOMPARE(s.MaxMottoLines, 4);
        QCOMPARE(look.FontColor, clWhite);
        QCOMPARE(int(look.FontCharset), 0);
        QCOMPARE(s.CurrentFileLineNumber, 1);
        QCOMPARE(s.RefreshBeforeDraw, true);
        QCOMPARE(s.XMargin, 10);
        QCOMPARE(s.YMargin, 33);
        QCOMPARE(s.AutoSwitchInterval, 0);
        // a failed value is left as it was in the store
        Registry reg;
        QVERIFY(reg.OpenKey(SettingsKey, false));
        QCOMPARE(reg.ReadString("FontColor"), "nonsense");
    }

    void writeOrders() {
        QStringList seen;
        // The lambda holds a reference to seen, which is declared first and so outlives the
        // observer.
        const ScopedOverride observer(Registry::setWriteObserver,
                                      [&](const QString& key, const QString& name) {
                                          // On a mismatch this returns from the lambda only, so
                                          // the name would also be absent from seen.
                                          QCOMPARE(key, SettingsKey);
                                          seen << name;
                                      });
        MottoLook look;
        look.FontName = "宋体";
        look.FontSize = 20;
        look.FontColor = 0x00563412;
        look.FontCharset = 0;
        look.FontStyle = FontStyle::Bold | FontStyle::Strikeout;
        look.BackgroundColor = clBlack;
        storeFontLook(look);
        QCOMPARE(seen,
                 (QStringList{"FontName", "FontSize", "FontColor", "FontCharset", "FontStyle"}));
        seen.clear();
        storeBackgroundColor(look.BackgroundColor);
        QCOMPARE(seen, QStringList{"BackgroundColor"});

        MottoSettings s;
        s.CurrentMottoFile = "a.txt";
        // storePreferences() leaves this field out; it reaches the store through
        // storeCurrentFileLineNumber() further down.
        s.CurrentFileLineNumber = 40;
        s.MottoPosition = 2;
        s.MaxMottoLines = 5;
        s.XMargin = -3;
        s.YMargin = 25;
        s.RefreshBeforeDraw = false;
        s.RestoreWhenExit = true;
        s.VerticalText = true;
        // Set to true so that the check for a missing value below means something.
        s.CleanupWhenExit = true;
        s.AutoSwitchInterval = 15;
        seen.clear();
        storePreferences(s);
        QCOMPARE(seen, (QStringList{"MottoPosition", "MaxMottoLines", "CurrentMottoFile", "XMargin",
                                    "YMargin", "AutoSwitchInterval", "RefreshBeforeDraw",
                                    "RestoreWhenExit", "VerticalText"}));
        seen.clear();
        storeCurrentFileLineNumber(40);
        QCOMPARE(seen, QStringList{"CurrentFileLineNumber"});

        // types and texts as stored, and what the next start reads
        Registry reg;
        QVERIFY(reg.OpenKey(SettingsKey, false));
        // Compares the raw bytes, terminator included. This colour is written as $ and eight hex
        // digits, while clBlack is written by its name.
        QCOMPARE(reg.ReadValue("FontColor")->data, sz("$00563412").data);
        QCOMPARE(reg.ReadString("FontStyle"), "|Bold|Strikeout");
        QCOMPARE(reg.ReadString("BackgroundColor"), "clBlack");
        QCOMPARE(reg.ReadValue("RestoreWhenExit"), std::optional<RegValue>(dword(1)));
        QCOMPARE(reg.ReadValue("RefreshBeforeDraw"), std::optional<RegValue>(dword(0)));
        QVERIFY(!reg.ValueExists("CleanupWhenExit"));
        Registry::setStoreFile(m_world->home.storeFile()); // read the file afresh
        MottoSettings loaded;
        MottoLook loadedLook;
        QCOMPARE(loadSettings(loaded, loadedLook), QStringList());
        // The look is whole again only because the background colour was stored by its own call.
        QCOMPARE(loadedLook, look);
        s.CleanupWhenExit = false;
        QCOMPARE(loaded.CurrentMottoFile, s.CurrentMottoFile);
        QCOMPARE(loaded.CurrentFileLineNumber, 40);
        QCOMPARE(loaded.MottoPosition, s.MottoPosition);
        QCOMPARE(loaded.MaxMottoLines, s.MaxMottoLines);
        QCOMPARE(loaded.XMargin, s.XMargin);
        QCOMPARE(loaded.YMargin, s.YMargin);
        QCOMPARE(loaded.RefreshBeforeDraw, s.RefreshBeforeDraw);
        QCOMPARE(loaded.RestoreWhenExit, s.RestoreWhenExit);
        QCOMPARE(loaded.VerticalText, s.VerticalText);
        QCOMPARE(loaded.AutoSwitchInterval, s.AutoSwitchInterval);
        QCOMPARE(loaded.CleanupWhenExit, false);
    }

    void failedWriteKeepsEarlierValues() {
        {
            // Makes the key before the fork, in a block so that this Registry is gone when the
            // child starts.
            Registry reg;
            QVERIFY(reg.OpenKey(SettingsKey, true));
        }
        // the disk fills up right after the third value of the preferences
        const int code = inChild([] {
            // Going over the file size limit raises this signal, which ends the process by
            // default. Ignored, it leaves the write to fail with an error that can be caught.
            std::signal(SIGXFSZ, SIG_IGN);
            const ScopedOverride observer(
                Registry::setWriteObserver, [](const QString&, const QString& name) {
                    if (name != "CurrentMottoFile")
                        return;
                    struct rlimit lim {};
                    ::getrlimit(RLIMIT_FSIZE, &lim);
                    // Lowers the soft limit to the file's present size, so the file cannot grow
                    // any further. The limit dies with the child.
                    lim.rlim_cur = rlim_t(QFileInfo(Registry::storeFile()).size());
                    ::setrlimit(RLIMIT_FSIZE, &lim);
                });
            MottoSettings s;
            s.MottoPosition = 4;
            s.MaxMottoLines = 8;
            s.CurrentMottoFile = "b.txt";
            s.XMargin = 77;
            try {
                storePreferences(s);
            } catch (const PlatformError& e) {
                // Exit codes: 0 for the expected error, 2 for another PlatformError, 1 when
                // nothing was thrown. inChild() adds 99 for other exceptions and -1 for a killed
                // child.
                return e.message() == "Failed to set data for 'XMargin'" ? 0 : 2;
            }
            return 1;
        });
        QCOMPARE(code, 0);
        // The child wrote the file from its own process, so the store is set again before the
        // parent reads it.
        Registry::setStoreFile(m_world->home.storeFile());
        Registry reg;
        QVERIFY(reg.OpenKey(SettingsKey, false));
        // Nothing is rolled back, and nothing after the failed XMargin is written.
        QCOMPARE(reg.ValueNames(),
                 (QStringList{"MottoPosition", "MaxMottoLines", "CurrentMottoFile"}));
        QCOMPARE(reg.ReadInteger("MottoPosition"), 4);
        QCOMPARE(reg.ReadInteger("MaxMottoLines"), 8);
        QCOMPARE(reg.ReadString("CurrentMottoFile"), "b.txt");
    }

    void deleteSettingsKeyKeepsParent() {
        storeBackgroundColor(clRed());
        storeCurrentFileLineNumber(9);
        {
            Registry reg;
            // A subkey with a value in it, so the deletion has to take the whole tree.
            QVERIFY(reg.OpenKey(SettingsKey + "\\Sub", true));
            reg.WriteInteger("Deep", 1);
        }
        deleteSettingsKey();
        Registry reg;
        QVERIFY(!reg.KeyExists(SettingsKey));
        QVERIFY(!reg.KeyExists(SettingsKey + "\\Sub"));
        QVERIFY(reg.KeyExists("Software\\Quorvane"));
        deleteSettingsKey(); // nothing left to delete: no error

        // the next start shows every default
        Registry::setStoreFile(m_world->home.storeFile());
        MottoSettings s;
        MottoLook look;
        QCOMPARE(loadSettings(s, look), QStringList());
        // 9 was stored above, so 1 can only be the default.
        QCOMPARE(s.CurrentFileLineNumber, 1);
        QCOMPARE(look, MottoLook());
    }

private:
    static std::int32_t clRed() { return 0x000000FF; }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
