#include "prefs/PagesDlg.h"

#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/DesktopShortcut.h"
#include "desktop/Shell.h"
#include "mottos/MottoFile.h"
#include "prefs/PreviewMemo.h"
#include "prefs/PreviewText.h"
#include "prefs/RadioGroup.h"
#include "prefs/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>

namespace velmora {

namespace {

template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// No layout manages these widgets, so the label must size itself to its text.
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* l = named(new QLabel(text, parent), name);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, const QRect& r) {
    auto* c = named(new QCheckBox(text, parent), name);
    c->setGeometry(r);
    return c;
}

TSpinEdit* spinEdit(QWidget* parent, const char* name, const QRect& r, int min, int max, int step) {
    auto* s = named(new TSpinEdit(min, max, step, parent), name);
    s->setGeometry(r);
    return s;
}

// A field is known by the label before it: to screen readers and by the label's buddy.
void nameAfter(QLabel* caption, QWidget* field) {
    // The colon is for the eye only: "当前行号:" is announced as "当前行号".
    QString name = caption->text();
    if (name.endsWith(u':'))
        name.chop(1);
    field->setAccessibleName(name);
    caption->setBuddy(field);
}

} // namespace

// The order matters: the pages need their tab sheets, and setTabOrders needs the widgets of both
// pages.
TPagesDlg::TPagesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PagesDlg"));
    setWindowTitle(QStringLiteral("Velmora 选项设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("宋体"));
    // A size in pixels keeps the texts in proportion to the fixed pixel geometry, whatever the
    // screen's resolution.
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(427, 300);

    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::NoFrame);
    // The button panel takes the bottom 34 pixels, so the two panels together fill the height of
    // 300.
    Panel1->setGeometry(0, 0, 427, 300 - 34);
    PageControl1 = named(new QTabWidget(Panel1), "PageControl1");
    PageControl1->setGeometry(Panel1->rect().adjusted(5, 5, -5, -5));
    // Made without a parent; addTab hands the sheets to the tab widget, which then owns them.
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    PageControl1->addTab(TabSheet1, QStringLiteral("常规"));
    PageControl1->addTab(TabSheet2, QStringLiteral("座右铭"));

    Panel2 = named(new QFrame(this), "Panel2");
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setGeometry(0, 300 - 34, 427, 34);
    OKBtn = named(new QPushButton(QStringLiteral("确定"), Panel2), "OKBtn");
    OKBtn->setGeometry(154, 2, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = named(new QPushButton(QStringLiteral("取消"), Panel2), "CancelBtn");
    CancelBtn->setGeometry(275, 2, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &TPagesDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TPagesDlg::reject);

    createGeneralPage();
    createMottoPage();
    setTabOrders();
    // Holds only until the dialog is shown, when FormShow selects the first page.
    PageControl1->setCurrentIndex(1);
}

void TPagesDlg::createGeneralPage() {
    QWidget* p = TabSheet1;
    rgPosition = named(
        new TRadioGroup(QStringLiteral("座右铭位置"),
                        {QStringLiteral("西北"), QStringLiteral("西方"), QStringLiteral("西南"),
                         QStringLiteral("北方"), QStringLiteral("中部"), QStringLiteral("南方"),
                         QStringLiteral("东北"), QStringLiteral("东方"), QStringLiteral("东南")},
                        3, p),
        "rgPosition");
    rgPosition->setGeometry(16, 16, 161, 113);
    // Counted from zero, item 6 is 东北, the first entry of the last three.
    rgPosition->setItemIndex(6);
    cbRefreshBeforeDraw =
        checkBox(p, "cbRefreshBeforeDraw", QStringLiteral("写入座右铭前清除壁纸上的座右铭"),
                 QRect(17, 145, 208, 16));
    cbRefreshBeforeDraw->setChecked(true);
    cbRestoreWhenExit = checkBox(p, "cbRestoreWhenExit", QStringLiteral("退出时恢复原来的壁纸设置"),
                                 QRect(17, 171, 168, 16));
    cbCleanupWhenExit =
        checkBox(p, "cbCleanupWhenExit", QStringLiteral("退出时清除使用痕迹(恢复默认设置)"),
                 QRect(17, 198, 216, 16));
    BitBtn1 = named(new QPushButton(QStringLiteral("创建桌面快捷方式"), p), "BitBtn1");
    BitBtn1->setGeometry(269, 144, 113, 20);
    connect(BitBtn1, &QPushButton::clicked, this, &TPagesDlg::BitBtn1Click);
    cbVerticalText = checkBox(p, "cbVerticalText", QStringLiteral("文字竖排(如有字符建议用全角)"),
                              QRect(200, 29, 193, 17));
    Label5 = label(p, "Label5", QStringLiteral("左右边界(像素):"), 200, 66);
    seXMargin = spinEdit(p, "seXMargin", QRect(306, 61, 73, 21), 5, 300, 5);
    seXMargin->setValue(10);
    nameAfter(Label5, seXMargin);
    Label6 = label(p, "Label6", QStringLiteral("上下边界(像素):"), 200, 103);
    seYMargin = spinEdit(p, "seYMargin", QRect(305, 99, 73, 21), 5, 200, 5);
    seYMargin->setValue(10);
    nameAfter(Label6, seYMargin);
}

void TPagesDlg::createMottoPage() {
    QWidget* p = TabSheet2;
    p->installEventFilter(this); // its Show event is TabSheet2Show
    Label3 = label(p, "Label3", QStringLiteral("座右铭最大行数:"), 10, 11);
    seMaxMottoLines = spinEdit(p, "seMaxMottoLines", QRect(105, 6, 73, 21), 1, 20, 1);
    seMaxMottoLines->setValue(3);
    nameAfter(Label3, seMaxMottoLines);
    lbl1 = label(p, "lbl1", QStringLiteral("自动切换座右铭:"), 194, 11);
    seAutoSwitch = spinEdit(p, "seAutoSwitch", QRect(293, 8, 49, 21), 0, 60, 1);
    lbl2 = label(p, "lbl2", QStringLiteral("分钟"), 350, 12);
    nameAfter(lbl1, seAutoSwitch);
    // The caption before the field gives its name; the unit after it would otherwise be missing
    // for screen readers.
    seAutoSwitch->setAccessibleDescription(lbl2->text());
    Label4 = label(p, "Label4", QStringLiteral("座右铭文件目录:"), 8, 40);
    lbMottoFilePath = label(p, "lbMottoFilePath", QStringLiteral(".\\mottoes"), 105, 41);
    lbMottoFilePath->setCursor(Qt::PointingHandCursor);
    lbMottoFilePath->installEventFilter(this);
    Label1 = label(p, "Label1", QStringLiteral("当前座右铭文件:"), 8, 70);
    cboxMottoFiles = named(new QComboBox(p), "cboxMottoFiles");
    cboxMottoFiles->setEditable(true);
    // The text is a file name as typed: no completion, no items added by Enter.
    cboxMottoFiles->setCompleter(nullptr);
    cboxMottoFiles->setInsertPolicy(QComboBox::NoInsert);
    cboxMottoFiles->setGeometry(104, 66, 145, 20);
    // textEdited reports typing only, so text set by the program does not reload the file. The
    // index is brought in step before the change is handled.
    connect(cboxMottoFiles->lineEdit(), &QLineEdit::textEdited, this, [this] {
        syncComboIndex();
        cboxMottoFilesChange();
    });
    // activated covers a choice by the user from the list, which typing does not report.
    connect(cboxMottoFiles, &QComboBox::activated, this, [this] { cboxMottoFilesChange(); });
    Label2 = label(p, "Label2", QStringLiteral("当前行号:"), 262, 70);
    seFileLineNumber = spinEdit(p, "seFileLineNumber", QRect(320, 66, 73, 21), 1, 2000, 1);
    nameAfter(Label2, seFileLineNumber);
    // Change only marks the line as changed; moving the preview is left to Click.
    connect(seFileLineNumber, &TSpinEdit::Change, this, &TPagesDlg::seFileLineNumberChange);
    connect(seFileLineNumber, &TSpinEdit::Click, this, &TPagesDlg::seFileLineNumberClick);
    memPreview = named(new TPreviewMemo(p), "memPreview");
    memPreview->setGeometry(8, 96, 385, 113);
    // A changed copy of the palette gives the preview the button colour as background and leaves
    // other widgets as they are.
    QPalette pal = memPreview->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    memPreview->setPalette(pal);
    connect(memPreview, &TPreviewMemo::MouseDown, this, &TPagesDlg::memPreviewMouseDown);
    connect(memPreview, &TPreviewMemo::KeyUp, this, &TPagesDlg::memPreviewKeyUp);
}

// Links each widget to the next in one chain across both pages. Tab passes over widgets on the
// hidden page, so one chain serves both. The order differs from that of creation: on the motto
// page the file and line number come before the maximum line count.
void TPagesDlg::setTabOrders() {
    QList<QWidget*> chain{PageControl1};
    for (int i = 0; i < rgPosition->count(); ++i)
        chain << rgPosition->button(i);
    chain << cbRefreshBeforeDraw << cbRestoreWhenExit << cbCleanupWhenExit << BitBtn1
          << cbVerticalText << seXMargin << seYMargin;
    chain << cboxMottoFiles << seFileLineNumber << seMaxMottoLines << memPreview << seAutoSwitch;
    chain << OKBtn << CancelBtn;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// show, open and exec all come through here, which makes it the place to prepare the dialog. A
// second call while it is visible neither resets the page and flags nor moves the window.
void TPagesDlg::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    if (showing) {
        FormShow();
        centreOnScreen();
    }
    QDialog::setVisible(visible);
    if (showing)
        centreOnScreen(); // again, now that the frame's size is known
}

void TPagesDlg::centreOnScreen() {
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centres on the whole screen, not on the part left free by task bars.
        frame.moveCenter(s->geometry().center());
        move(frame.topLeft());
    }
}

