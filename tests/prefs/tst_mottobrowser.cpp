/*
 * Drives the motto page of the preferences dialog with mouse and key events and checks how the
 * file box, the line field and the preview follow one another. Before each test a fresh folder of
 * sample files and a dialog not yet shown are built; many tests then go through openOn(), which
 * prepares the dialog, shows it and turns to the second page. The field and GotoLine() count lines
 * from 1, while blockStart(), pointOfLine() and firstVisibleLine() count from 0, so expected
 * numbers differ by one. The last test leaves the dialog aside and feeds raw bytes to
 * previewEndsWithLineBreak().
 */
#include "desktop/Shell.h"
#include "helpers/PrefsFixture.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "prefs/PreviewMemo.h"
#include "prefs/PreviewText.h"
#include "prefs/SpinEdit.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace velmora;
using prefsfixture::makeMottoFolder;
using prefsfixture::numberedLines;
using prefsfixture::writeFile;

class TestMottoBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clickFifthLine();
    void clickBeyondLineLimit();
    void keyUpTakesCaretLine();
    void typingFileNameLetterByLetter();
    void pickingFileResetsLine();
    void lineOnePastTheEnd_data();
    void lineOnePastTheEnd();
    void emptyPreviewLineOne();
    void upButtonThenClickIntoField();
    void openingPageGoesToLine();
    void gotoLineEndsSilentlyWhenHidden();
    void folderLabelOpensMottoFolder();
    void previewNeverWraps();
    void missingFileLeavesPreviewEmpty();
    void previewLineBreakAtEnd_data();
    void previewLineBreakAtEnd();

private:
    // The dialog prepared for `file` in a fresh motto folder, shown on its second page.
    void openOn(const QString& file);
    // Offset of a line's first character, to compare with caretPosition(). The line must exist: Qt
    // reports position 0 for a block that is not there, which would pass for the first line.
    int blockStart(int line0) const {
        return dlg->memPreview->document()->findBlockByNumber(line0).position();
    }
    // The point is in viewport coordinates and follows the current scroll position, so the line
    // has to be in view before the click. The 6 pixels move the point off the caret's own edge and
    // into the text.
    QPoint pointOfLine(int line0) const {
        QTextCursor c(dlg->memPreview->document()->findBlockByNumber(line0));
        return dlg->memPreview->cursorRect(c).center() + QPoint(6, 0);
    }

    // Declared before dlg, so that even without cleanup() the dialog would be destroyed before the
    // folder it reads from.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<TPagesDlg> dlg;
    MottoSettings settings;
    // Ends with a separator: file names are appended to it directly.
    QString folder;
};

// Qt Test runs this before every test function and every data row. The test object lives on
// between them, so settings is assigned anew to drop what the last test left there.
void TestMottoBrowser::init() {
    home = std::make_unique<TempHome>();
    folder = makeMottoFolder(home->path());
    // 500 lines more than the line field can show; clickBeyondLineLimit() depends on that.
    writeFile(folder + "long.txt", numberedLines(2500));
    writeFile(folder + "thirty.txt", numberedLines(30));
    // The flag decides whether the last line ends with a line break. These two files differ in
    // nothing else.
    writeFile(folder + "five.txt", numberedLines(5, true));
    writeFile(folder + "five-open.txt", numberedLines(5, false));
    // Three lines on disk, two in the preview, which leaves out the line that begins with #.
    writeFile(folder + "ab.txt", "alpha\n#note\nbeta\n");
    settings = MottoSettings{};
    settings.CurrentFileLineNumber = 1;
    settings.MaxMottoLines = 3;
    settings.XMargin = settings.YMargin = 10;
    dlg = std::make_unique<TPagesDlg>();
}

// The dialog goes first, while its motto folder still exists.
void TestMottoBrowser::cleanup() {
    dlg.reset();
    home.reset();
}

// A failed check in here returns from this helper alone, so the calling test goes on to its next
// statement.
void TestMottoBrowser::openOn(const QString& file) {
    settings.CurrentMottoFile = file;
    preparePreferences(*dlg, settings, folder);
    dlg->show();
    // Focus and key checks need an active window, not just a visible one.
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    dlg->PageControl1->setCurrentIndex(1);
    QVERIFY(dlg->memPreview->isVisible());
}

