#include "app/VelmoraMainForm.h"

#include "app/AboutBox.h"
#include "app/Addresses.h"
#include "app/CanvasImage.h"
#include "app/ColorChooser.h"
#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "app/MessageBoxes.h"
#include "app/MottoLineList.h"
#include "app/PreviewForm.h"
#include "app/ProgramPictures.h"
#include "app/Resources.h"
#include "app/SavePictureDialog.h"
#include "app/SwitchTimer.h"
#include "app/TabTyper.h"
#include "app/ToolOverflow.h"
#include "app/TrayResidence.h"
#include "app/WindowFit.h"
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "compose/MottoDrawing.h"
#include "desktop/Shell.h"
#include "desktop/UserFolders.h"
#include "mottos/MottoFile.h"
#include "mottos/MottoFolder.h"
#include "mottos/MottoLineText.h"
#include "mottos/MottoNavigation.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "publish/ApplyWallpaper.h"
#include "publish/JpegExport.h"
#include "publish/MottoCycle.h"
#include "settings/ColorText.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

using namespace velmora;

namespace {

using Handler = void (TVelmoraMainForm::*)(QObject*);

// The toolbar, left to right. A row without a name is an 8-pixel separator.
struct ToolCommand {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
    int image;
    QToolButton* TVelmoraMainForm::*button;
    Handler handler;
};

using F = TVelmoraMainForm;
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

constexpr int kImageSize = 64;
constexpr int kSeparatorWidth = 8;

QString ustr(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Keeps the canvas control's size in step with the canvas, also when a command fails.
struct CanvasSync {
    CanvasImage* image;
    ~CanvasSync() { image->canvasChanged(); }
};

} // namespace

// The motto cycle's steps are the window's own commands.
class TVelmoraMainForm::CycleSteps : public MottoCycleSteps {
public:
    explicit CycleSteps(TVelmoraMainForm& form) : f(form) {}
    QString currentMottoFile() const override { return f.m_state.Settings.CurrentMottoFile; }
    bool refreshBeforeDraw() const override { return f.m_state.Settings.RefreshBeforeDraw; }
    QString readCurrentWallpaper() override {
        f.m_state.Canvas.CurrentWallpaper = readDesktopWallpaper();
        return f.m_state.Canvas.CurrentWallpaper;
    }
    void readMottoText(int direction) override { f.ReadMottoText(direction); }
    void refresh() override { f.tbtnRefreshClick(sender); }
    void drawMotto() override { f.tbtnDrawMottoClick(sender); }
    void applyWallpaper() override { f.tbtnApplyWallClick(sender); }
    bool modalWindowOpen() const override { return QApplication::activeModalWidget() != nullptr; }

