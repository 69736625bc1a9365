/*
 * Checks the preferences dialog and the command that runs it: layout and design values, the spin
 * and radio controls, and what OK, Cancel and a failing store leave behind. Command tests fill a
 * FakeWindow with settings and a folder, let runAndPress() open the dialog, change controls and
 * click a button, and then compare the settings, the stored values and the recorded calls. The
 * order of those calls matters: the timer interval comes first, then the store, then any reloading
 * of mottoes. A TempHome is made first in these tests, so that the store and the motto folder
 * belong to the test.
 */
#include "base/PlatformError.h"
#include "desktop/Registry.h"
#include "helpers/PrefsFixture.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "prefs/PreviewMemo.h"
#include "prefs/RadioGroup.h"
#include "prefs/SpinEdit.h"
#include "support/TempHome.h"
#include "support/WriteOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace velmora;
using prefsfixture::makeMottoFolder;
using prefsfixture::numberedLines;
using prefsfixture::writeFile;

namespace {

// Settings as the load step leaves them on a first start.
MottoSettings defaults() {
    // These numbers lie within the ranges of the dialog's fields, so an untouched run hands them
    // back unchanged. Tests alter just the values they are about.
    MottoSettings s;
    s.CurrentFileLineNumber = 1;
    s.MottoPosition = 6;
    s.MaxMottoLines = 3;
    s.XMargin = 10;
    s.YMargin = 10;
    s.RefreshBeforeDraw = true;
    return s;
}

// Records what the command asks of the main window, in order.
struct FakeWindow {
    // The command writes its results back here, which is why tests look at this object after the
    // dialog has closed.
    MottoSettings settings = defaults();
    // Left empty here; a test sets it before calling host().
    QString folder;
    // Each entry holds the call's name and its argument, so one list comparison checks order,
    // number and values. A second run adds to the list unless the test clears it.
    QStringList calls;
    // The callbacks hold a pointer to this object, so it must outlive the run that uses them.
    PreferencesHost host() {
        return PreferencesHost{
            settings,
            folder,
            [this](int ms) { calls << QStringLiteral("interval %1").arg(ms); },
            [this](const QString& f) { calls << QStringLiteral("panel2 ") + f; },
            [this] { calls << QStringLiteral("load"); },
            [this](int d) { calls << QStringLiteral("read %1").arg(d); },
        };
    }
};

// Runs the command and presses a button of the dialog once it is shown; `act` may change
// controls before that.
int runAndPress(TPagesDlg& dlg, FakeWindow& w, QPushButton* TPagesDlg::*button,
                const std::function<void()>& act = {}) {
    // runPreferences() does not return until the dialog is closed, so the click has to be queued
    // beforehand. The zero timer fires once the dialog's event loop is running; act and button are
    // captured by value.
    QTimer::singleShot(0, &dlg, [&dlg, button, act] {
        if (act)
            act();
        (dlg.*button)->click();
    });
    // Returns the dialog's result code, or lets an exception from the command pass through.
    return runPreferences(dlg, w.host());
}

// The value names of the settings key in the order the store file holds them; on Windows,
// where the store is the registry, in the order they were written.
QStringList storedOrder(const QString& storeFile, const WriteOrder& written) {
#ifdef Q_OS_WIN
    Q_UNUSED(storeFile);
    return written.names();
#else
    Q_UNUSED(written);
    QFile f(storeFile);
    // No file means that nothing was stored, so the list is empty; cancelChangesNothing() relies
    // on this.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // A value line starts with its quoted name. For a line starting "XMargin" the second quote
        // is at index 8, so 8 - 1 = 7 characters are taken from index 1. Lines that start
        // otherwise are passed over.
        if (line.startsWith(u'"'))
            names << line.mid(1, line.indexOf(u'"', 1) - 1);
    }
    return names;
#endif
}

// The result is in the spin box's own coordinates and depends on its present size, so the field
// must have its final geometry before the call. Both arrows are marked as enabled, whatever the
// value.
QPoint upButtonCentre(QAbstractSpinBox* spin) {
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.frame = true;
    return spin->style()
        ->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin)
        .center();
}

} // namespace

// There is no shared setup: each test function builds its own dialog or field and, where the
// command runs, its own temporary home and window. No test depends on what another one left
// behind.
class TestPagesDlg : public QObject {
    Q_OBJECT
private slots:
    void positionGroupKeyboard();
    void spinFieldsHaveNames();
    void windowLook();
    void controlGeometry_data();
    void controlGeometry();
    void spinRanges_data();
    void spinRanges();
    void compassOrder();
    void tabOrder();
    void designValues();

    void spinSetFromProgramClamps_data();
    void spinSetFromProgramClamps();
    void spinButtonsAndKeysStepAndClamp();
    void spinTypedValues();
    void spinChangeEvent();
    void radioIndexClamped_data();
    void radioIndexClamped();

    void preparationClampsStoredValues_data();
    void preparationClampsStoredValues();
    void okWithoutChangesStoresEveryValueInOrder();
    void lineNumberOutOfRangeStaysInRegistry();
    void cancelChangesNothing();
    void cancelKeepsPreviewOfOtherFile();
    void formShowClearsFlagsAndOpensFirstPage();
    void timerIntervalFollowsTheField();
    void fileChoiceThenLineRunsFileBranch();
    void lineChangeOnlyReadsMotto();
    void emptyFirstItemClearsMottoFile();
    void previewLoadedOnlyWhileEmpty();
    void storeFailureSkipsAfterEffects();
};

