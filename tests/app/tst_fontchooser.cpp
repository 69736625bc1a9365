/*
 * Exercises the font dialog from three sides: values put in with setChoice and read back with
 * choice, text typed into its fields, and answers prepared in advance for run. Each test builds
 * its own dialog inside its own temporary home. The substitutions for the Chinese face names are
 * registered once, before the first test.
 */
#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace velmora;

// Lets a MottoLook travel through the QVariant columns of the test data.
Q_DECLARE_METATYPE(velmora::MottoLook)

namespace {

// The background is a fixed, unusual colour that the caller cannot choose, so a round trip also
// shows whether the dialog carries that field through.
MottoLook look(const QString& name, int size, std::int32_t color, int charset, FontStyles style) {
    MottoLook result;
    result.FontName = name;
    result.FontSize = size;
    result.FontColor = color;
    result.FontCharset = std::uint8_t(charset);
    result.FontStyle = style;
    result.BackgroundColor = 0x00336699;
    return result;
}

QComboBox* colourList(FontChooser& dialog) {
    // The colour list is the combo box holding colour values.
    for (QComboBox* box : dialog.findChildren<QComboBox*>())
        if (box->findText(QStringLiteral("黑色")) >= 0)
            return box;
    // Callers check for null before they use the list.
    return nullptr;
}

} // namespace

class TestFontChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerFontSubstitutions(); }

    void roundTrip_data() {
        QTest::addColumn<MottoLook>("value");
        QTest::newRow("default") << MottoLook();
        QTest::newRow("bold italic")
            << look("宋体", 20, clWhite, 0, FontStyle::Bold | FontStyle::Italic);
        QTest::newRow("effects") << look("AR PL UKai CN", 13, 0x000080, 136,
                                         FontStyle::Underline | FontStyle::Strikeout);
        // Neither the face nor the colour is among the dialog's own entries, and both must still
        // come back exactly as given.
        QTest::newRow("unknown face and charset")
            << look("No Such Face", 72, 0x00563412, 255, FontStyle::Italic);
        QTest::newRow("system colour") << look("楷体_GB2312", 32, clBackground, 134, {});
    }

    void roundTrip() {
        QFETCH(MottoLook, value);
        TempHome home;
        FontChooser dialog;
        dialog.setChoice(value);
        QCOMPARE(dialog.choice(), value);
    }

    void basicColours() {
        TempHome home;
        FontChooser dialog;
        // Red is the low byte of a colour, so 0x00FFFF is full red and green, which is yellow.
        // Read in the usual web order it would be cyan.
        dialog.setChoice(look("宋体", 12, 0x00FFFF, 134, {}));
        QComboBox* colours = colourList(dialog);
        QVERIFY(colours);
        QCOMPARE(colours->count(), 16);
        const QStringList names = {"黑色",   "褐红色", "绿色",   "橄榄色", "深蓝色", "紫色",
                                   "深青色", "灰色",   "银色",   "红色",   "酸橙色", "黄色",
                                   "蓝色",   "紫红色", "水绿色", "白色"};
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(colours->itemText(i), names[i]);
            // Names and values have to follow the order of kBasicColors, as both are compared by
            // index.
            QCOMPARE(colours->itemData(i).toInt(), kBasicColors[i].value);
        }
        QCOMPARE(colours->currentText(), QStringLiteral("黄色"));

        // A colour that is none of them is offered as well, and kept.
        dialog.setChoice(look("宋体", 12, 0x00563412, 134, {}));
        // The extra colour is appended as the 17th entry at index 16, so the first sixteen keep
        // their places.
        QCOMPARE(colours->count(), 17);
        QCOMPARE(colours->currentIndex(), 16);
        QCOMPARE(dialog.choice().FontColor, 0x00563412);
    }

    // What a user types into the face and size fields: OK stays disabled for what cannot be
    // drawn, and a size with a decimal is rounded, not read without its point.
    void typedValues_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("expected"); // 0: OK disabled
        QTest::newRow("whole size") << "Serif"
                                    << "14" << 14;
        // A half rounds up, so 10.5 gives 11. The next row shows that a comma is accepted as the
        // decimal sign and 9,4 gives 9.
        QTest::newRow("decimal size") << "Serif"
                                      << "10.5" << 11;
        QTest::newRow("decimal comma") << "Serif"
                                       << "9,4" << 9;
        QTest::newRow("empty size") << "Serif"
                                    << "" << 0;
        QTest::newRow("zero size") << "Serif"
                                   << "0" << 0;
        QTest::newRow("size too large") << "Serif"
                                        << "5000" << 0;
        QTest::newRow("empty face") << ""
                                    << "12" << 0;
        // Spaces alone count as no face.
        QTest::newRow("blank face") << "   "
                                    << "12" << 0;
    }
    void typedValues() {
        QFETCH(QString, face);
        QFETCH(QString, size);
        QFETCH(int, expected);
        TempHome home;
        FontChooser dialog;
        dialog.setChoice(look("楷体_GB2312", 20, clWhite, 134, {}));
        dialog.show();
        const auto edits = dialog.findChildren<QLineEdit*>();
        // The loop below relies on this order: index 0 is the face and index 1 the size.
        QCOMPARE(edits.size(), 2); // face, then size
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        for (int i = 0; i < 2; ++i) {
            edits[i]->selectAll();
            // The old text is deleted explicitly, because typing an empty string sends no keys and
            // would leave the previous entry for the empty rows.
            QTest::keyClick(edits[i], Qt::Key_Delete);
            QTest::keyClicks(edits[i], i == 0 ? face : size);
        }
        QCOMPARE(ok->isEnabled(), expected > 0);
        // With OK disabled the choice is not examined; these rows only require that it cannot be
        // confirmed.
        if (expected > 0) {
            QCOMPARE(dialog.choice().FontSize, expected);
            QCOMPARE(dialog.choice().FontName, face);
        }
    }

    // A prepared answer or cancel lets run return without a user. Each one serves a single run,
    // which is why the second run needs its own.
    void seamAnswersOnce() {
        TempHome home;
        FontChooser dialog;
        dialog.setChoice(MottoLook());
        // This look carries the background 0x00336699 from the helper, which must not end up in
        // the dialog's choice.
        const MottoLook answer = look("宋体", 9, clBlack, 0, FontStyle::Bold);
        FontChooser::setNextAnswer(answer);
        QVERIFY(dialog.run());
        QCOMPARE(dialog.choice().FontName, answer.FontName);
        QCOMPARE(dialog.choice().FontSize, 9);
        // The background colour passes through from what the dialog was offered.
        QCOMPARE(dialog.choice().BackgroundColor, MottoLook().BackgroundColor);
        QVERIFY(!FontChooser::hasNextAnswer());
        FontChooser::setNextCancel();
        QVERIFY(!dialog.run());
        // The second run was offered the first run's answer, so an accepted choice stays in the
        // dialog for the next time.
        QCOMPARE(FontChooser::lastOffered().FontName, answer.FontName);
    }
};

QTEST_MAIN(TestFontChooser)
#include "tst_fontchooser.moc"
