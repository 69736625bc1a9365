#include "app/TrayResidence.h"

#include "app/MessageBoxes.h"
#include "app/OKBottomDlg.h"
#include "app/ProgramPictures.h"
#include "app/ProgramState.h"
#include "app/Resources.h"
#include "app/SessionEnd.h"
#include "app/SwitchTimer.h"
#include "app/TrayMenuPopup.h"
#include "base/PlatformError.h"
#include "desktop/LoginStart.h"
#include "desktop/TrayClicks.h"
#include "desktop/TrayHosts.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace velmora {

namespace {
// The native window of QSystemTrayIcon's X11 implementation, if it has one.
bool isTrayIconWindow(quintptr window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->internalWinId() == window &&
            qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return true;
    }
    return false;
}
} // namespace

TrayResidence::TrayResidence(QWidget* mainForm, SwitchTimer* Timer1, QMenu* PopupMenu1,
                             ProgramState& state, std::function<void()> restoreWallpaper)
    : QObject(mainForm), m_window(mainForm), m_timer(Timer1), m_menu(PopupMenu1), m_state(state),
      m_restoreWallpaper(std::move(restoreWallpaper)),
      m_runDialog([](TOKBottomDlg& dlg) { return dlg.exec(); }), m_endApplication([] {
          QMetaObject::invokeMethod(
              QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
              Qt::QueuedConnection);
      }) {
    setObjectName(QStringLiteral("TrayResidence"));
    // Hidden in the notification area, closing an About box or an error box would
    // otherwise count as the last window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_window->installEventFilter(this);
    connect(&SessionEnd::instance(), &SessionEnd::endRequested, this,
            &TrayResidence::QueryEndSessionMessage);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_icon)
            m_icon->hide();
    });
    m_hosts = new TrayHosts(this);
    connect(m_hosts, &TrayHosts::hostStarted, this, &TrayResidence::trayHostStarted);
    // Not QSystemTrayIcon::isSystemTrayAvailable(): before the icon exists its first answer
    // fixes D-Bus or XEmbed, and after it each answer opens a bus connection of its own.
    m_trayAvailable = [this] { return m_hosts->present(); };
    // Clicks on the icon while a modal window blocks it: the left button as always, the
    // right one opens the menu at the pointer.
    m_clicks = std::make_unique<TrayClicks>(isTrayIconWindow, [this](int button) {
        if (button == 1)
            TrayCallbackMessage(QSystemTrayIcon::Trigger);
        else
            popUpTrayMenu(m_menu, m_window, QCursor::pos());
    });
    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(1000);
    connect(m_trayWatch, &QTimer::timeout, this, &TrayResidence::checkTray);
}

TrayResidence::~TrayResidence() {
    if (m_icon)
        m_icon->hide();
}

void TrayResidence::addIcon() {
    if (m_wantIcon)
        return;
    m_wantIcon = true;
    m_lastTrayAvailable = trayAvailable();
    if (m_lastTrayAvailable)
        createIcon();
    m_trayWatch->start();
}

void TrayResidence::createIcon() {
    initResources();
    QIcon icon = velmora::programIcon();
    if (icon.availableSizes().isEmpty() && icon.pixmap(16).isNull())
        icon = m_window->windowIcon();
    m_icon = new QSystemTrayIcon(icon, this);
    m_hosts->iconMade();
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(QStringLiteral("Velmora"));
    // The icon's own menu: the XEmbed tray pops it at the cursor on a right press, and a
    // StatusNotifier host that draws menus shows the exported copy itself.
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayResidence::TrayCallbackMessage);
    m_icon->show();
}

void TrayResidence::trayHostStarted() {
    // An icon Qt has made registers again by itself with a host that restarts.
    if (m_wantIcon && !m_icon && !m_ended && trayAvailable())
        createIcon();
}

void TrayResidence::startInTray() {
    m_startedInTray = true;
    setTimerEnabled(m_state.Settings.AutoSwitchInterval > 0);
    QTimer::singleShot(kTrayWaitMs, this, [this] {
        if (!trayAvailable() && !m_ended && !m_window->isVisible())
            comeUpMinimized();
    });
}

