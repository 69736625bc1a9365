#pragma once

#include "app/ProgramState.h"
#include "settings/MottoLook.h"

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QToolButton;
namespace velmora {

class TAboutBox;
class TPagesDlg;
class CanvasImage;
class ColorChooser;
class FontChooser;
class MottoCycle;
class MottoLineList;
class SavePictureDialog;
class SwitchTimer;
class TrayResidence;
// The main window: toolbar, motto editor, canvas view and status bar. It owns every control
// the commands work on; each command is one thin handler over the functions below the
// windows. Each control's name is also its objectName.
class TVelmoraMainForm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate.
    explicit TVelmoraMainForm(velmora::ProgramState& state, QWidget* parent = nullptr);
    ~TVelmoraMainForm() override;

    velmora::ProgramState& state() { return m_state; }

    // The motto's look: the editor's font, font colour, charset and background colour.
    const velmora::MottoLook& mottoLook() const { return m_look; }
    void setMottoLook(const velmora::MottoLook& look);

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);

    // Operations other commands call.
    void LoadCurrentMottoFile();
    void ReadMottoText(int direction);

    // Handlers: one per event, named control + event. Sender is passed on, never used.
    void FormCreate(QObject* Sender);
    void tbtnRefreshClick(QObject* Sender);
    void tbtnSetFontClick(QObject* Sender);
    void tbtnSetBackColorClick(QObject* Sender);
    void tbtnDrawMottoClick(QObject* Sender);
    void tbtnApplyWallClick(QObject* Sender);
    void tbtnSaveWallpaperClick(QObject* Sender);
    void tbtnRestoreWallClick(QObject* Sender);
    void tbtnPreferencesClick(QObject* Sender);
    void tbPrevMottoClick(QObject* Sender);
    void tbNextMottoClick(QObject* Sender);
    void tbtnAboutClick(QObject* Sender);
    void ToolButton3Click(QObject* Sender);
    void pmNextMottoClick(QObject* Sender);
    void pmPrevMottoClick(QObject* Sender);
    void mnuHelpClick(QObject* Sender);
    void mnu_Exit1Click(QObject* Sender);
    void mnuLoginStartClick(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Image1DblClick(QObject* Sender);

    // The dialogs made once at start-up after the main window (FormCreate runs without them).
    void setDialogs(TAboutBox* about, TPagesDlg* pages);

    // Brings the window back from hiding or minimising (a second start asks for it, with the
    // activation token its launcher gave it, if any).
    void bringToFront(const QString& token);
    // Started with the session: hidden in the notification area instead of shown.
    void startInTray();

    // Controls.
    QFrame* ToolBar1 = nullptr;
    QToolButton* tbtnRefresh = nullptr;
    QToolButton* tbtnSetFont = nullptr;
    QToolButton* tbtnSetBackColor = nullptr;
    QToolButton* tbtnDrawMotto = nullptr;
    QToolButton* tbtnApplyWall = nullptr;
    QToolButton* tbtnSaveWallpaper = nullptr;
    QToolButton* tbtnRestoreWall = nullptr;
    QToolButton* tbtnPreferences = nullptr;
    QToolButton* tbPrevMotto = nullptr;
    QToolButton* tbNextMotto = nullptr;
    QToolButton* tbtnAbout = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QFrame* TopPanel = nullptr;
    QPlainTextEdit* memMotto = nullptr;
    velmora::MottoLineList* MottoFileContent = nullptr;
    QSplitter* Splitter1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    velmora::CanvasImage* Image1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 4> StatusPanels{};
    QMenu* PopupMenu1 = nullptr;
    QAction* pmNextMotto = nullptr;
    QAction* pmPrevMotto = nullptr;
    QAction* N3 = nullptr;
    QAction* N2 = nullptr;
    QAction* N1 = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnu_Break = nullptr;
    QAction* mnuLoginStart = nullptr;
    QAction* mnu_Exit1 = nullptr;
    velmora::FontChooser* FontDialog1 = nullptr;
    velmora::ColorChooser* ColorDialog1 = nullptr;
    velmora::SavePictureDialog* SavePictureDialog1 = nullptr;
    velmora::SwitchTimer* Timer1 = nullptr;
    // Normal and hover pictures of the toolbar buttons, 64 × 64, by image index.
    QList<QPixmap> ImageList2;
    QList<QPixmap> ToolImageList;
    TAboutBox* AboutBox = nullptr;
    TPagesDlg* PagesDlg = nullptr;
    // The notification-area icon, hiding, closing and the quit dialog OKBottomDlg.
    velmora::TrayResidence* Tray = nullptr;

private:
    class CycleSteps;

    void createToolBar();
    void createTopPanel();
    void createCanvasView();
    void createStatusBar();
    void createPopupMenu();
    void loadSettingsStep();
    // The refresh that ends start-up. A desktop whose shell is not up yet leaves the store's
    // values on the canvas meanwhile, and the refresh is done again once the desktop can say
    // what it shows, unless a command has redrawn the canvas since.
    void startupRefresh(QObject* Sender);
    void refreshReportingErrors(QObject* Sender);

    velmora::ProgramState& m_state;
    QString applicationDir() const;

    velmora::MottoLook m_look;
    int m_canvasRedraws = 0; // refreshes and drawings that changed the canvas so far
    std::unique_ptr<CycleSteps> m_cycleSteps;
    std::unique_ptr<velmora::MottoCycle> m_cycle;
};

} // namespace velmora