// The panel sizes add up: 5 + 417 + 5 gives the width of 427, 5 + 256 + 5 puts the button panel at
// 266, and its 34 pixels reach the bottom at 300.
void TestPagesDlg::windowLook() {
    TPagesDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Velmora 选项设置"));
    QCOMPARE(dlg.size(), QSize(427, 300));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize()); // not resizable
    QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(dlg.font().family(), QStringLiteral("宋体"));
    QCOMPARE(dlg.font().pixelSize(), 12);
    QCOMPARE(dlg.PageControl1->count(), 2);
    QCOMPARE(dlg.PageControl1->tabText(0), QStringLiteral("常规"));
    QCOMPARE(dlg.PageControl1->tabText(1), QStringLiteral("座右铭"));
    QCOMPARE(dlg.PageControl1->widget(0), dlg.TabSheet1);
    QCOMPARE(dlg.PageControl1->widget(1), dlg.TabSheet2);
    QCOMPARE(dlg.PageControl1->geometry(), QRect(5, 5, 417, 256)); // Panel1 less its border
    QCOMPARE(dlg.Panel2->geometry(), QRect(0, 266, 427, 34));
    QVERIFY(dlg.OKBtn->isDefault());

    // The dialog is centred on the screen each time it is shown.
    dlg.move(0, 0);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Measured with the window frame, title bar included; one pixel is allowed for rounding of odd
    // sizes.
    const QPoint centre = dlg.screen()->geometry().center();
    QVERIFY(qAbs(dlg.frameGeometry().center().x() - centre.x()) <= 1);
    QVERIFY(qAbs(dlg.frameGeometry().center().y() - centre.y()) <= 1);
}

void TestPagesDlg::controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("rect"); // width 0: a label, only its place counts
    QTest::addColumn<QString>("text");
    // The object name serves as the row's name too, so a failure names the control.
    auto row = [](const char* n, const char* parent, QRect r, const QString& text) {
        QTest::newRow(n) << QString::fromLatin1(n) << QString::fromLatin1(parent) << r << text;
    };
    // Rectangles are relative to the parent named in the row, not to the dialog.
    row("OKBtn", "Panel2", {154, 2, 75, 25}, QStringLiteral("确定"));
    row("CancelBtn", "Panel2", {275, 2, 75, 25}, QStringLiteral("取消"));
    row("rgPosition", "TabSheet1", {16, 16, 161, 113}, QStringLiteral("座右铭位置"));
    row("cbRefreshBeforeDraw", "TabSheet1", {17, 145, 208, 16},
        QStringLiteral("写入座右铭前清除壁纸上的座右铭"));
    row("cbRestoreWhenExit", "TabSheet1", {17, 171, 168, 16},
        QStringLiteral("退出时恢复原来的壁纸设置"));
    row("cbCleanupWhenExit", "TabSheet1", {17, 198, 216, 16},
        QStringLiteral("退出时清除使用痕迹(恢复默认设置)"));
    row("BitBtn1", "TabSheet1", {269, 144, 113, 20}, QStringLiteral("创建桌面快捷方式"));
    row("cbVerticalText", "TabSheet1", {200, 29, 193, 17},
        QStringLiteral("文字竖排(如有字符建议用全角)"));
    row("Label5", "TabSheet1", {200, 66, 0, 0}, QStringLiteral("左右边界(像素):"));
    row("seXMargin", "TabSheet1", {306, 61, 73, 21}, QString());
    row("Label6", "TabSheet1", {200, 103, 0, 0}, QStringLiteral("上下边界(像素):"));
    row("seYMargin", "TabSheet1", {305, 99, 73, 21}, QString());
    row("Label3", "TabSheet2", {10, 11, 0, 0}, QStringLiteral("座右铭最大行数:"));
    row("seMaxMottoLines", "TabSheet2", {105, 6, 73, 21}, QString());
    row("lbl1", "TabSheet2", {194, 11, 0, 0}, QStringLiteral("自动切换座右铭:"));
    row("seAutoSwitch", "TabSheet2", {293, 8, 49, 21}, QString());
    row("lbl2", "TabSheet2", {350, 12, 0, 0}, QStringLiteral("分钟"));
    row("Label4", "TabSheet2", {8, 40, 0, 0}, QStringLiteral("座右铭文件目录:"));
    // The text from the design; preparePreferences() later puts the real folder in its place.
    row("lbMottoFilePath", "TabSheet2", {105, 41, 0, 0}, QStringLiteral(".\\mottoes"));
    row("Label1", "TabSheet2", {8, 70, 0, 0}, QStringLiteral("当前座右铭文件:"));
    row("cboxMottoFiles", "TabSheet2", {104, 66, 145, 20}, QString());
    row("Label2", "TabSheet2", {262, 70, 0, 0}, QStringLiteral("当前行号:"));
    row("seFileLineNumber", "TabSheet2", {320, 66, 73, 21}, QString());
    row("memPreview", "TabSheet2", {8, 96, 385, 113}, QString());
}