// The click lands on block 4, so the field must show 5. The caret ends at the start of that line,
// not at the character under the mouse.
void TestMottoBrowser::clickFifthLine() {
    openOn("thirty.txt");
    QCOMPARE(dlg->memPreview->firstVisibleLine(), 0);
    QTest::mouseClick(dlg->memPreview->viewport(), Qt::LeftButton, {}, pointOfLine(4));
    QCOMPARE(dlg->seFileLineNumber->Value(), 5);
    QVERIFY(dlg->MottoLineChanged);
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(4));
    QVERIFY(!dlg->memPreview->textCursor().hasSelection());
    QCOMPARE(dlg->memPreview->firstVisibleLine(), 0); // not scrolled to the top
    QVERIFY(dlg->memPreview->hasFocus());
}

void TestMottoBrowser::clickBeyondLineLimit() {
    openOn("long.txt");
    QCOMPARE(dlg->memPreview->lineCount(), 2500);
    // Without wrapping the scroll bar counts lines, so 2097 puts block 2097 at the top and block
    // 2099 two lines below it, within reach of the click.
    dlg->memPreview->verticalScrollBar()->setValue(2097);
    QCoreApplication::processEvents();
    QTest::mouseClick(dlg->memPreview->viewport(), Qt::LeftButton, {}, pointOfLine(2099));
    QCOMPARE(dlg->seFileLineNumber->Value(), 2000);
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(1999));
    QCOMPARE(dlg->memPreview->textCursor().block().text(), QStringLiteral("L2000"));
    // The view has to follow the caret back from 2097. Block 1999 must be at or below the top
    // line, but it need not be the top line itself.
    const int first = dlg->memPreview->firstVisibleLine();
    QVERIFY2(first <= 1999 && first > 1990, qPrintable(QString::number(first)));
}

void TestMottoBrowser::keyUpTakesCaretLine() {
    openOn("thirty.txt");
    QTest::mouseClick(dlg->memPreview->viewport(), Qt::LeftButton, {}, pointOfLine(1));
    QCOMPARE(dlg->seFileLineNumber->Value(), 2);
    QTest::keyClick(dlg->memPreview, Qt::Key_Down);
    QCOMPARE(dlg->seFileLineNumber->Value(), 3);
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(2));
}

void TestMottoBrowser::typingFileNameLetterByLetter() {
    openOn("");
    QVERIFY(!dlg->MottoFileChanged);
    dlg->cboxMottoFiles->setFocus();
    const QString name = QStringLiteral("ab.txt");
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Set again before each letter; otherwise the field would still show 1 from the letter
        // before and the reset could not be seen.
        dlg->seFileLineNumber->setValue(9);
        QTest::keyClick(dlg->cboxMottoFiles, name.at(i).toLatin1());
        // Inline completion would fill in the rest of ab.txt after the first letter and fail here.
        QCOMPARE(dlg->cboxMottoFiles->currentText(), name.left(i + 1));
        QCOMPARE(dlg->seFileLineNumber->Value(), 1); // each letter resets the line
        QVERIFY(dlg->MottoFileChanged);
        // "a", "ab", "ab." and so on name no file, so the preview stays empty until the last
        // letter completes the name.
        if (i + 1 < name.size())
            QCOMPARE(dlg->memPreview->lineCount(), 0);
    }
    QCOMPARE(dlg->memPreview->lines(), QStringList({"alpha", "beta"}));
    // Leaving the field is no further choice.
    dlg->MottoFileChanged = false;
    dlg->seMaxMottoLines->setFocus();
    QVERIFY(!dlg->MottoFileChanged);
}

void TestMottoBrowser::pickingFileResetsLine() {
    openOn("thirty.txt");
    dlg->seFileLineNumber->setValue(1);
    // Setting the field may have raised the flag. It is cleared so that the check at the end sees
    // the effect of the pick alone.
    dlg->MottoLineChanged = false;
    const int five = dlg->cboxMottoFiles->findText("five.txt");
    dlg->cboxMottoFiles->setCurrentIndex(five);
    // setCurrentIndex() does not send activated(), which Qt keeps for the user's own choice, so
    // the test sends it.
    emit dlg->cboxMottoFiles->activated(five);
    QCOMPARE(dlg->memPreview->lineCount(), 5);
    QVERIFY(dlg->MottoFileChanged);
    QVERIFY(!dlg->MottoLineChanged); // the field already showed 1
}