void TPagesDlg::accept() {
    done(ResultOK);
}
// Escape and the window's close button end here too, so they count as Cancel.
void TPagesDlg::reject() {
    done(ResultCancel);
}

// Runs before the window appears, so values filled in earlier do not count as changes, and each
// showing starts on the general page.
void TPagesDlg::FormShow() {
    MottoFileChanged = false;
    MottoLineChanged = false;
    PageControl1->setCurrentIndex(0);
}

// Shows a name without treating it as a choice: the combo box's signals are blocked, so the
// preview is not reloaded and MottoFileChanged stays as it was.
void TPagesDlg::setMottoFileText(const QString& text) {
    const QSignalBlocker block(cboxMottoFiles);
    // MatchFixedString alone ignores case, and "A.txt" and "a.txt" can be two files.
    const int index = cboxMottoFiles->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        cboxMottoFiles->setCurrentIndex(index);
    // Comes last because setCurrentIndex also replaces the text. A name that is not in the list is
    // still shown.
    cboxMottoFiles->setEditText(text);
}

void TPagesDlg::syncComboIndex() {
    // The combo box picks the item that matches a typed text when the field is left, and
    // announces that as a choice; keeping the current item in step with the text stops it.
    const int index = cboxMottoFiles->findText(cboxMottoFiles->currentText(),
                                               Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0 && index != cboxMottoFiles->currentIndex()) {
        // The text stays the same, so this index change must not be announced as a new choice.
        const QSignalBlocker block(cboxMottoFiles);
        cboxMottoFiles->setCurrentIndex(index);
    }
}

