// The main window's life: building it, start-up, and the motto cycle it drives.

#include "app/VelmoraMainForm.h"

#include "app/AboutBox.h"
#include "app/Addresses.h"
#include "app/CanvasImage.h"
#include "app/ColorChooser.h"
#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "app/MessageBoxes.h"
#include "app/MottoLineList.h"
#include "app/ProgramPictures.h"
#include "app/Resources.h"
#include "app/SavePictureDialog.h"
#include "app/SwitchTimer.h"
#include "app/TrayResidence.h"
#include "app/WindowFit.h"
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/LoginStart.h"
#include "desktop/UserFolders.h"
#include "desktop/WindowActivation.h"
#include "mottos/MottoFile.h"
#include "mottos/MottoFolder.h"
#include "prefs/PagesDlg.h"
#include "publish/ApplyWallpaper.h"
#include "publish/MottoCycle.h"
#include "settings/ColorText.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora {

// The motto cycle's steps are the window's own commands.
class TVelmoraMainForm::CycleSteps : public MottoCycleSteps {
public:
    explicit CycleSteps(TVelmoraMainForm& form) : f(form) {}
    QString currentMottoFile() const override { return f.m_state.Settings.CurrentMottoFile; }
    bool refreshBeforeDraw() const override { return f.m_state.Settings.RefreshBeforeDraw; }
    // The answer is also kept in the canvas state, so the cycle and the commands that read
    // CurrentWallpaper there see the same value.
    QString readCurrentWallpaper() override {
        f.m_state.Canvas.CurrentWallpaper = readDesktopWallpaper();
        return f.m_state.Canvas.CurrentWallpaper;
    }
    void readMottoText(int direction) override { f.ReadMottoText(direction); }
    void refresh() override { f.tbtnRefreshClick(sender); }
    // The draw handler refreshes first by itself when RefreshBeforeDraw is on, so drawing through
    // this step can redraw the canvas twice over: refresh, then motto.
    void drawMotto() override { f.tbtnDrawMottoClick(sender); }
    void applyWallpaper() override { f.tbtnApplyWallClick(sender); }
    bool modalWindowOpen() const override { return QApplication::activeModalWidget() != nullptr; }

    // Set by each command just before it starts the cycle; the steps above hand it on to the
    // handlers. Null until the first command.
    QObject* sender = nullptr;

private:
    TVelmoraMainForm& f;
};

// CustomizeWindowHint leaves the title bar with just the hints listed here, and a minimise button
// is not among them.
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

    // These calls fill the control pointers used further down: the splitter and layout take the
    // panels, and the tray takes PopupMenu1.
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
    // Extra window height goes to the canvas view; the motto panel keeps its height until the
    // handle is dragged.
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
    // MottoCycle works through a reference to the steps, so they are made first. The members are
    // declared in the same order, which destroys the cycle before its steps.
    m_cycleSteps = std::make_unique<CycleSteps>(*this);
    m_cycle = std::make_unique<MottoCycle>(*m_cycleSteps);

    Timer1 = new SwitchTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &SwitchTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    // Timer1 and PopupMenu1 are passed as plain pointers and must exist by now. FormCreate calls
    // into Tray, so it cannot be made later either.
    Tray = new TrayResidence(this, Timer1, PopupMenu1, m_state,
                             [this] { tbtnRestoreWallClick(this); });

    resize(897, 675);
    // The second height comes to 344: the window's 675 less 72, 22, the 233 of the top panel and
    // the 4 of the splitter handle.
    Splitter1->setSizes({233, 675 - 72 - 22 - 233 - 4});
    // Centred in the work area, shrunk to fit it when the screen is small or scaled.
    (new WindowFitter(this, QSize(897, 675)))->fit();

    // Runs last because it uses the editor, the canvas, Timer1 and Tray. AboutBox and PagesDlg are
    // still null here.
    FormCreate(this);
}

// Defined here, where CycleSteps and MottoCycle are complete types; the unique_ptr members could
// not delete them from the header.
TVelmoraMainForm::~TVelmoraMainForm() = default;

// Start-up ------------------------------------------------------------------------------