void TestPagesDlg::controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    TPagesDlg dlg;
    // The lookup goes by object name, so a control that is renamed or left unnamed fails here
    // rather than being skipped.
    auto* w = dlg.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    // The width of a label follows from its font and text, so a label is held to its top left
    // corner alone.
    if (rect.width() == 0)
        QCOMPARE(w->pos(), rect.topLeft());
    else
        QCOMPARE(w->geometry(), rect);
    // The caption is kept in a different property for labels, buttons and group boxes. Spin
    // fields, the file box and the preview match none of these, so the empty text in their rows is
    // not compared.
    if (auto* l = qobject_cast<QLabel*>(w))
        QCOMPARE(l->text(), text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(b->text(), text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        QCOMPARE(g->title(), text);
}

// Margins move in steps of 5 and start at 5; the other fields move by 1. A 0 is possible for the
// switching interval alone.
void TestPagesDlg::spinRanges_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::newRow("seXMargin") << "seXMargin" << 5 << 300 << 5;
    QTest::newRow("seYMargin") << "seYMargin" << 5 << 200 << 5;
    QTest::newRow("seMaxMottoLines") << "seMaxMottoLines" << 1 << 20 << 1;
    QTest::newRow("seAutoSwitch") << "seAutoSwitch" << 0 << 60 << 1;
    QTest::newRow("seFileLineNumber") << "seFileLineNumber" << 1 << 2000 << 1;
}

void TestPagesDlg::spinRanges() {
    QFETCH(QString, name);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    TPagesDlg dlg;
    auto* s = dlg.findChild<TSpinEdit*>(name);
    QVERIFY(s);
    QCOMPARE(s->minimum(), min);
    QCOMPARE(s->maximum(), max);
    QCOMPARE(s->singleStep(), step);
    // With wrapping on, a step past the maximum would jump to the minimum.
    QVERIFY(!s->wrapping());
}

void TestPagesDlg::compassOrder() {
    TPagesDlg dlg;
    // Shown first, so that any pending layout has been applied before places are compared.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QStringList names{"西北", "西方", "西南", "北方", "中部", "南方", "东北", "东方", "东南"};
    QCOMPARE(dlg.rgPosition->count(), 9);
    for (int i = 0; i < 9; ++i) {
        QRadioButton* b = dlg.rgPosition->button(i);
        QCOMPARE(b->text(), names.at(i));
        // Filled column by column, three to a column: west, middle, east; north to south.
        QRadioButton* first = dlg.rgPosition->button((i / 3) * 3);
        // Item 5, for example, lies in the column headed by item 3, since (5 / 3) * 3 = 3, and
        // must share its left edge.
        if (i % 3)
            QCOMPARE(b->x(), first->x());
        // From the second column on, an item lines up with its row in the first column and lies to
        // the right of its neighbour: item 5 has the height of item 2 and is further right than
        // item 5 - 3 = 2.
        if (i >= 3) {
            QCOMPARE(b->y(), dlg.rgPosition->button(i % 3)->y());
            QVERIFY(b->x() > dlg.rgPosition->button(i - 3)->x());
        }
        // Within a column each item lies below the one before it.
        if (i % 3)
            QVERIFY(b->y() > dlg.rgPosition->button(i - 1)->y());
        QVERIFY(dlg.rgPosition->rect().contains(b->geometry()));
    }
}

// The expected order is not the order on the page: the file box and the line field come before the
// maximum line count, although they lie below it.
void TestPagesDlg::tabOrder() {
    TPagesDlg dlg;
    // Follow the focus chain from the page control and note each named control once.
    const QStringList expected{"rgPosition",        "cbRefreshBeforeDraw",
                               "cbRestoreWhenExit", "cbCleanupWhenExit",
                               "BitBtn1",           "cbVerticalText",
                               "seXMargin",         "seYMargin",
                               "cboxMottoFiles",    "seFileLineNumber",
                               "seMaxMottoLines",   "memPreview",
                               "seAutoSwitch",      "OKBtn",
                               "CancelBtn"};
    QStringList seen;
    QWidget* w = dlg.PageControl1;
    // The focus chain is a ring, so the walk ends when it is back at the page control. The limit
    // ends the test even if the chain never gets there.
    for (int guard = 0; guard < 200; ++guard) {
        w = w->nextInFocusChain();
        if (w == dlg.PageControl1)
            break;
        // Labels, panels and other widgets that Tab does not stop at are part of the chain as
        // well.
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        // The widget that takes the focus may be an inner one, such as a radio button in the
        // position group. Climbing to the nearest ancestor with an expected name credits the stop
        // to the whole control; a widget without such an ancestor is ignored.
        for (QWidget* a = w; a && a != &dlg; a = a->parentWidget()) {
            if (expected.contains(a->objectName())) {
                // Several inner widgets in a row count as one stop. A control met again later is
                // added again and makes the comparison fail.
                if (seen.isEmpty() || seen.last() != a->objectName())
                    seen << a->objectName();
                break;
            }
        }
    }
    QCOMPARE(seen, expected);
}