void TestMottoBrowser::lineOnePastTheEnd_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("finalBreak");
    QTest::newRow("ends with a line break") << "five.txt" << true;
    QTest::newRow("no final line break") << "five-open.txt" << false;
}

void TestMottoBrowser::lineOnePastTheEnd() {
    QFETCH(QString, file);
    QFETCH(bool, finalBreak);
    openOn(file);
    TPreviewMemo* m = dlg->memPreview;
    QCOMPARE(m->lineCount(), 5);
    dlg->GotoLine(2, false);
    QCOMPARE(m->caretPosition(), blockStart(1));
    // Line 7 and beyond: nothing happens.
    dlg->GotoLine(7, true);
    QCOMPARE(m->caretPosition(), blockStart(1));
    // Line 6: the end of the text after a final line break; else only the selection goes.
    QTextCursor sel = m->textCursor();
    sel.setPosition(blockStart(1));
    sel.setPosition(blockStart(2), QTextCursor::KeepAnchor);
    m->setTextCursor(sel);
    dlg->GotoLine(6, true);
    QVERIFY(!m->textCursor().hasSelection());
    if (finalBreak) {
        // Qt counts a closing paragraph mark in characterCount(), so the last caret position is
        // one less.
        QCOMPARE(m->caretPosition(), m->document()->characterCount() - 1);
        QCOMPARE(m->verticalScrollBar()->value(), m->verticalScrollBar()->maximum());
    } else {
        QCOMPARE(m->caretPosition(), blockStart(2));
    }
    QVERIFY(m->hasFocus());
}

void TestMottoBrowser::emptyPreviewLineOne() {
    openOn("");
    QCOMPARE(dlg->memPreview->lineCount(), 0);
    dlg->seMaxMottoLines->setFocus();
    dlg->GotoLine(1, true);
    QCOMPARE(dlg->memPreview->caretPosition(), 0);
    QVERIFY(dlg->memPreview->hasFocus());
    dlg->seMaxMottoLines->setFocus();
    dlg->GotoLine(2, true); // past the line after the last (line 1 here): ignored
    QVERIFY(!dlg->memPreview->hasFocus());
}

void TestMottoBrowser::upButtonThenClickIntoField() {
    openOn("thirty.txt");
    dlg->GotoLine(1, true);
    dlg->seFileLineNumber->setValue(8);
    dlg->MottoLineChanged = false;
    TSpinEdit* s = dlg->seFileLineNumber;
    // The style needs the frame and the visible parts to work out where the up button is. The
    // option is filled by hand because initStyleOption() is protected.
    QStyleOptionSpinBox opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = true;
    const QPoint up =
        s->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, s).center();
    QTest::mouseClick(s, Qt::LeftButton, {}, up);
    QCOMPARE(s->Value(), 9);
    QVERIFY(dlg->MottoLineChanged);
    QCOMPARE(dlg->memPreview->caretPosition(), 0); // the buttons do not move the preview
    QCOMPARE(dlg->memPreview->firstVisibleLine(), 0);

    // The inner line edit covers the text area and gets the mouse events there, so the click is
    // sent to it. The preview then catches up with the 9 that the button left in the field.
    auto* edit = s->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(8));
    QCOMPARE(dlg->memPreview->firstVisibleLine(), 8); // line 9 at the top
    QVERIFY(dlg->memPreview->hasFocus());
}

void TestMottoBrowser::openingPageGoesToLine() {
    settings.CurrentFileLineNumber = 12;
    settings.CurrentMottoFile = "thirty.txt";
    preparePreferences(*dlg, settings, folder);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QCOMPARE(dlg->PageControl1->currentIndex(), 0);
    QCOMPARE(dlg->memPreview->caretPosition(), 0);
    dlg->PageControl1->setCurrentIndex(1);
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(11));
    QCOMPARE(dlg->memPreview->firstVisibleLine(), 11);
    QVERIFY(dlg->memPreview->hasFocus());
}

