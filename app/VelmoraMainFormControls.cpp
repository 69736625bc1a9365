// The main window's controls: the toolbar as a table of commands, the motto editor, the canvas
// view, the status bar and the notification-area menu.

#include "app/ProgramPictures.h"
#include "app/VelmoraMainForm.h"

#include "app/CanvasImage.h"
#include "app/MottoLineList.h"
#include "app/TabTyper.h"
#include "app/ToolOverflow.h"
#include "desktop/LoginStart.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

using Handler = void (TVelmoraMainForm::*)(QObject*);

// The toolbar, left to right. A row without a name is an 8-pixel separator.
struct ToolCommand {
    // Null in the {} rows, which value-initialise every field; createToolBar tests this before it
    // touches the others. Elsewhere it becomes the objectName.
    const char* name;
    // Not visible on the button, which shows its icon only; it serves as the button's text and
    // accessible name.
    const char16_t* caption;
    const char16_t* hint;
    // Index into both ImageList2 and ToolImageList, so it must stay within kImageFiles, 0 to 11.
    int image;
    // Says which public member of the window receives the finished button, so a new row also needs
    // a member in the header.
    QToolButton* TVelmoraMainForm::*button;
    Handler handler;
};

using F = TVelmoraMainForm;
// Twelve buttons of 71 pixels and five separators of 8 take 892 pixels, which just fits the
// window's initial width of 897. Another button would not fit at that size.
const ToolCommand kToolCommands[] = {
    {"tbtnRefresh", u"刷新壁纸", u"刷新壁纸", 0, &F::tbtnRefresh, &F::tbtnRefreshClick},
    {},
    {"tbtnSetFont", u"设置字体", u"设置字体", 1, &F::tbtnSetFont, &F::tbtnSetFontClick},
    {"tbtnSetBackColor", u"设置背景色", u"设置编辑区背景色", 2, &F::tbtnSetBackColor,
     &F::tbtnSetBackColorClick},
    {},
    {"tbtnDrawMotto", u"写入座右铭", u"将座右铭写入壁纸", 3, &F::tbtnDrawMotto,
     &F::tbtnDrawMottoClick},
    {"tbtnApplyWall", u"应用壁纸", u"应用写入座右铭的壁纸", 4, &F::tbtnApplyWall,
     &F::tbtnApplyWallClick},
    {},
    {"tbtnSaveWallpaper", u"保存壁纸", u"壁纸另存为...", 5, &F::tbtnSaveWallpaper,
     &F::tbtnSaveWallpaperClick},
    {"tbtnRestoreWall", u"恢复原来壁纸", u"恢复原来壁纸", 6, &F::tbtnRestoreWall,
     &F::tbtnRestoreWallClick},
    {},
    {"tbtnPreferences", u"选项", u"选项...", 7, &F::tbtnPreferences, &F::tbtnPreferencesClick},
    {"tbPrevMotto", u"上一条", u"上一座右铭", 8, &F::tbPrevMotto, &F::tbPrevMottoClick},
    {"tbNextMotto", u"下一条", u"下一座右铭", 9, &F::tbNextMotto, &F::tbNextMottoClick},
    {},
    {"tbtnAbout", u"关于...", u"关于...", 10, &F::tbtnAbout, &F::tbtnAboutClick},
    {"ToolButton3", u"座右铭网站", u"访问座右铭网站", 11, &F::ToolButton3, &F::ToolButton3Click},
};

// Picture files of the image lists, by image index.
const char* const kImageFiles[12] = {"refresh",   "font",      "backcolor",   "drawmotto",
                                     "applywall", "savewall",  "restorewall", "preferences",
                                     "prevmotto", "nextmotto", "about",       "website"};

// In logical pixels; the device pixel ratio is passed to programPicture separately.
constexpr int kImageSize = 64;
constexpr int kSeparatorWidth = 8;

QString ustr(const char16_t* text) {
    return QString::fromUtf16(text);
}

} // namespace

void TVelmoraMainForm::createToolBar() {
    // A plain strip rather than QToolBar: the buttons keep their exact sizes and places.
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("ToolBar1"));
    // The 70-pixel buttons plus the strip's margins of 1 above and below. The constructor counts
    // on the same 72 when it sizes the splitter.
    ToolBar1->setFixedHeight(72);
    auto* strip = new QHBoxLayout(ToolBar1);
    strip->setContentsMargins(0, 1, 0, 1);
    strip->setSpacing(0);

    // The application's ratio is the highest among the screens, so the pictures suit the densest
    // one.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    for (const char* file : kImageFiles) {
        // Both lists grow in step, so one index finds a button's normal and hover picture.
        ImageList2 << velmora::programPicture(QString::fromLatin1(file), kImageSize, ratio);
        ToolImageList << velmora::programPicture(
            QString::fromLatin1(file) + QStringLiteral("-hover"), kImageSize, ratio);
    }

    int separators = 0;
    for (const ToolCommand& command : kToolCommands) {
        if (!command.name) {
            auto* separator = new QFrame(ToolBar1);
            // Numbered from 1, as the separator rows have no name of their own.
            separator->setObjectName(QStringLiteral("ToolSeparator%1").arg(++separators));
            separator->setFrameShape(QFrame::VLine);
            separator->setFrameShadow(QFrame::Sunken);
            separator->setFixedSize(kSeparatorWidth, 70);
            strip->addWidget(separator);
            continue;
        }
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(command.name));
        button->setText(ustr(command.caption));
        button->setToolTip(ustr(command.hint));
        button->setStatusTip(ustr(command.hint));
        button->setAccessibleName(ustr(command.caption));
        // Needed for the hover picture too: Qt's common style paints the Active pixmap under the
        // mouse only on auto-raise buttons.
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(71, 70);
        button->setIconSize(QSize(kImageSize, kImageSize));
        QIcon icon;
        icon.addPixmap(ImageList2[command.image], QIcon::Normal);
        icon.addPixmap(ToolImageList[command.image], QIcon::Active);
        button->setIcon(icon);
        // Copied out so that the lambda holds the member pointer itself; the button goes along as
        // Sender.
        const Handler handler = command.handler;
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { (this->*handler)(button); });
        // Fills the member the row points to, such as tbtnRefresh.
        this->*command.button = button;
        strip->addWidget(button);
    }
    // Takes up the spare width, which keeps the buttons packed to the left.
    strip->addStretch(1);
    new ToolOverflow(ToolBar1);
}