// The state straight after construction, before any settings are applied and before the dialog is
// shown.
void TestPagesDlg::designValues() {
    TPagesDlg dlg;
    QCOMPARE(dlg.rgPosition->ItemIndex(), 6);
    QVERIFY(dlg.cbRefreshBeforeDraw->isChecked());
    QVERIFY(!dlg.cbRestoreWhenExit->isChecked());
    QVERIFY(!dlg.cbCleanupWhenExit->isChecked());
    QVERIFY(!dlg.cbVerticalText->isChecked());
    QCOMPARE(dlg.seXMargin->Value(), 10);
    QCOMPARE(dlg.seYMargin->Value(), 10);
    QCOMPARE(dlg.seMaxMottoLines->Value(), 3);
    QCOMPARE(dlg.seFileLineNumber->Value(), 1);
    QCOMPARE(dlg.seAutoSwitch->Value(), 0);
    QCOMPARE(dlg.cboxMottoFiles->currentText(), QString());
    // The design has the second page in front; showing the dialog turns to the first, as
    // formShowClearsFlagsAndOpensFirstPage() checks.
    QCOMPARE(dlg.PageControl1->currentIndex(), 1);
    QVERIFY(dlg.cboxMottoFiles->isEditable());
    QVERIFY(dlg.memPreview->isReadOnly());
    QCOMPARE(dlg.memPreview->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(dlg.memPreview->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(dlg.memPreview->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(dlg.lbMottoFilePath->cursor().shape(), Qt::PointingHandCursor);
}

void TestPagesDlg::spinSetFromProgramClamps_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");
    QTest::newRow("below") << 1 << 5;
    QTest::newRow("inside") << 120 << 120;
    QTest::newRow("above") << 999 << 300;
    QTest::newRow("negative") << -40 << 5;
}

// Setting a value from code never leaves the range of 5 to 300, not even in the text: 999 is shown
// as 300 and -40 as 5.
void TestPagesDlg::spinSetFromProgramClamps() {
    QFETCH(int, set);
    QFETCH(int, shown);
    TSpinEdit s(5, 300, 5);
    s.setValue(set);
    QCOMPARE(s.Value(), shown);
    QCOMPARE(s.text(), QString::number(shown));
}

void TestPagesDlg::spinButtonsAndKeysStepAndClamp() {
    QWidget host;
    auto* s = new TSpinEdit(5, 300, 5, &host);
    // The size the margin fields have in the dialog. It must be set before upButtonCentre() looks
    // for the button.
    s->setGeometry(0, 0, 73, 21);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    s->setValue(10);
    QTest::mouseClick(s, Qt::LeftButton, {}, upButtonCentre(s));
    QCOMPARE(s->Value(), 15);
    // A step that does not fit is cut short, not refused: 298 + 5 = 303 becomes 300.
    s->setValue(298);
    QTest::mouseClick(s, Qt::LeftButton, {}, upButtonCentre(s));
    QCOMPARE(s->Value(), 300);
    s->setFocus();
    // At the maximum a further step changes nothing.
    QTest::keyClick(s, Qt::Key_Up);
    QCOMPARE(s->Value(), 300);
    QTest::keyClick(s, Qt::Key_Down);
    QCOMPARE(s->Value(), 295);
    // The same at the lower end: 7 - 5 = 2 becomes 5.
    s->setValue(7);
    QTest::keyClick(s, Qt::Key_Down);
    QCOMPARE(s->Value(), 5);
}

// Typed text may lie outside the range while the user is editing. Value() clamps it for whoever
// reads it, and the text itself is put right when the focus leaves.
void TestPagesDlg::spinTypedValues() {
    QWidget host;
    auto* s = new TSpinEdit(5, 300, 5, &host);
    auto* other = new QLineEdit(&host);
    // Placed below the spin field; it is there to take the focus away.
    other->move(0, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    auto* edit = s->findChild<QLineEdit*>();
    QVERIFY(edit);

    s->setFocus();
    // Selected so that the digits replace the old number.
    edit->selectAll();
    QTest::keyClicks(edit, "500");
    QCOMPARE(s->text(), QStringLiteral("500")); // kept while typing
    QCOMPARE(s->Value(), 300);                  // read clamped
    other->setFocus();
    QCOMPARE(s->text(), QStringLiteral("300")); // replaced on leaving

    s->setFocus();
    edit->selectAll();
    // An empty field is allowed during editing, so that a new number can be typed from scratch.
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(s->text(), QString());
    QCOMPARE(s->Value(), 5); // not an integer: the minimum
    QTest::keyClicks(edit, "x");
    QCOMPARE(s->text(), QString()); // letters are not taken
    // 2 is below the minimum, but may be the first digit of 20 or 200, so it is accepted as text
    // and read as 5.
    QTest::keyClicks(edit, "2");
    QCOMPARE(s->Value(), 5);
    other->setFocus();
    QCOMPARE(s->text(), QStringLiteral("5"));
}

// Change follows the text of the field, whether code, a key or a step altered it. The counter runs
// through the whole test, so each expected count includes the changes before it.
void TestPagesDlg::spinChangeEvent() {
    QWidget host;
    auto* s = new TSpinEdit(1, 2000, 1, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QSignalSpy change(s, &TSpinEdit::Change);
    s->setValue(1); // already shown: nothing
    QCOMPARE(change.count(), 0);
    s->setValue(7);
    QCOMPARE(change.count(), 1);
    s->setValue(5000); // clamps to 2000, still a change of the text
    QCOMPARE(change.count(), 2);
    // The earlier 5000 was already cut to 2000, so the text stays as it is and no event follows.
    s->setValue(2000);
    QCOMPARE(change.count(), 2);
    s->setFocus();
    auto* edit = s->findChild<QLineEdit*>();
    // Puts the caret at the end with nothing selected; a selection would be wiped out by the first
    // Backspace.
    edit->end(false);
    // The text goes from 2000 to 200 and then to 20, one event for each.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(change.count(), 4); // each keystroke
    // The step starts from the typed 20 and gives 21, a single change.
    QTest::keyClick(s, Qt::Key_Up);
    QCOMPARE(change.count(), 5);
}

void TestPagesDlg::radioIndexClamped_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("index");
    QTest::newRow("12") << 12 << 8;
    // -1 stands for no selection, and anything lower is raised to it. At the top the limit is 8,
    // the last of the nine items.
    QTest::newRow("-5") << -5 << -1;
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("4") << 4 << 4;
}

void TestPagesDlg::radioIndexClamped() {
    QFETCH(int, set);
    QFETCH(int, index);
    TPagesDlg dlg;
    dlg.rgPosition->setItemIndex(set);
    QCOMPARE(dlg.rgPosition->ItemIndex(), index);
    // For -1 no index matches, so every button has to be unchecked.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(dlg.rgPosition->button(i)->isChecked(), i == index);
}

// Each row stores a number outside the field's range and gives the nearest one that the dialog can
// show.
void TestPagesDlg::preparationClampsStoredValues_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("position 12") << "MottoPosition" << 12 << 8;
    QTest::newRow("position -5") << "MottoPosition" << -5 << -1;
    QTest::newRow("max lines 50") << "MaxMottoLines" << 50 << 20;
    QTest::newRow("max lines 0") << "MaxMottoLines" << 0 << 1;
    QTest::newRow("x margin 1") << "XMargin" << 1 << 5;
    QTest::newRow("y margin 900") << "YMargin" << 900 << 200;
    QTest::newRow("interval 99") << "AutoSwitchInterval" << 99 << 60;
    QTest::newRow("interval -3") << "AutoSwitchInterval" << -3 << 0;
}

void TestPagesDlg::preparationClampsStoredValues() {
    QFETCH(QString, field);
    QFETCH(int, stored);
    QFETCH(int, shown);
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    // The row's field name picks the matching member of the settings. The same text is used below
    // as the name of the stored value; a name not listed here falls through to AutoSwitchInterval.
    std::int32_t MottoSettings::*member = field == "MottoPosition"   ? &MottoSettings::MottoPosition
                                          : field == "MaxMottoLines" ? &MottoSettings::MaxMottoLines
                                          : field == "XMargin"       ? &MottoSettings::XMargin
                                          : field == "YMargin"       ? &MottoSettings::YMargin
                                                               : &MottoSettings::AutoSwitchInterval;
    w.settings.*member = stored;
    TPagesDlg dlg;
    // Filled while the dialog is open, just before OK is clicked, so it holds what the user would
    // see.
    int seen = 0;
    QCOMPARE(runAndPress(dlg, w, &TPagesDlg::OKBtn,
                         [&] {
                             seen = field == "MottoPosition"   ? dlg.rgPosition->ItemIndex()
                                    : field == "MaxMottoLines" ? dlg.seMaxMottoLines->Value()
                                    : field == "XMargin"       ? dlg.seXMargin->Value()
                                    : field == "YMargin"       ? dlg.seYMargin->Value()
                                                               : dlg.seAutoSwitch->Value();
                         }),
             int(TPagesDlg::ResultOK));
    QCOMPARE(seen, shown);
    QCOMPARE(w.settings.*member, shown); // OK stores what the dialog showed
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKey, false));
    // The clamped number replaces the one out of range in the store as well, although the user
    // changed nothing.
    QCOMPARE(reg.ReadInteger(field), shown);
}