void TPagesDlg::LoadMottoFile() {
    const QString name = cboxMottoFiles->currentText();
    // Cleared first, so an empty name, a missing file or a file without lines leaves an empty
    // preview.
    memPreview->clear();
    if (name.isEmpty())
        return;
    // Takes the bytes instead of ready lines because the decoded list cannot tell "a" from "a"
    // with a line break after it, and the preview needs to know.
    const std::optional<QByteArray> bytes = velmora::readMottoFileBytes(MottoFilePath, name);
    if (!bytes)
        return;
    const QStringList lines = velmora::decodeMottoText(*bytes);
    if (lines.isEmpty())
        return;
    memPreview->setLines(lines, velmora::previewEndsWithLineBreak(*bytes));
}

// Moves the preview's caret to a line counted from 1, and with scroll set also brings that line
// towards the top. Takes the focus when the preview can have it.
void TPagesDlg::GotoLine(int lineNo, bool scroll) {
    // Pending paints and layout first, so the scroll position below is current.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // One line past the end is still accepted: with 5 lines, 6 goes on and 7 returns.
    if (memPreview->lineCount() + 1 < lineNo)
        return;
    const int index = memPreview->lineIndex(lineNo - 1);
    memPreview->setCaret(index);
    memPreview->ensureCursorVisible();
    // A preview that cannot take the focus (other page, dialog hidden) ends it here.
    if (!memPreview->isVisible() || !memPreview->isEnabled())
        return;
    memPreview->setFocus(Qt::OtherFocusReason);
    if (scroll) {
        const int n = lineNo - memPreview->firstVisibleLine() - 1;
        if (n > 0)
            memPreview->lineScroll(n);
    }
}

