#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "support/TempHome.h"

#include <QComboBox>
#include <QtTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::MottoLook)

namespace {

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
    return nullptr;
}

} // namespace

class FontChooserTest : public QObject {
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
        dialog.setChoice(look("宋体", 12, 0x00FFFF, 134, {}));
        QComboBox* colours = colourList(dialog);
        QVERIFY(colours);
        QCOMPARE(colours->count(), 16);
        const QStringList names = {"黑色",   "褐红色", "绿色",   "橄榄色", "深蓝色", "紫色",
                                   "深青色", "灰色",   "银色",   "红色",   "酸橙色", "黄色",
                                   "蓝色",   "紫红色", "水绿色", "白色"};
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(colours->itemText(i), names[i]);
            QCOMPARE(colours->itemData(i).toInt(), kBasicColors[i].value);
        }
        QCOMPARE(colours->currentText(), QStringLiteral("黄色"));

        // A colour that is none of them is offered as well, and kept.
        dialog.setChoice(look("宋体", 12, 0x00563412, 134, {}));
        QCOMPARE(colours->count(), 17);
        QCOMPARE(colours->currentIndex(), 16);
        QCOMPARE(dialog.choice().FontColor, 0x00563412);
    }

    void seamAnswersOnce() {
        TempHome home;
        FontChooser dialog;
        dialog.setChoice(MottoLook());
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
        QCOMPARE(FontChooser::lastOffered().FontName, answer.FontName);
    }
};

QTEST_MAIN(FontChooserTest)
#include "tst_fontchooser.moc"
