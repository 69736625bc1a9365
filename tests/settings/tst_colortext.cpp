/*
 * Checks the text forms of colours and font styles and the point/pixel conversions against fixed
 * tables. The tables pin single results, including the exact error text for rejected colour
 * strings, while sweeps confirm that what one function writes its counterpart reads back to the
 * same value. conversionError turns the exception of a failed parse into a string, so both
 * outcomes can be compared. One test points the registry store at a temporary home to control a
 * system colour, and main creates the GUI application before the tests run.
 */
#include "base/PlatformError.h"
#include "desktop/Registry.h"
#include "settings/ColorText.h"
#include "settings/FontStyleText.h"
#include "settings/MottoLook.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"

#include <QGuiApplication>
#include <QSet>
#include <QtTest>

using namespace velmora;

namespace {
// Runs the conversion just for its exception. An empty result means the text was accepted, so a
// caller that also needs the value must call StringToColor again.
QString conversionError(const QString& text) {
    try {
        StringToColor(text);
    } catch (const PlatformError& e) {
        return e.message();
    }
    return QString();
}
} // namespace

// Qt Test finds tests by slot name and pairs a slot with the one of the same name plus _data,
// which supplies its rows. Renaming one of a pair breaks the link, and QFETCH needs the column's
// exact name and type.
class TestColorText : public QObject {
    Q_OBJECT
private slots:
    void identTable() {
        QCOMPARE(ColorIdents().size(), size_t(52));
        QSet<QString> names;
        QSet<std::int32_t> values;
        QSet<int> systemIndexes;
        for (const ColorIdent& ident : ColorIdents()) {
            // Upper-casing makes names that differ just in case collide in the set, since reading
            // a name ignores case. Distinct values in turn keep the way back from value to name
            // unambiguous.
            names.insert(QString::fromLatin1(ident.name).toUpper());
            values.insert(ident.value);
            // System colours have the top bit set and so are negative as int32. Their low byte is
            // the index: 0xFF000015 & 0xFF = 21.
            if (ident.value < 0)
                systemIndexes.insert(ident.value & 0xFF);
        }
        QCOMPARE(names.size(), 52);
        QCOMPARE(values.size(), 52);
        // every system colour index 0..30 except 25
        QCOMPARE(systemIndexes.size(), 30);
        for (int i = 0; i <= 30; ++i)
            QCOMPARE(systemIndexes.contains(i), i != 25);
    }

    void colorToString_data() {
        QTest::addColumn<std::int32_t>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("white") << std::int32_t(0x00FFFFFF) << "clWhite";
        QTest::newRow("red") << std::int32_t(0x000000FF) << "clRed";
        QTest::newRow("black") << std::int32_t(0) << "clBlack";
        // Literals above 0x7FFFFFFF are unsigned int, while a cell must have exactly the column's
        // type, hence the cast.
        QTest::newRow("background") << std::int32_t(0xFF000001) << "clBackground";
        QTest::newRow("sky blue") << std::int32_t(0x00F0CAA6) << "clSkyBlue";
        QTest::newRow("none") << std::int32_t(0x1FFFFFFF) << "clNone";
        QTest::newRow("default") << std::int32_t(0x20000000) << "clDefault";
        QTest::newRow("3D light") << std::int32_t(0xFF000016) << "cl3DLight";
        // A value without an identifier becomes '$' and eight hex digits. That includes system
        // index 25, which the table leaves out, and -1, which is shown by its bit pattern.
        QTest::newRow("rgb") << std::int32_t(0x00563412) << "$00563412";
        QTest::newRow("system 25") << std::int32_t(0xFF000019) << "$FF000019";
        QTest::newRow("hex letters upper") << std::int32_t(0x00ABCDEF) << "$00ABCDEF";
        QTest::newRow("minus one") << std::int32_t(-1) << "$FFFFFFFF";
        QTest::newRow("one") << std::int32_t(1) << "$00000001";
    }
    void colorToString() {
        QFETCH(std::int32_t, color);
        QFETCH(QString, text);
        QCOMPARE(ColorToString(color), text);
    }