void TestPagesDlg::okWithoutChangesStoresEveryValueInOrder() {
    TempHome home;
    // Starts recording before the run; storedOrder() uses it where the store is the registry.
    const WriteOrder written(SettingsKey);
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A1\nA2\n\nB1\n");
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    // Every value from here on differs from the one in defaults(), so a field that was skipped or
    // mixed up with another would show.
    w.settings.MottoPosition = 2;
    w.settings.MaxMottoLines = 4;
    w.settings.CurrentFileLineNumber = 4;
    w.settings.XMargin = 35;
    w.settings.YMargin = 40;
    w.settings.AutoSwitchInterval = 7;
    w.settings.RefreshBeforeDraw = false;
    w.settings.RestoreWhenExit = true;
    w.settings.VerticalText = true;
    w.settings.CleanupWhenExit = true;
    // A copy is needed because the command writes into w.settings itself.
    const MottoSettings before = w.settings;

    TPagesDlg dlg;
    QCOMPARE(runAndPress(dlg, w, &TPagesDlg::OKBtn), int(TPagesDlg::ResultOK));

    // The list is complete: neither the line number nor CleanupWhenExit is among the values that
    // OK stores.
    QCOMPARE(storedOrder(home.storeFile(), written),
             QStringList({"MottoPosition", "MaxMottoLines", "CurrentMottoFile", "XMargin",
                          "YMargin", "AutoSwitchInterval", "RefreshBeforeDraw", "RestoreWhenExit",
                          "VerticalText"}));
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKey, false));
    QCOMPARE(reg.ReadInteger("MottoPosition"), 2);
    QCOMPARE(reg.ReadInteger("MaxMottoLines"), 4);
    // The file name must be stored as plain text, not just be readable as text.
    QCOMPARE(reg.ReadValue("CurrentMottoFile")->type, RegType::Sz);
    QCOMPARE(reg.ReadString("CurrentMottoFile"), QStringLiteral("a.txt"));
    QCOMPARE(reg.ReadInteger("XMargin"), 35);
    QCOMPARE(reg.ReadInteger("YMargin"), 40);
    QCOMPARE(reg.ReadInteger("AutoSwitchInterval"), 7);
    // Switches are stored as integers, 0 for off and 1 for on.
    QCOMPARE(reg.ReadInteger("RefreshBeforeDraw"), 0);
    QCOMPARE(reg.ReadInteger("RestoreWhenExit"), 1);
    QCOMPARE(reg.ReadInteger("VerticalText"), 1);

    // Every field round-trips; neither flag was raised, so the editor is left alone.
    QCOMPARE(w.settings.CurrentMottoFile, before.CurrentMottoFile);
    QCOMPARE(w.settings.MottoPosition, before.MottoPosition);
    QCOMPARE(w.settings.MaxMottoLines, before.MaxMottoLines);
    QCOMPARE(w.settings.CurrentFileLineNumber, before.CurrentFileLineNumber);
    QCOMPARE(w.settings.XMargin, before.XMargin);
    QCOMPARE(w.settings.YMargin, before.YMargin);
    QCOMPARE(w.settings.AutoSwitchInterval, before.AutoSwitchInterval);
    QCOMPARE(w.settings.RefreshBeforeDraw, before.RefreshBeforeDraw);
    QCOMPARE(w.settings.RestoreWhenExit, before.RestoreWhenExit);
    QCOMPARE(w.settings.VerticalText, before.VerticalText);
    // The dialog hands this switch back to the running program, though it is not among the stored
    // values.
    QCOMPARE(w.settings.CleanupWhenExit, true);
    // 7 minutes * 60 * 1000 = 420000 milliseconds. The interval is handed over on every OK,
    // changed or not.
    QCOMPARE(w.calls, QStringList{"interval 420000"});
}