void TVelmoraMainForm::FormCreate(QObject* Sender) {
    QString documents = documentsFolder();
    if (documents.isEmpty())
        documents = QDir::homePath();
    QDir().mkpath(documents);
    // Windows writes the path into the registry and the status bar: its own separators
    m_state.PersonalFolder = QDir::toNativeSeparators(documents + u'/');

    // Needed before the motto file is loaded below, which looks in this folder.
    m_state.MottoFolder = prepareMottoFolder(applicationDir());

    loadSettingsStep();

    try {
        // A failed load skips the reading too, and start-up goes on after the error box with an
        // empty line list. Both calls depend on the settings loaded above.
        LoadCurrentMottoFile();
        // Direction 0 moves neither back (-1) nor forward (1) from the stored line number.
        ReadMottoText(0);
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
    }

    // Set after the settings are loaded, so these starting values hold whatever loading left in
    // the state.
    m_state.Canvas.FirstRefresh = true;
    m_state.Settings.CleanupWhenExit = false;
    m_state.ExitConfirmed = false;

    Timer1->setMinutes(m_state.Settings.AutoSwitchInterval);

    Tray->addIcon();
    Tray->hookMinimize();

    startupRefresh(Sender);
}

// Used where an error must not travel further: in the constructor it would abandon the half-built
// window, and the later call comes from the desktop's callback.
void TVelmoraMainForm::refreshReportingErrors(QObject* Sender) {
    try {
        tbtnRefreshClick(Sender);
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
    }
}

void TVelmoraMainForm::startupRefresh(QObject* Sender) {
    LiveDesktop& desktop = liveDesktop();
    if (desktop.canTell()) {
        refreshReportingErrors(Sender);
        return;
    }
    {
        // Nothing read from the desktop, so nothing is changed on it or in the store.
        StoreOnlyDesktop storeOnly;
        // Puts the real desktop back on leaving the block, also after an exception. Being declared
        // after storeOnly, it is destroyed first, so the global pointer never refers to a dead
        // object.
        struct Back {
            LiveDesktop* before;
            ~Back() { setLiveDesktop(before); }
        } back{setLiveDesktop(&storeOnly)};
        refreshReportingErrors(Sender);
    }
    // Counted after the provisional refresh, so that one does not cancel the repeat. If it raised
    // the count from 0 to 1, a motto drawn meanwhile makes it 2 and the callback leaves the canvas
    // alone.
    const int redraws = m_canvasRedraws;
    desktop.whenItCanTell(this, [this, Sender, redraws] {
        if (m_canvasRedraws != redraws)
            return;
        // The repeat takes the place of the first refresh, so it starts with the same flag as
        // FormCreate set.
        m_state.Canvas.FirstRefresh = true;
        refreshReportingErrors(Sender);
    });
}

void TVelmoraMainForm::loadSettingsStep() {
    // Starts from the present look, so a field that loading leaves untouched keeps its value. The
    // look is applied before errors are shown, and one bad setting does not discard the others.
    MottoLook look = m_look;
    const QStringList errors = loadSettings(m_state.Settings, look);
    setMottoLook(look);
    for (const QString& error : errors)
        showPlatformError(error);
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
    // Either pointer may be null; the commands that open these dialogs test for it.
    PagesDlg = pages;
    if (AboutBox)
        AboutBox->setHomepage(homepageAddress(applicationDir()));
}

QString TVelmoraMainForm::applicationDir() const {
    // A folder set in the state takes precedence over the one Qt finds for the executable.
    return m_state.ApplicationDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                            : m_state.ApplicationDir;
}

void TVelmoraMainForm::bringToFront(const QString& token) {
    // Asked before the window shows again, so a window still shown is activated at once and
    // one hidden in the tray once it shows. The window to end in front: a modal box before
    // the window it blocks.
    QWidget* front = QApplication::activeModalWidget();
    activateWithToken((front ? front : this)->windowHandle(), token);
    Tray->restoreFromSecondStart();
}

void TVelmoraMainForm::startInTray() {
    Tray->startInTray();
}

void TVelmoraMainForm::mnuLoginStartClick(QObject*) {
    try {
        setLoginStart(mnuLoginStart->isChecked());
    } catch (const PlatformError& error) {
        showPlatformError(error.message());
    }
    // The click has already flipped the check mark. Asking again makes it show the actual setting,
    // also when the change failed.
    mnuLoginStart->setChecked(loginStartEnabled());
}

} // namespace velmora