void TPagesDlg::cboxMottoFilesChange() {
    LoadMottoFile();
    MottoFileChanged = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The old number belonged to the previous file. It is reset after the new text is loaded.
    seFileLineNumber->setValue(1);
}

void TPagesDlg::memPreviewMouseDown() {
    // caretLine counts from zero, the number field from 1.
    seFileLineNumber->setValue(memPreview->caretLine() + 1);
    // No scrolling here, so the text does not jump away under the pointer.
    GotoLine(seFileLineNumber->Value(), false);
}

void TPagesDlg::memPreviewKeyUp() {
    // By the time a key is released the caret has moved, so keyboard movement is handled like a
    // click.
    memPreviewMouseDown();
}

void TPagesDlg::seFileLineNumberClick() {
    GotoLine(seFileLineNumber->Value(), true);
}

void TPagesDlg::seFileLineNumberChange() {
    MottoLineChanged = true;
}

void TPagesDlg::TabSheet2Show() {
    // While the page was hidden GotoLine stopped before focus and scrolling; this makes up for it
    // when the page appears.
    GotoLine(seFileLineNumber->Value(), true);
}

void TPagesDlg::lbMottoFilePathClick() {
    // Opens the path exactly as the label shows it.
    velmora::shell().openFolder(lbMottoFilePath->text());
}

void TPagesDlg::BitBtn1Click() {
    try {
        velmora::CreateDesktopShortcut(velmora::kDesktopShortcutName);
    } catch (const velmora::PlatformError& e) {
        // The button keeps its caption and stays enabled, so it can be tried again.
        velmora::messages().showError(velmora::errorBoxText(e.message()));
        return;
    }
    BitBtn1->setText(QStringLiteral("快捷方式已创建"));
    // Nothing enables the button again when the dialog is next shown, so one success lasts as long
    // as this dialog object.
    BitBtn1->setEnabled(false);
}

bool TPagesDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabSheet2 && event->type() == QEvent::Show)
        TabSheet2Show();
    else if (watched == lbMottoFilePath && event->type() == QEvent::MouseButtonRelease) {
        // The type test before this makes the cast valid. The label receives the release even when
        // the pointer has left it, so the position is checked: dragging off the label before
        // letting go cancels the click.
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton &&
            lbMottoFilePath->rect().contains(me->position().toPoint()))
            lbMottoFilePathClick();
    }
    // The events are only observed here; the tab sheet and the label still get them.
    return QDialog::eventFilter(watched, event);
}

} // namespace velmora