void TrayResidence::comeUpMinimized() {
    // Without a notification area a minimised window is the only way out of sight, and a
    // window manager minimises no window that says it cannot be (GNOME Shell keeps it shown).
    if (!(m_window->windowFlags() & Qt::WindowMinimizeButtonHint))
        m_window->setWindowFlags(m_window->windowFlags() | Qt::WindowMinimizeButtonHint);
    m_comingUpMinimized = true;
    m_window->showMinimized();
    // Long enough for the window manager to map it; a later un-minimise is the user's.
    QTimer::singleShot(kWindowManagerMapMs, this, [this] { m_comingUpMinimized = false; });
}

void TrayResidence::hookMinimize() {
    m_minimizeHooked = true;
}

TOKBottomDlg& TrayResidence::OKBottomDlg() {
    // No parent: the dialog is centred on the screen.
    if (!m_dialog)
        m_dialog = std::make_unique<TOKBottomDlg>();
    return *m_dialog;
}

bool TrayResidence::isShown() const {
    return m_window->isVisible() && !m_window->isMinimized();
}

bool TrayResidence::trayAvailable() const {
    return m_trayAvailable();
}

void TrayResidence::setTrayAvailability(std::function<bool()> available) {
    m_trayAvailable = std::move(available);
}

void TrayResidence::checkTray() {
    m_hosts->poll();
    if (m_wantIcon && !m_icon && trayAvailable())
        createIcon();
    const bool available = trayAvailable();
    if (available == m_lastTrayAvailable)
        return;
    m_lastTrayAvailable = available;
    // Hidden in a notification area that is gone: only a minimised window can be reached.
    if (!available && !m_ended && !m_window->isVisible() &&
        (m_window->testAttribute(Qt::WA_WState_ExplicitShowHide) || m_startedInTray))
        comeUpMinimized();
}

void TrayResidence::setDialogRunner(DialogRunner runner) {
    m_runDialog = std::move(runner);
}

void TrayResidence::setEndApplication(std::function<void()> end) {
    m_endApplication = std::move(end);
}

// The timer -----------------------------------------------------------------------------

void TrayResidence::setTimerEnabled(bool enabled) {
    if (!enabled) {
        m_timer->stop();
        return;
    }
    m_timer->start(); // a running timer goes on; an interval of 0 never ticks
}

// Hiding and showing ----------------------------------------------------------------------

void TrayResidence::TrayCallbackMessage(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    // The XEmbed tray reports the second click of a double-click as DoubleClick only, so
    // each counts as one left-button release.
    case QSystemTrayIcon::DoubleClick:
        // A minimised modal window blocks the shown window: the click brings it back.
        if (isShown() && !modalWindowMinimized())
            AppMinimize(this);
        else
            showFromTray();
        break;
    case QSystemTrayIcon::Context:
        // A StatusNotifier host that draws no menu asks the item for one (ContextMenu); Qt
        // passes no position on, and the host names the pointer's. Where Qt has popped the
        // menu itself (XEmbed, Windows) it is open already.
        if (!m_menu->isVisible())
            popUpTrayMenu(m_menu, m_window, QCursor::pos());
        break;
    default:
        break;
    }
}

void TrayResidence::AppMinimize(QObject*) {
    if (m_state.Settings.AutoSwitchInterval > 0)
        setTimerEnabled(true);
    if (trayAvailable())
        m_window->hide(); // also takes the window off the taskbar
    else if (!m_window->isMinimized())
        m_window->showMinimized(); // no icon to come back by: an ordinary minimised window
}

void TrayResidence::clearMinimized() {
    // Only right before showing: on X11 leaving the minimised state maps the window again.
    if (m_window->windowState() & Qt::WindowMinimized)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
}

void TrayResidence::showFromTray() {
    setTimerEnabled(false);
    clearMinimized();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    bringBackWindows();
}

bool TrayResidence::modalWindowMinimized() const {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isMinimized();
}

// A modal window minimised with the main one comes back with it and stays in front, so the
// window is never left showing but blocked by a box nobody can see.
void TrayResidence::bringBackWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != m_window && w->isVisible() && w->isMinimized())
            w->showNormal();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void TrayResidence::restoreFromSecondStart() {
    m_secondStart = true;
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    bringBackWindows();
    m_secondStart = false;
}