void TVelmoraMainForm::createTopPanel() {
    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TopPanel->setLineWidth(1);

    memMotto = new QPlainTextEdit(TopPanel);
    memMotto->setObjectName(QStringLiteral("memMotto"));
    // Screen readers have no caption to go by.
    memMotto->setAccessibleName(QStringLiteral("座右铭"));
    memMotto->setFrameShape(QFrame::NoFrame);
    memMotto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMotto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long lines run past the right edge without wrapping, and with the horizontal bar off there
    // is no bar for them.
    memMotto->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Stays in the editor until ReadMottoText replaces it, so it is also what shows if the motto
    // file cannot be loaded at start-up.
    memMotto->setPlainText(QStringLiteral("淡泊以明志，\n宁静以致远。"));
    memMotto->setTabChangesFocus(true);
    // An event filter sees the editor's events before the editor does, so TabTyper acts ahead of
    // the Tab setting above.
    memMotto->installEventFilter(new TabTyper(memMotto));

    // Holds the loaded file's lines for ReadMottoText to choose from. It is left out of the layout
    // below, where the editor takes the whole panel.
    MottoFileContent = new MottoLineList(TopPanel);
    MottoFileContent->setObjectName(QStringLiteral("MottoFileContent"));

    auto* layout = new QVBoxLayout(TopPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(memMotto);
    // Gives the editor a default look until loadSettingsStep applies the loaded one. memMotto must
    // exist by now, because setMottoLook writes to it.
    setMottoLook(MottoLook());
}

void TVelmoraMainForm::createCanvasView() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // Lets Image1 keep its own size, so a canvas larger than the view scrolls instead of being
    // squeezed.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Made without a parent, as setWidget takes ownership.
    Image1 = new CanvasImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);
    connect(Image1, &CanvasImage::doubleClicked, this, [this] { Image1DblClick(Image1); });
}

void TVelmoraMainForm::createStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(22);
    // Panel 0 is a caption for panel 1, the resolution; panel 2 names the motto file and panel 3
    // the wallpaper.
    const int widths[4] = {80, 90, 128, 200};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Keeps Qt from reading a file name with angle brackets as rich text.
        panel->setTextFormat(Qt::PlainText);
        StatusBar1->addWidget(panel);
        StatusPanels[i] = panel;
    }
    StatusPanels[0]->setText(QStringLiteral("屏幕分辨率"));
}

void TVelmoraMainForm::createPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Works like the toolbar rows: the action is owned by the menu, carries its name as objectName
    // and is passed to the handler as Sender.
    auto item = [this](const char* name, const QString& caption, Handler handler) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, action, handler] { (this->*handler)(action); });
        return action;
    };
    auto separator = [this](const char* name) {
        QAction* action = PopupMenu1->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    pmNextMotto = item("pmNextMotto", QStringLiteral("下一条"), &F::pmNextMottoClick);
    pmPrevMotto = item("pmPrevMotto", QStringLiteral("上一条"), &F::pmPrevMottoClick);
    N3 = separator("N3");
    // Shares its handler with the toolbar button, as the next item does.
    N2 = item("N2", QStringLiteral("选项..."), &F::tbtnPreferencesClick);
    N1 = item("N1", QStringLiteral("关于..."), &F::tbtnAboutClick);
    mnuHelp = item("mnuHelp", QStringLiteral("使用说明"), &F::mnuHelpClick);
    mnu_Break = separator("mnu_Break");
    mnuLoginStart = item("mnuLoginStart", QStringLiteral("登录时启动"), &F::mnuLoginStartClick);
    // Being checkable, the item flips its own tick on a click, and mnuLoginStartClick relies on
    // that.
    mnuLoginStart->setCheckable(true);
    // Another copy of the program, or the user, may have changed it since.
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { mnuLoginStart->setChecked(loginStartEnabled()); });
    // Sets the tick once now, since the connection above acts only when the menu is about to open.
    mnuLoginStart->setChecked(loginStartEnabled());
    mnu_Exit1 = item("mnu_Exit1", QStringLiteral("退出"), &F::mnu_Exit1Click);
}

QString TVelmoraMainForm::statusPanelText(int panel) const {
    // The panel number must be 0 to 3; std::array's [] does not check it. The same holds for the
    // setter.
    return StatusPanels[panel]->text();
}

void TVelmoraMainForm::setStatusPanelText(int panel, const QString& text) {
    StatusPanels[panel]->setText(text);
    // The panels have fixed widths, 200 pixels at most, so a long path is cut off there and can be
    // read in full in the tooltip.
    StatusPanels[panel]->setToolTip(text);
}

} // namespace velmora
