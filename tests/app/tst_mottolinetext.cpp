#include "app/CanvasImage.h"
#include "app/Fonts.h"
#include "app/VelmoraMainForm.h"
#include "desktop/Registry.h"
#include "mottos/MottoFile.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "prefs/PreviewMemo.h"
#include "prefs/SpinEdit.h"
#include "support/AppWorld.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace velmora;

// Characters that Qt's text boxes and text layout take for line breaks or frame marks, inside
// a line of a motto file: the line stays one line in the editor, the drawing and the preview.
namespace {

// The canvas after writing the first motto of the file.
QImage drawnMotto(const QString& fileText, int* editorLines = nullptr) {
    AppWorld world;
    world.useMottoFile("\xEF\xBB\xBF" + fileText.toUtf8());
    {
        Registry reg;
        reg.OpenKey("Software\\Quorvane\\Velmora", true);
        reg.WriteInteger("MaxMottoLines", 3);
        reg.WriteInteger("RefreshBeforeDraw", 0);
    }
    TVelmoraMainForm window(world.state);
    if (editorLines)
        *editorLines = window.memMotto->document()->blockCount();
    window.tbtnDrawMotto->click();
    return window.Image1->canvas().copy();
}

} // namespace

class TestMottoLineText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerFontSubstitutions(); }

    void editorAndDrawingShowOneLinePerFileLine_data() {
        QTest::addColumn<QString>("separator");
        QTest::newRow("line separator") << QString(QChar(0x2028));
        QTest::newRow("paragraph separator") << QString(QChar(0x2029));
        QTest::newRow("frame mark") << QString(QChar(0xFDD0));
    }
    void editorAndDrawingShowOneLinePerFileLine() {
        QFETCH(QString, separator);
        int editorLines = 0;
        const QImage withSeparator =
            drawnMotto("First" + separator + "half\nSecond\nThird\n", &editorLines);
        QCOMPARE(editorLines, 3);
        // The third line is drawn: the picture differs from one without it.
        const QImage withoutThird = drawnMotto("First" + separator + "half\nSecond\n");
        QVERIFY(withSeparator != withoutThird);
        const QImage otherThird = drawnMotto("First" + separator + "half\nSecond\nThirx\n");
        QVERIFY(withSeparator != otherThird);
    }

    // The preview holds as many lines as the content list, so a click picks the line the
    // content list has there.
    void previewLinesMatchTheContentList() {
        TempHome home;
        const QString folder = home.path() + "/mottoes/";
        QDir().mkpath(folder);
        const QString text =
            QStringLiteral("a\u2028b\nc\u2029d\ne\uFDD0f\ng\u00A0h\nTarget\nAfter\n");
        QFile file(folder + "m.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF" + text.toUtf8());
        file.close();
        const QStringList content = LoadMottoFile(folder, "m.txt");
        QCOMPARE(content.size(), 6);

        TPagesDlg dlg;
        MottoSettings settings;
        settings.CurrentMottoFile = "m.txt";
        settings.CurrentFileLineNumber = 1;
        settings.MaxMottoLines = 3;
        preparePreferences(dlg, settings, folder);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.PageControl1->setCurrentIndex(1);
        QCOMPARE(dlg.memPreview->lineCount(), int(content.size()));
        QCOMPARE(dlg.memPreview->lines().at(3), QStringLiteral("g\u00A0h"));
        QTextCursor c(dlg.memPreview->document()->findBlockByNumber(4));
        QTest::mouseClick(dlg.memPreview->viewport(), Qt::LeftButton, {},
                          dlg.memPreview->cursorRect(c).center() + QPoint(6, 0));
        const int picked = dlg.seFileLineNumber->Value();
        QCOMPARE(content.at(picked - 1), QStringLiteral("Target"));
    }
};

QTEST_MAIN(TestMottoLineText)
#include "tst_mottolinetext.moc"