// Closing -------------------------------------------------------------------------------

bool TrayResidence::FormCloseQuery(QObject* Sender) {
    if (m_state.ExitConfirmed)
        return true;

    TOKBottomDlg& dlg = OKBottomDlg();
    int answer = TOKBottomDlg::Hide;
    if (!dlg.cbNeverAsk->isChecked()) {
        m_asking = true;
        answer = m_runDialog(dlg);
        m_asking = false;
    }
    // "退出" or a log-off while the dialog was open has answered it.
    const bool CanClose = answer != TOKBottomDlg::Hide || m_state.ExitConfirmed;

    if (!CanClose)
        AppMinimize(Sender);
    setTimerEnabled(m_state.Settings.AutoSwitchInterval > 0);
    return CanClose;
}

bool TrayResidence::FormClose(QObject*) {
    if (m_state.Settings.RestoreWhenExit) {
        try {
            m_restoreWallpaper();
        } catch (const PlatformError& error) {
            // A picture that cannot come back (deleted, refused) must not keep the program
            // running: every later "退出" would fail the same way.
            if (m_sessionEnding)
                qWarning("Velmora: the wallpaper could not be restored: %s",
                         qPrintable(error.message()));
            else
                showPlatformError(error.message());
        }
    }
    if (m_state.Settings.CleanupWhenExit) {
        try {
            deleteSettingsKey();
        } catch (const PlatformError&) {
            // not reported
        }
        try {
            setLoginStart(false); // only an entry the program wrote itself
        } catch (const PlatformError&) {
            // not reported, as the settings key
        }
    }
    return true;
}

bool TrayResidence::closeRequested() {
    if (m_ended)
        return true;
    if (!FormCloseQuery(m_window))
        return false;
    // Before the clean-up: a request that comes while its error box is open adds nothing.
    m_ended = true;
    FormClose(m_window);
    endApplication();
    return true;
}

void TrayResidence::endApplication() {
    if (m_endAsked)
        return;
    m_endAsked = true;
    m_endApplication();
}

bool TrayResidence::answerOpenDialog() {
    if (!m_asking)
        return false;
    // The close request that opened the dialog carries on and ends the program.
    if (m_dialog && m_dialog->isVisible())
        m_dialog->done(TOKBottomDlg::Quit);
    return true;
}

void TrayResidence::mnu_Exit1Click(QObject*) {
    m_state.ExitConfirmed = true;
    if (!answerOpenDialog())
        m_window->close();
}

void TrayResidence::QueryEndSessionMessage() {
    m_state.ExitConfirmed = true;
    m_sessionEnding = true;
    if (answerOpenDialog())
        return;
    m_window->close();
    // Also when the clean-up of an earlier "退出" is showing its error box: ending the event
    // loops closes the box instead of holding the log-off up.
    m_ended = true;
    endApplication();
}

bool TrayResidence::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;

    if (event->type() == QEvent::Close) {
        if (closeRequested())
            return false;
        event->ignore();
        return true;
    }

    if (event->type() == QEvent::WindowStateChange && m_comingUpMinimized) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // A window manager may map a window first shown minimised as a normal one (GNOME
        // Shell does while its overview is open, as at login): asked again, now that the
        // window is managed, it minimises.
        if ((change->oldState() & Qt::WindowMinimized) && !m_window->isMinimized() &&
            m_window->isVisible()) {
            m_comingUpMinimized = false;
            QMetaObject::invokeMethod(
                this, [this] { m_window->showMinimized(); }, Qt::QueuedConnection);
            return false;
        }
    }

    if (event->type() == QEvent::WindowStateChange && m_minimizeHooked) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Un-minimised by the user (no notification area): shown again, so no switching.
        if ((change->oldState() & Qt::WindowMinimized) && !m_window->isMinimized() &&
            m_window->isVisible() && !m_secondStart)
            setTimerEnabled(false);
        if (m_window->isMinimized() && !(change->oldState() & Qt::WindowMinimized)) {
            // Hide after the window system has finished minimising, not in the middle of it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_window->isMinimized() && m_window->isVisible())
                        AppMinimize(this);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace velmora
