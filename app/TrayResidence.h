#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QMenu;
class QWidget;
class QTimer;

namespace velmora {

class TOKBottomDlg;

struct ProgramState;
class SwitchTimer;
class TrayClicks;
class TrayHosts;

// Life in the notification area: the icon and its clicks, hiding on minimise, the auto-switch
// timer's on/off rule, and every road out of the program (the close box with its quit
// dialog, "退出" in the menu, log-off, shut-down and SIGTERM) with the clean-up on closing.
//
// Made by the main window before FormCreate runs, as the window's child; it watches the
// window's close and minimise events through an event filter, so the window needs no
// closeEvent of its own. The program ends only through these roads: quitting on the last
// closed window is switched off, since a box closed while the window hides must not end it.
class TrayResidence : public QObject {
    Q_OBJECT
public:
    // Shows the quit dialog modally and returns its answer (TOKBottomDlg::Quit or Hide).
    using DialogRunner = std::function<int(TOKBottomDlg&)>;

    // restoreWallpaper is the window's tbtnRestoreWallClick: restore, then the canvas refresh.
    TrayResidence(QWidget* mainForm, SwitchTimer* Timer1, QMenu* PopupMenu1, ProgramState& state,
                  std::function<void()> restoreWallpaper);
    ~TrayResidence() override;

    // FormCreate step 8: the icon, once, with tooltip "Velmora" and PopupMenu1 as its menu.
    // Without a notification area it comes when the first one starts: Qt chooses between
    // D-Bus and XEmbed once, when the first icon is made, and keeps that choice.
    void addIcon();
    // Started with the session: stays hidden, waiting for a notification area; without one
    // after a while, the window comes up minimised.
    void startInTray();
    // FormCreate step 9: from now on every minimise ends hidden in the notification area.
    void hookMinimize();

    QSystemTrayIcon* trayIcon() const { return m_icon; }
    TOKBottomDlg& OKBottomDlg();
    // Judged by the main window: visible and not minimised.
    bool isShown() const;
    // Whether a notification area shows the icon; without one, hiding minimises instead.
    bool trayAvailable() const;

    // Handlers.
    void TrayCallbackMessage(QSystemTrayIcon::ActivationReason reason);
    void AppMinimize(QObject* Sender);
    bool FormCloseQuery(QObject* Sender); // returns CanClose
    // The exit clean-up; a restore that fails is reported once (logged at a session's end)
    // and the program ends all the same. Always true.
    bool FormClose(QObject* Sender);
    void QueryEndSessionMessage();
    void mnu_Exit1Click(QObject* Sender);
    // A second start asks to come back: shown, normal state, in front; Timer1 untouched.
    void restoreFromSecondStart();

    // Seams for tests.
    void setDialogRunner(DialogRunner runner);
    // Ends the application after the window has closed; by default a queued
    // QCoreApplication::exit(0), which also leaves any modal loop that is open.
    void setEndApplication(std::function<void()> end);
    // Replaces the answer of the notification areas there; checkTray() then asks it again.
    void setTrayAvailability(std::function<bool()> available);
    // Looks again whether a notification area is there; a program hidden in one that went
    // away comes back as a minimised window. Runs every second by itself.
    void checkTray();
    // A notification area started: the icon is made if it was waiting for one.
    void trayHostStarted();
    // How long a start with the session waits for a notification area.
    static constexpr int kTrayWaitMs = 30000;
    // How long a window first shown minimised may take to be mapped by the window manager.
    static constexpr int kWindowManagerMapMs = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createIcon();
    void showFromTray();
    void bringBackWindows();
    bool modalWindowMinimized() const;
    void setTimerEnabled(bool enabled);
    void clearMinimized();
    void comeUpMinimized();
    bool closeRequested();
    bool answerOpenDialog();
    void endApplication(); // m_endApplication, once

    QWidget* m_window;
    SwitchTimer* m_timer;
    QMenu* m_menu;
    ProgramState& m_state;
    std::function<void()> m_restoreWallpaper;
    DialogRunner m_runDialog;
    std::function<void()> m_endApplication;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<TOKBottomDlg> m_dialog;
    std::function<bool()> m_trayAvailable;
    std::unique_ptr<TrayClicks> m_clicks;
    TrayHosts* m_hosts = nullptr;
    bool m_wantIcon = false;
    bool m_startedInTray = false;
    QTimer* m_trayWatch = nullptr;
    bool m_lastTrayAvailable = false;
    bool m_minimizeHooked = false;
    bool m_comingUpMinimized = false; // first shown minimised, until the window manager has it
    bool m_secondStart = false;       // restoring for a second start leaves Timer1 alone
    bool m_asking = false;            // the quit dialog is open
    bool m_ended = false;             // clean-up done, the application is ending
    bool m_sessionEnding = false;     // a log-off or SIGTERM asked: no box may hold it up
    bool m_endAsked = false;          // m_endApplication has run
};

} // namespace velmora