    QObject* sender = nullptr;

private:
    TVelmoraMainForm& f;
};

TVelmoraMainForm::TVelmoraMainForm(ProgramState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_state(state) {
    initResources();
    setObjectName(QStringLiteral("VelmoraMainForm"));
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(velmora::programIcon());
    setFont(windowsFont(QStringLiteral("宋体"), -12));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    createToolBar();
    createTopPanel();
    createCanvasView();
    createStatusBar();
    createPopupMenu();

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(TopPanel);
    Splitter1->addWidget(ScrollBox1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(StatusBar1);

    FontDialog1 = new FontChooser(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    ColorDialog1 = new ColorChooser(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    SavePictureDialog1 = new SavePictureDialog(this);
    SavePictureDialog1->setObjectName(QStringLiteral("SavePictureDialog1"));
    m_cycleSteps = std::make_unique<CycleSteps>(*this);
    m_cycle = std::make_unique<MottoCycle>(*m_cycleSteps);

    Timer1 = new SwitchTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &SwitchTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    Tray = new TrayResidence(this, Timer1, PopupMenu1, m_state,
                             [this] { tbtnRestoreWallClick(this); });

    resize(897, 675);
    Splitter1->setSizes({233, 675 - 72 - 22 - 233 - 4});
    // Centred in the work area, shrunk to fit it when the screen is small or scaled.
    (new WindowFitter(this, QSize(897, 675)))->fit();

    FormCreate(this);
}

TVelmoraMainForm::~TVelmoraMainForm() = default;

void TVelmoraMainForm::createToolBar() {
    // A plain strip rather than QToolBar: the buttons keep their exact sizes and places.
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(72);
    auto* strip = new QHBoxLayout(ToolBar1);
    strip->setContentsMargins(0, 1, 0, 1);
    strip->setSpacing(0);

    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    for (const char* file : kImageFiles) {
        ImageList2 << velmora::programPicture(QString::fromLatin1(file), kImageSize, ratio);
        ToolImageList << velmora::programPicture(
            QString::fromLatin1(file) + QStringLiteral("-hover"), kImageSize, ratio);
    }

    int separators = 0;
    for (const ToolCommand& command : kToolCommands) {
        if (!command.name) {
            auto* separator = new QFrame(ToolBar1);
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
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(71, 70);
        button->setIconSize(QSize(kImageSize, kImageSize));
        QIcon icon;
        icon.addPixmap(ImageList2[command.image], QIcon::Normal);
        icon.addPixmap(ToolImageList[command.image], QIcon::Active);
        button->setIcon(icon);
        const Handler handler = command.handler;
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { (this->*handler)(button); });
        this->*command.button = button;
        strip->addWidget(button);
    }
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
    memMotto->setLineWrapMode(QPlainTextEdit::NoWrap);
    memMotto->setPlainText(QStringLiteral("淡泊以明志，\n宁静以致远。"));
    memMotto->setTabChangesFocus(true);
    memMotto->installEventFilter(new TabTyper(memMotto));

    MottoFileContent = new MottoLineList(TopPanel);
    MottoFileContent->setObjectName(QStringLiteral("MottoFileContent"));

    auto* layout = new QVBoxLayout(TopPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(memMotto);
    setMottoLook(MottoLook());
}

void TVelmoraMainForm::createCanvasView() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Image1 = new CanvasImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox1->setWidget(Image1);
    connect(Image1, &CanvasImage::doubleClicked, this, [this] { Image1DblClick(Image1); });
}

void TVelmoraMainForm::createStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(22);
    const int widths[4] = {80, 90, 128, 200};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        StatusBar1->addWidget(panel);
        StatusPanels[i] = panel;
    }
    StatusPanels[0]->setText(QStringLiteral("屏幕分辨率"));
}

void TVelmoraMainForm::createPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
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
    N2 = item("N2", QStringLiteral("选项..."), &F::tbtnPreferencesClick);
    N1 = item("N1", QStringLiteral("关于..."), &F::tbtnAboutClick);
    mnuHelp = item("mnuHelp", QStringLiteral("使用说明"), &F::mnuHelpClick);
    mnu_Break = separator("mnu_Break");
    mnu_Exit1 = item("mnu_Exit1", QStringLiteral("退出"), &F::mnu_Exit1Click);
}

QString TVelmoraMainForm::statusPanelText(int panel) const {
    return StatusPanels[panel]->text();
}

void TVelmoraMainForm::setStatusPanelText(int panel, const QString& text) {
    StatusPanels[panel]->setText(text);
    StatusPanels[panel]->setToolTip(text);
}

// The motto's look ------------------------------------------------------------------------

void TVelmoraMainForm::setMottoLook(const MottoLook& look) {
    m_look = look;
    memMotto->setFont(lookFont(look));
    QPalette palette = memMotto->palette();
    palette.setColor(QPalette::Base, colorValueToQColor(look.BackgroundColor));
    palette.setColor(QPalette::Text, colorValueToQColor(look.FontColor));
    memMotto->setPalette(palette);
}

// Start-up ------------------------------------------------------------------------------

void TVelmoraMainForm::FormCreate(QObject* Sender) {
    QString documents = documentsFolder();
    if (documents.isEmpty())
        documents = QDir::homePath();
    QDir().mkpath(documents);
    m_state.PersonalFolder = documents + u'/';

    m_state.MottoFolder = prepareMottoFolder(applicationDir());

    loadSettingsStep();

    try {
        LoadCurrentMottoFile();
        ReadMottoText(0);
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
    }

    m_state.Canvas.FirstRefresh = true;
    m_state.Settings.CleanupWhenExit = false;
    m_state.ExitConfirmed = false;

    Timer1->setMinutes(m_state.Settings.AutoSwitchInterval);

    Tray->addIcon();
    Tray->hookMinimize();

    try {
        tbtnRefreshClick(Sender);
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
    }
}

void TVelmoraMainForm::loadSettingsStep() {
    MottoLook look = m_look;
    const QStringList errors = loadSettings(m_state.Settings, look);
    setMottoLook(look);
    for (const QString& error : errors)
        showPlatformError(error);
}

// Mottos --------------------------------------------------------------------------------

void TVelmoraMainForm::LoadCurrentMottoFile() {
    MottoFileContent->setLines({});
    MottoFileContent->setLines(
        velmora::LoadCurrentMottoFile(m_state.MottoFolder, m_state.Settings.CurrentMottoFile));
}

void TVelmoraMainForm::ReadMottoText(int Direct) {
    const MottoReading reading =
        velmora::ReadMottoText(MottoFileContent->lines(), m_state.Settings.CurrentFileLineNumber,
                               m_state.Settings.MaxMottoLines, Direct);
    if (reading.editorChanged)
        memMotto->setPlainText(oneLineText(reading.editorLines));
    m_state.Settings.CurrentFileLineNumber = reading.CurrentFileLineNumber;
    if (reading.storeLineNumber)
        storeCurrentFileLineNumber(m_state.Settings.CurrentFileLineNumber);
}

void TVelmoraMainForm::tbPrevMottoClick(QObject*) {
    ReadMottoText(-1);
}
void TVelmoraMainForm::tbNextMottoClick(QObject*) {
    ReadMottoText(1);
}

// Canvas and wallpaper --------------------------------------------------------------------

void TVelmoraMainForm::tbtnRefreshClick(QObject*) {
    CanvasSync sync{Image1};
    const RefreshResult result =
        refreshCanvas(Image1->canvas(), m_state.Canvas, m_state.Settings.CurrentMottoFile);
    setStatusPanelText(1, result.resolutionText);
    setStatusPanelText(2, result.mottoFileText);
    setStatusPanelText(3, result.wallpaperText);
}

void TVelmoraMainForm::tbtnDrawMottoClick(QObject* Sender) {
    if (m_state.Settings.RefreshBeforeDraw)
        tbtnRefreshClick(Sender);
    CanvasSync sync{Image1};
    const MottoDrawResult result = drawMotto(
        Image1->canvas(), editorLines(plainTextFromRaw(memMotto->document()->toRawText())),
        memMotto->font(), colorValueToQColor(m_look.FontColor), m_state.Settings);
    if (!result.placed)
        return;
    Image1->canvasChanged();
    // Placement is in canvas pixels, the view in logical ones.
    const qreal ratio = Image1->devicePixelRatioF();
    const QPoint position =
        scrollPositions(result.placement, (QSizeF(Image1->size()) * ratio).toSize(),
                        (QSizeF(ScrollBox1->viewport()->size()) * ratio).toSize()) /
        ratio;
    ScrollBox1->verticalScrollBar()->setValue(position.y());
    ScrollBox1->horizontalScrollBar()->setValue(position.x());
}

void TVelmoraMainForm::tbtnApplyWallClick(QObject*) {
    const QString file = applyWallpaper(Image1->canvas(), m_state.PersonalFolder);
    setStatusPanelText(3, file);
}

void TVelmoraMainForm::tbtnRestoreWallClick(QObject* Sender) {
    restoreOriginalWallpaper();
    tbtnRefreshClick(Sender);
}

void TVelmoraMainForm::tbtnSaveWallpaperClick(QObject*) {
    const QString path = SavePictureDialog1->run(exportStartFolder(applicationDir()));
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    exportJpeg(Image1->canvas(), path);
}

// The motto's look commands ------------------------------------------------------------------

void TVelmoraMainForm::tbtnSetFontClick(QObject*) {
    FontDialog1->setChoice(m_look);
    if (!FontDialog1->run())
        return;
    const MottoLook chosen = FontDialog1->choice();
    MottoLook look = m_look;
    look.FontName = chosen.FontName;
    look.FontSize = chosen.FontSize;
    look.FontColor = chosen.FontColor;
    look.FontCharset = chosen.FontCharset;
    look.FontStyle = chosen.FontStyle;
    setMottoLook(look);
    storeFontLook(m_look);
}

void TVelmoraMainForm::tbtnSetBackColorClick(QObject*) {
    if (!ColorDialog1->run(colorValueToQColor(m_look.BackgroundColor)))
        return;
    MottoLook look = m_look;
    look.BackgroundColor = qColorToColorValue(ColorDialog1->chosen());
    setMottoLook(look);
    storeBackgroundColor(m_look.BackgroundColor);
}

// Commands of the other windows ---------------------------------------------------------------

void TVelmoraMainForm::tbtnPreferencesClick(QObject*) {
    if (!PagesDlg)
        return;
    const PreferencesHost host{
        m_state.Settings,
        m_state.MottoFolder,
        [this](int msec) { Timer1->setMinutes(msec / 60000); },
        [this](const QString& file) { setStatusPanelText(2, file); },
        [this] { LoadCurrentMottoFile(); },
        [this](int Direct) { ReadMottoText(Direct); },
    };
    runPreferences(*PagesDlg, host);
}

void TVelmoraMainForm::tbtnAboutClick(QObject*) {
    if (AboutBox)
        AboutBox->exec();
}

void TVelmoraMainForm::ToolButton3Click(QObject*) {
    shell().openUrl(MottoWebsiteAddress);
}

void TVelmoraMainForm::mnuHelpClick(QObject*) {
    const QString path = programFilesFolder(applicationDir()) + QStringLiteral("/Readme.txt");
    if (QFileInfo(path).isFile())
        shell().openTextFile(path);
    else
        messages().showMessage(QStringLiteral("没有找到帮助文件:") +
                               QDir::toNativeSeparators(path));
}

void TVelmoraMainForm::Image1DblClick(QObject*) {
    TPreviewForm PreviewForm(Image1->canvas());
    PreviewForm.exec();
}

void TVelmoraMainForm::pmNextMottoClick(QObject* Sender) {
    m_cycleSteps->sender = Sender;
    m_cycle->run(1);
}

void TVelmoraMainForm::pmPrevMottoClick(QObject* Sender) {
    m_cycleSteps->sender = Sender;
    m_cycle->run(-1);
}

// A tick that finds a cycle or a modal window still open is dropped, so boxes never pile up.
void TVelmoraMainForm::Timer1Timer(QObject* Sender) {
    m_cycleSteps->sender = Sender;
    m_cycle->timerTick();
}

void TVelmoraMainForm::mnu_Exit1Click(QObject* Sender) {
    Tray->mnu_Exit1Click(Sender);
}

void TVelmoraMainForm::setDialogs(TAboutBox* about, TPagesDlg* pages) {
    AboutBox = about;
    PagesDlg = pages;
    if (AboutBox)
        AboutBox->setHomepage(homepageAddress(applicationDir()));
}

QString TVelmoraMainForm::applicationDir() const {
    return m_state.ApplicationDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                            : m_state.ApplicationDir;
}

void TVelmoraMainForm::bringToFront() {
    Tray->restoreFromSecondStart();
}