    void stringToColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::int32_t>("color");
        QTest::addColumn<bool>("fails");
        auto ok = [](const char* name, const QString& t, std::int32_t c) {
            QTest::newRow(name) << t << c << false;
        };
        // The 0 merely fills the colour column; stringToColor ignores it when fails is set.
        auto bad = [](const char* name, const QString& t) {
            QTest::newRow(name) << t << 0 << true;
        };
        ok("upper ident", "CLWHITE", 0x00FFFFFF);
        ok("lower ident", "clwhite", 0x00FFFFFF);
        ok("mixed ident", "ClBaCkGrOuNd", std::int32_t(0xFF000001));
        ok("digit in ident", "CL3ddKSHADOW", std::int32_t(0xFF000015));
        ok("dollar hex", "$00563412", 0x00563412);
        ok("0x hex", "0x563412", 0x00563412);
        ok("0X hex", "0X563412", 0x00563412);
        ok("x hex", "x563412", 0x00563412);
        ok("X hex", "X563412", 0x00563412);
        ok("lower hex digits", "$00abcdef", 0x00ABCDEF);
        // 5649426 = 0x56 * 65536 + 0x34 * 256 + 0x12, the same colour as in the hex rows.
        ok("decimal", "5649426", 0x00563412);
        ok("leading spaces", "   42", 42);
        ok("plus", "+42", 42);
        ok("minus", "-42", -42);
        // The sign goes before the hex prefix. Unsigned hex may fill all 32 bits, so $FFFFFFFF
        // wraps to -1, whereas decimal text must stay within the signed range.
        ok("minus hex", "-$10", -16);
        ok("all ones hex", "$FFFFFFFF", -1);
        ok("system colour hex", "$FF000019", std::int32_t(0xFF000019));
        ok("int max", "2147483647", 2147483647);
        // The magnitude 2147483648 does not fit as a positive int32, so the range check has to
        // take the sign into account.
        ok("int min", "-2147483648", std::numeric_limits<std::int32_t>::min());
        ok("leading zeros", "000012", 12);
        bad("empty", "");
        // Spaces are skipped in front of a number but not in front of an identifier, and no blank
        // may follow either.
        bad("leading blank ident", " clWhite");
        bad("trailing blank ident", "clWhite ");
        bad("trailing blank number", "42 ");
        bad("unknown word", "white");
        bad("non-ascii fold", QString::fromUtf8("ｃｌWhite"));
        bad("dotless i", QString::fromUtf8("clWh\u0131te"));
        bad("long s", QString::fromUtf8("cl\u017Filver"));
        bad("tab before number", "\t42");
        bad("decimal overflow", "2147483648");
        bad("decimal underflow", "-2147483649");
        // This value needs 33 bits, one more than a colour holds.
        bad("nine hex digits", "$100000000");
        bad("prefix only", "$");
        bad("0x only", "0x");
        bad("sign only", "-");
        bad("double sign", "--1");
        bad("space after sign", "- 1");
        bad("bad hex digit", "$12G4");
        bad("decimal with hex digit", "12a");
        bad("fraction", "1.5");
    }
    void stringToColor() {
        QFETCH(QString, text);
        QFETCH(std::int32_t, color);
        QFETCH(bool, fails);
        if (fails) {
            // The message puts two single quotes on each side of the text and keeps the text as
            // given, blanks included.
            QCOMPARE(conversionError(text), "''" + text + "'' is not a valid integer value");
        } else {
            // Asking for the error first reports an unexpected rejection with its message instead
            // of letting the exception escape from the slot.
            QCOMPARE(conversionError(text), QString());
            QCOMPARE(StringToColor(text), color);
        }
    }

    void everyIdentReadsBack() {
        for (const ColorIdent& ident : ColorIdents()) {
            const QString name = QString::fromLatin1(ident.name);
            QCOMPARE(ColorToString(ident.value), name);
            QCOMPARE(StringToColor(ColorToString(ident.value)), ident.value);
            QCOMPARE(StringToColor(name.toUpper()), ident.value);
            QCOMPARE(StringToColor(name.toLower()), ident.value);
        }
    }

    void sweepReadsBack() {
        // a stride through the whole 32-bit range plus the edges of each kind of value
        QList<quint32> values = {0u,          1u,          0xFFu,       0x00FFFFFFu, 0x01000000u,
                                 0x1FFFFFFEu, 0x1FFFFFFFu, 0x20000000u, 0x20000001u, 0x7FFFFFFFu,
                                 0x80000000u, 0xFEFFFFFFu, 0xFF000000u, 0xFF000019u, 0xFF00001Fu,
                                 0xFF0000FFu, 0xFFFFFFFFu};
        // The counter is 64 bits wide because a 32-bit one would wrap before passing the limit and
        // never end. The stride yields 271 values, 0 to 270 times 15852243.
        for (quint64 v = 0; v <= 0xFFFFFFFFull; v += 0x00F1E2D3ull)
            values << quint32(v);
        for (quint32 i = 0; i < 256; ++i)
            values << (0xFF000000u | i);
        for (quint32 u : values) {
            const auto color = std::int32_t(u);
            const QString text = ColorToString(color);
            QVERIFY(text.startsWith("cl") || (text.size() == 9 && text.startsWith('$')));
            QCOMPARE(StringToColor(text), color);
        }
    }

    // Inside the class the plain name means this slot, so the function under test needs its
    // namespace. Red sits in the low byte: 0x00563412 gives red 0x12, green 0x34 and blue 0x56.
    void colorValueToQColor() {
        QCOMPARE(velmora::colorValueToQColor(0x00563412), QColor(0x12, 0x34, 0x56));
        QCOMPARE(velmora::colorValueToQColor(clWhite), QColor(255, 255, 255));
        QCOMPARE(qColorToColorValue(QColor(255, 255, 255)), clWhite);
        QCOMPARE(ColorToString(qColorToColorValue(QColor(255, 255, 255))), "clWhite");
        QCOMPARE(qColorToColorValue(QColor(0x12, 0x34, 0x56)), 0x00563412);

        // any negative value is a system colour by its low byte: 1 is the desktop background
        TempHome home;
        // Declared after home and therefore destroyed before it, so the override does not outlive
        // the directory its file is in.
        const ScopedOverride store(Registry::setStoreFile, home.storeFile());
        {
            Registry reg;
            QVERIFY(reg.OpenKey("Control Panel\\Colors", true));
            reg.WriteString("Background", "10 20 30");
        }
        QCOMPARE(velmora::colorValueToQColor(clBackground), QColor(10, 20, 30));
        QCOMPARE(velmora::colorValueToQColor(std::int32_t(0x80000001)), QColor(10, 20, 30));
    }

    // The bits are Bold 1, Italic 2, Underline 4 and Strikeout 8, so 10 is Italic plus Strikeout.
    // Every name carries its own leading bar, the first one too.
    void fontStyleText_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 0 << "";
        QTest::newRow("bold") << 1 << "|Bold";
        QTest::newRow("bold underline") << 5 << "|Bold|Underline";
        QTest::newRow("italic strikeout") << 10 << "|Italic|Strikeout";
        QTest::newRow("all") << 15 << "|Bold|Italic|Underline|Strikeout";
    }
    void fontStyleText() {
        QFETCH(int, bits);
        QFETCH(QString, text);
        QCOMPARE(FontStyleToText(FontStyles::fromInt(bits)), text);
    }

    // The rows describe a case-sensitive search for a bar plus the name anywhere in the text, not
    // a split into words: "|Boldface" counts as Bold, and the noisy row still gives 8 + 4 = 12.
    void textToFontStyle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bits");
        QTest::newRow("reversed order") << "|Italic|Bold" << 3;
        QTest::newRow("no bar") << "Bold" << 0;
        QTest::newRow("lower case") << "|bold" << 0;
        QTest::newRow("prefix of a longer word") << "|Boldface" << 1;
        QTest::newRow("twice") << "|Bold|Bold" << 1;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("noise around") << "x|Strikeout y |Underline" << 12;
        QTest::newRow("set notation") << "[fsBold]" << 0;
    }
    void textToFontStyle() {
        QFETCH(QString, text);
        QFETCH(int, bits);
        QCOMPARE(TextToFontStyle(text).toInt(), bits);
    }

    void everyStyleReadsBack() {
        for (int bits = 0; bits < 16; ++bits) {
            const FontStyles style = FontStyles::fromInt(bits);
            QCOMPARE(TextToFontStyle(FontStyleToText(style)), style);
        }
    }

    // The result is a * b / c rounded to nearest, with halves going away from zero. Division by
    // zero and overflow both give -1, which a caller can't tell from a real -1.
    void mulDiv_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("32pt at 96") << 32 << 96 << 72 << 43;    // 42.67
        QTest::newRow("-43px to pt") << -43 << 72 << 96 << -32; // -32.25
        QTest::newRow("half up") << 3 << 1 << 2 << 2;
        QTest::newRow("negative half away from zero") << -3 << 1 << 2 << -2;
        QTest::newRow("negative divisor") << 3 << 1 << -2 << -2;
        QTest::newRow("exact") << 10 << 72 << 96 << 8; // 7.5 -> 8
        QTest::newRow("divide by zero") << 5 << 5 << 0 << -1;
        QTest::newRow("overflow") << 2147483647 << 2 << 1 << -1;
        // The product 4294967294 exceeds 32 bits although the quotient fits, so the multiplication
        // must be done in a wider type.
        QTest::newRow("large product fits") << 2147483647 << 2 << 2 << 2147483647;
    }
    void mulDiv() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(MulDiv(a, b, c), result);
    }

    void fontSizeAndHeight() {
        const MottoLook look;
        QCOMPARE(look.FontSize, 32);
        // Sizes in points become negative pixel heights: 32 * 96 / 72 = 42.67, rounded to 43 and
        // negated.
        QCOMPARE(FontHeightFromSize(look.FontSize), -43);
        QCOMPARE(FontSizeFromHeight(-43), 32);
        QCOMPARE(FontHeightFromSize(32, 120), -53); // 53.33
        QCOMPARE(FontSizeFromHeight(-53, 120), 32); // 31.8
        QCOMPARE(FontSizeFromHeight(15), -11);      // a cell height reads negative
        // Rounding to whole pixels is off by at most half a pixel, which is 0.375 point at 96 dpi,
        // so rounding back recovers the size.
        for (int points = 1; points <= 200; ++points)
            QCOMPARE(FontSizeFromHeight(FontHeightFromSize(points)), points);
    }

    void lookDefaults() {
        const MottoLook look;
        QCOMPARE(look.FontName, QString::fromUtf8("楷体_GB2312"));
        QCOMPARE(look.FontColor, 0x00FFFFFF);
        QCOMPARE(int(look.FontCharset), 134);
        QCOMPARE(look.FontStyle.toInt(), 0);
        QCOMPARE(look.BackgroundColor, std::int32_t(0xFF000001));
        QCOMPARE(ColorToString(look.BackgroundColor), "clBackground");
    }
};

// System colours come from the palette, which needs a GUI application; no window is shown.
int main(int argc, char** argv) {
#ifndef Q_OS_WIN // Windows: the tier's own platform, the system's colours
    // Must be set before the application object exists, because its constructor picks the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QGuiApplication app(argc, argv);
    TestColorText test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_colortext.moc"