// The field can show no more than 2000, so OK takes 2000 into the settings. The line number is not
// one of the values OK stores, so the 2500 in the store survives.
void TestPagesDlg::lineNumberOutOfRangeStaysInRegistry() {
    TempHome home;
    {
        // The inner block ends this key object before the command works with the same key.
        Registry reg;
        reg.OpenKey(SettingsKey, true);
        reg.WriteInteger("CurrentFileLineNumber", 2500);
    }
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    w.settings.CurrentFileLineNumber = 2500;
    TPagesDlg dlg;
    int shown = 0;
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] { shown = dlg.seFileLineNumber->Value(); });
    QCOMPARE(shown, 2000);
    QCOMPARE(w.settings.CurrentFileLineNumber, 2000);
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKey, false));
    QCOMPARE(reg.ReadInteger("CurrentFileLineNumber"), 2500);
    // Clamping during preparation is no choice of the user, so no motto is read again.
    QVERIFY(!w.calls.contains("read 0"));
}

// The user picks another file and moves several controls, but none of it may reach the settings,
// the store or the main window.
void TestPagesDlg::cancelChangesNothing() {
    TempHome home;
    const WriteOrder written(SettingsKey);
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A\n");
    writeFile(w.folder + "b.txt", "B\n");
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    const MottoSettings before = w.settings;
    TPagesDlg dlg;
    const int result = runAndPress(dlg, w, &TPagesDlg::CancelBtn, [&] {
        dlg.PageControl1->setCurrentIndex(1);
        const int b = dlg.cboxMottoFiles->findText("b.txt");
        dlg.cboxMottoFiles->setCurrentIndex(b);
        // Qt sends activated() for a choice by the user and not for setCurrentIndex(), so the test
        // has to send it.
        emit dlg.cboxMottoFiles->activated(b);
        dlg.rgPosition->setItemIndex(0);
        dlg.seXMargin->setValue(200);
        dlg.seAutoSwitch->setValue(30);
        dlg.cbVerticalText->setChecked(true);
    });
    QCOMPARE(result, int(TPagesDlg::ResultCancel));
    // Either there is no store file, or it holds no values.
    QVERIFY(!QFile::exists(home.storeFile()) || storedOrder(home.storeFile(), written).isEmpty());
    QVERIFY(w.calls.isEmpty());
    QCOMPARE(w.settings.MottoPosition, before.MottoPosition);
    QCOMPARE(w.settings.XMargin, before.XMargin);
    QCOMPARE(w.settings.AutoSwitchInterval, before.AutoSwitchInterval);
    QCOMPARE(w.settings.VerticalText, before.VerticalText);
    QCOMPARE(w.settings.CurrentMottoFile, before.CurrentMottoFile);

    // Esc answers Cancel as well.
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    // The same dialog object is run a second time, so it must be usable again after Cancel.
    QCOMPARE(runPreferences(dlg, w.host()), int(TPagesDlg::ResultCancel));
    QVERIFY(w.calls.isEmpty());
}

// Cancel puts the file box back but not the preview. The second run sets the box to a.txt again,
// yet finds B1 in the preview and leaves it, because a preview is loaded only while it is empty.
void TestPagesDlg::cancelKeepsPreviewOfOtherFile() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A1\nA2\n");
    writeFile(w.folder + "b.txt", "B1\n");
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    TPagesDlg dlg;
    runAndPress(dlg, w, &TPagesDlg::CancelBtn, [&] {
        // A failed check inside this function returns from it alone; runAndPress() still clicks
        // the button, so the dialog does not stay open.
        QCOMPARE(dlg.memPreview->lines(), QStringList({"A1", "A2"}));
        const int b = dlg.cboxMottoFiles->findText("b.txt");
        dlg.cboxMottoFiles->setCurrentIndex(b);
        emit dlg.cboxMottoFiles->activated(b); // the user's pick
        QCOMPARE(dlg.memPreview->lines(), QStringList({"B1"}));
    });
    // Read while the second dialog is open and compared after it has closed.
    QString text;
    QStringList preview;
    runAndPress(dlg, w, &TPagesDlg::CancelBtn, [&] {
        text = dlg.cboxMottoFiles->currentText();
        preview = dlg.memPreview->lines();
    });
    QCOMPARE(text, QStringLiteral("a.txt"));
    QCOMPARE(preview, QStringList({"B1"}));
}