void TestMottoBrowser::gotoLineEndsSilentlyWhenHidden() {
    settings.CurrentMottoFile = "thirty.txt";
    preparePreferences(*dlg, settings, folder);
    QVERIFY(!dlg->isVisible());
    dlg->GotoLine(20, true);
    // The caret has moved into view; the focus step failed and ended it before line 20 was
    // scrolled to the top.
    QCOMPARE(dlg->memPreview->caretPosition(), blockStart(19));
    QVERIFY(dlg->memPreview->firstVisibleLine() < 19);
    QVERIFY(QApplication::focusWidget() != dlg->memPreview);
}

void TestMottoBrowser::folderLabelOpensMottoFolder() {
    // Declared before the override that points to it, so it is destroyed after it.
    RecordingShell rec;
    const ScopedOverride shell(setShellService, &rec);
    openOn("");
    // Shown, and handed to the file manager, in the system's own separators.
    const QString shown = QDir::toNativeSeparators(folder);
    QCOMPARE(dlg->lbMottoFilePath->text(), shown);
#ifdef Q_OS_WIN
    // A drive letter, backslashes throughout and a closing backslash after the folder name.
    QVERIFY2(QRegularExpression(R"(^[A-Z]:\\[^/]+\\mottoes\\$)").match(shown).hasMatch(),
             qPrintable(shown));
#endif
    QTest::mouseClick(dlg->lbMottoFilePath, Qt::LeftButton);
    QCOMPARE(rec.calls, QStringList{"folder " + shown});
}

// A wrapped paragraph would still be one block, so lineCount() alone proves nothing. The layout
// must hold the 600 letters in one row, and the horizontal bar must have room to scroll.
void TestMottoBrowser::previewNeverWraps() {
    writeFile(folder + "wide.txt", QByteArray(600, 'w') + "\nshort\n");
    openOn("wide.txt");
    QCOMPARE(dlg->memPreview->lineCount(), 2);
    QCOMPARE(dlg->memPreview->document()->firstBlock().layout()->lineCount(), 1);
    QVERIFY(dlg->memPreview->horizontalScrollBar()->maximum() > 0);
}

void TestMottoBrowser::missingFileLeavesPreviewEmpty() {
    openOn("thirty.txt");
    QCOMPARE(dlg->memPreview->lineCount(), 30);
    dlg->cboxMottoFiles->setFocus();
    // Selected so that the typed letters replace thirty.txt instead of being added to it.
    dlg->cboxMottoFiles->lineEdit()->selectAll();
    QTest::keyClicks(dlg->cboxMottoFiles, "nosuch.txt");
    QCOMPARE(dlg->memPreview->lineCount(), 0);
    QVERIFY(dlg->MottoFileChanged);
}

void TestMottoBrowser::previewLineBreakAtEnd_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ends");
    QTest::newRow("LF") << QByteArray("a\nb\n") << true;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << true;
    QTest::newRow("CR") << QByteArray("a\rb\r") << true;
    QTest::newRow("none") << QByteArray("a\nb") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The comment line is dropped first, and what remains, "a" and its break, does end with a line
    // break.
    QTest::newRow("last line a comment") << QByteArray("a\n#c") << true;
    QTest::newRow("hash inside the last line") << QByteArray("a\nb#c") << false;
    // The length is given because the literal holds a NUL, where a plain conversion would stop.
    // The break after the NUL does not count.
    QTest::newRow("text ends at NUL") << QByteArray("a\nb\0\n", 5) << false;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF\xE4\xB8\x80\n") << true;
    // The literal is split because the letter a is a hex digit and would otherwise be read as part
    // of the escape before it.
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE"
                                            "a\0\n\0",
                                            6)
                              << true;
    QTest::newRow("UTF-16LE none") << QByteArray("\xFF\xFE\n\0a\0", 6) << false;
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF\0a\0\r", 6) << true;
    // Seven bytes: the mark, two whole characters and one byte left over. The spare byte must not
    // hide the line break before it.
    QTest::newRow("UTF-16 odd byte") << QByteArray("\xFF\xFE"
                                                   "a\0\n\0x",
                                                   7)
                                     << true;
}

void TestMottoBrowser::previewLineBreakAtEnd() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ends);
    QCOMPARE(previewEndsWithLineBreak(bytes), ends);
}

QTEST_MAIN(TestMottoBrowser)
#include "tst_mottobrowser.moc"