void TestPagesDlg::formShowClearsFlagsAndOpensFirstPage() {
    TPagesDlg dlg;
    dlg.PageControl1->setCurrentIndex(1);
    // Raised by hand to show that opening the dialog lowers both. A choice from an earlier run
    // must not count in the next.
    dlg.MottoFileChanged = true;
    dlg.MottoLineChanged = true;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.PageControl1->currentIndex(), 0);
    QVERIFY(!dlg.MottoFileChanged);
    QVERIFY(!dlg.MottoLineChanged);
    // Once the dialog is open, even a change made from code counts as a line change.
    dlg.seFileLineNumber->setValue(9);
    QVERIFY(dlg.MottoLineChanged);
    dlg.PageControl1->setCurrentIndex(1);
    // The reset belongs to every showing, not just to the first.
    dlg.hide();
    dlg.show();
    QCOMPARE(dlg.PageControl1->currentIndex(), 0);
    QVERIFY(!dlg.MottoLineChanged);
}

void TestPagesDlg::timerIntervalFollowsTheField() {
    // The interval is handed over at once, before the store, whatever the timer does.
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    w.settings.AutoSwitchInterval = 5;
    TPagesDlg dlg;
    // An interval of 0 is passed on as 0, not left out.
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] { dlg.seAutoSwitch->setValue(0); });
    QCOMPARE(w.calls, QStringList{"interval 0"});
    QCOMPARE(w.settings.AutoSwitchInterval, 0);
    // The same window serves both runs, so the first entry has to go.
    w.calls.clear();
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] { dlg.seAutoSwitch->setValue(60); });
    // 60 * 60 * 1000 = 3600000 milliseconds, the longest interval the field allows.
    QCOMPARE(w.calls, QStringList{"interval 3600000"});
}

void TestPagesDlg::fileChoiceThenLineRunsFileBranch() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A\n");
    writeFile(w.folder + "b.txt", numberedLines(9));
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    TPagesDlg dlg;
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] {
        dlg.PageControl1->setCurrentIndex(1);
        const int b = dlg.cboxMottoFiles->findText("b.txt");
        dlg.cboxMottoFiles->setCurrentIndex(b);
        emit dlg.cboxMottoFiles->activated(b);
        QCOMPARE(dlg.seFileLineNumber->Value(), 1);
        dlg.seFileLineNumber->setValue(6);
    });
    QCOMPARE(w.settings.CurrentMottoFile, QStringLiteral("b.txt"));
    QCOMPARE(w.settings.CurrentFileLineNumber, 6);
    // A separate line branch running as well would add a second "read 0".
    QCOMPARE(w.calls, QStringList({"interval 0", "panel2 b.txt", "load", "read 0"}));
}

void TestPagesDlg::lineChangeOnlyReadsMotto() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    TPagesDlg dlg;
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] { dlg.seFileLineNumber->setValue(3); });
    QCOMPARE(w.calls, QStringList({"interval 0", "read 0"}));
    QCOMPARE(w.settings.CurrentFileLineNumber, 3);
}

// The list starts with an empty item, which lets the user choose no file. This counts as a file
// choice like any other, so the full file branch runs with an empty name.
void TestPagesDlg::emptyFirstItemClearsMottoFile() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A\n");
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    TPagesDlg dlg;
    QStringList items;
    runAndPress(dlg, w, &TPagesDlg::OKBtn, [&] {
        for (int i = 0; i < dlg.cboxMottoFiles->count(); ++i)
            items << dlg.cboxMottoFiles->itemText(i);
        dlg.PageControl1->setCurrentIndex(1);
        dlg.cboxMottoFiles->setFocus();
        QTest::keyClick(dlg.cboxMottoFiles, Qt::Key_Up); // from a.txt to the empty item
        QCOMPARE(dlg.cboxMottoFiles->currentText(), QString());
        QCOMPARE(dlg.memPreview->lineCount(), 0);
    });
    QCOMPARE(items, QStringList({"", "a.txt"}));
    QCOMPARE(w.settings.CurrentMottoFile, QString());
    // The space after panel2 belongs to the recorder's text; the name that follows it is empty.
    QCOMPARE(w.calls, QStringList({"interval 0", "panel2 ", "load", "read 0"}));
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKey, false));
    QCOMPARE(reg.ReadString("CurrentMottoFile"), QString());
}

// The file changes on disk between the calls, so the preview's text tells whether it was read
// again. The second call keeps A1; after clear() the third one reads the new content.
void TestPagesDlg::previewLoadedOnlyWhileEmpty() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A1\n");
    w.settings.CurrentMottoFile = QStringLiteral("a.txt");
    TPagesDlg dlg;
    preparePreferences(dlg, w.settings, w.folder);
    QCOMPARE(dlg.memPreview->lines(), QStringList{"A1"});
    QCOMPARE(dlg.lbMottoFilePath->text(), QDir::toNativeSeparators(w.folder));
    // The member keeps the folder exactly as given, while the label shows it with the system's
    // separators.
    QCOMPARE(dlg.MottoFilePath, w.folder);
    writeFile(w.folder + "a.txt", "changed\n");
    preparePreferences(dlg, w.settings, w.folder);
    QCOMPARE(dlg.memPreview->lines(), QStringList{"A1"}); // kept
    // Setting the text from the program is no change of the file choice.
    QVERIFY(!dlg.MottoFileChanged);
    dlg.memPreview->clear();
    preparePreferences(dlg, w.settings, w.folder);
    QCOMPARE(dlg.memPreview->lines(), QStringList{"changed"});
}

void TestPagesDlg::storeFailureSkipsAfterEffects() {
    TempHome home;
    FakeWindow w;
    w.folder = makeMottoFolder(home.path());
    writeFile(w.folder + "a.txt", "A\n");
    // A file where the store's folder should be (Windows: a volatile parent key, under which
    // the store's lasting key cannot be made): the first write fails.
#ifdef Q_OS_WIN
    HKEY parent = nullptr;
    // The registry refuses a lasting key below a volatile one, so the key for the settings cannot
    // be created.
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvane", 0, nullptr,
                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
             LSTATUS(ERROR_SUCCESS));
    // This closes the handle but leaves the key in place for the rest of the test.
    RegCloseKey(parent);
#else
    // The folder has to go first, as a file cannot take its name while it exists.
    QVERIFY(QDir(home.configHome() + "/velmora").removeRecursively());
    writeFile(home.configHome() + "/velmora", "not a folder");
#endif
    TPagesDlg dlg;
    // A file is picked as well, so a successful run would go on to show, load and read it. Without
    // that choice the short list of calls at the end would prove nothing.
    QTimer::singleShot(0, &dlg, [&] {
        const int a = dlg.cboxMottoFiles->findText("a.txt");
        dlg.cboxMottoFiles->setCurrentIndex(a);
        emit dlg.cboxMottoFiles->activated(a);
        dlg.seXMargin->setValue(55);
        dlg.OKBtn->click();
    });
    // The error leaves the command and reaches its caller, with the dialog already closed by OK.
    QVERIFY_THROWS_EXCEPTION(PlatformError, runPreferences(dlg, w.host()));
    // The fields and the timer were set before the store; nothing after it ran.
    QCOMPARE(w.settings.CurrentMottoFile, QStringLiteral("a.txt"));
    QCOMPARE(w.settings.XMargin, 55);
    // Compare fileChoiceThenLineRunsFileBranch(), where the same kind of choice is followed by
    // "panel2", "load" and "read 0".
    QCOMPARE(w.calls, QStringList{"interval 0"});
}

// Tab enters the position group on the selected item, and the arrow keys select as they move.
void TestPagesDlg::positionGroupKeyboard() {
    TPagesDlg dlg;
    dlg.rgPosition->setItemIndex(6); // 东北
    // Collects the buttons that Tab can stop at. A single one means that Tab passes through the
    // group in one step.
    QList<QRadioButton*> tabStops;
    for (int i = 0; i < dlg.rgPosition->count(); ++i)
        if (dlg.rgPosition->button(i)->focusPolicy() & Qt::TabFocus)
            tabStops << dlg.rgPosition->button(i);
    QCOMPARE(tabStops, QList<QRadioButton*>{dlg.rgPosition->button(6)});

    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.PageControl1->setCurrentIndex(0);
    // A button has to be on a visible page to take the focus, so the first page is brought to the
    // front before this.
    dlg.rgPosition->button(6)->setFocus(Qt::TabFocusReason);
    // Up and Down move by one within a column, Left and Right by three to the next column, and at
    // an edge the selection stays. From 6: down to 7 and 8, where it stops, left to 5, up to 4,
    // left to 1, where it stops, and right to 4.
    const struct {
        Qt::Key key;
        int index;
    } steps[] = {{Qt::Key_Down, 7}, {Qt::Key_Down, 8}, {Qt::Key_Down, 8}, {Qt::Key_Left, 5},
                 {Qt::Key_Up, 4},   {Qt::Key_Left, 1}, {Qt::Key_Left, 1}, {Qt::Key_Right, 4}};
    for (const auto& step : steps) {
        // Each key goes to the widget that has the focus now, so a selection that moved without
        // the focus would break the next step.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCOMPARE(dlg.rgPosition->ItemIndex(), step.index);
        QCOMPARE(QApplication::focusWidget(), dlg.rgPosition->button(step.index));
    }
    // After a choice the Tab stop moves with it; with none, the first item takes Tab.
    QVERIFY(dlg.rgPosition->button(4)->focusPolicy() & Qt::TabFocus);
    QVERIFY(!(dlg.rgPosition->button(6)->focusPolicy() & Qt::TabFocus));
    // With nothing selected the group would have no Tab stop and could not be reached by keyboard,
    // so the first item takes over.
    dlg.rgPosition->setItemIndex(-1);
    QVERIFY(dlg.rgPosition->button(0)->focusPolicy() & Qt::TabFocus);
}

// The captions beside the fields are separate labels, so each field carries its own name for
// screen readers. It is the label's text without the closing colon.
void TestPagesDlg::spinFieldsHaveNames() {
    TPagesDlg dlg;
    const QList<QPair<TSpinEdit*, QString>> fields = {
        {dlg.seXMargin, QStringLiteral("左右边界(像素)")},
        {dlg.seYMargin, QStringLiteral("上下边界(像素)")},
        {dlg.seMaxMottoLines, QStringLiteral("座右铭最大行数")},
        {dlg.seAutoSwitch, QStringLiteral("自动切换座右铭")},
        {dlg.seFileLineNumber, QStringLiteral("当前行号")},
    };
    for (const auto& [field, name] : fields)
        QCOMPARE(field->accessibleName(), name);
    // The unit stands in a label after the field and is passed on as the description.
    QCOMPARE(dlg.seAutoSwitch->accessibleDescription(), QStringLiteral("分钟"));
    // A spin field added to the dialog fails here until it has a row in this table.
    QCOMPARE(dlg.findChildren<TSpinEdit*>().size(), fields.size());
}

QTEST_MAIN(TestPagesDlg)
#include "tst_pagesdlg.moc"
