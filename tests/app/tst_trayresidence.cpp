/*
 * Drives the tray behaviour of the program through a plain window, a real timer and a real menu,
 * while the quit dialog, the tray's availability and the application's end are replaced by
 * callbacks that record what happened. Fixture wires these together. A test sends one kind of
 * event (a minimise, an icon click, a close, a menu quit, a session end or a signal) and then
 * compares window, timer, end count, boxes and registry with what that event should leave. The
 * interval sits both in the program's settings and in the timer, so tests that change it usually
 * set both. Effects that arrive through the event loop are awaited with the QTRY macros, the
 * others are checked straight away.
 */
#include "app/OKBottomDlg.h"
#include "app/ProgramState.h"
#include "app/SessionEnd.h"
#include "app/SwitchTimer.h"
#include "app/TrayResidence.h"
#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/LoginStart.h"
#include "desktop/Registry.h"
#include "helpers/FakeClock.h"
#include "publish/ApplyWallpaper.h"
#include "support/AppWorld.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace velmora;

namespace {

// The clean-up on exit removes this key as a whole, so the tests look only at whether it exists,
// not at the values in it.
const QString kSettingsKey = QStringLiteral("Software\\Quorvane\\Velmora");
const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

// One test's world (its own HOME and store, recorded boxes, the program's state), a plain window
// with a real timer and menu, the quit dialog answered through the seam, and the application's
// end recorded.
struct Fixture : ProgramWorld {
    // Declared ahead of the window and its timer, so the clock is in place before SwitchTimer is
    // built and is still there when the window takes the timer down.
    FakeClock clock;
    // Must stand before Timer1 and PopupMenu1: their initialisers take its address, and as its
    // children they are deleted with it.
    QWidget window;
    SwitchTimer* Timer1 = new SwitchTimer(&window);
    QMenu* PopupMenu1 = new QMenu(&window);
    TrayResidence* tray = nullptr;

    // Counted by the runner installed in the constructor. A test that installs a runner of its
    // own, such as one calling exec(), leaves this at 0 even though the dialog opens.
    int dialogShown = 0;
    // Hide is the default, so a close that a test did not prepare for hides the window and does
    // not count as an end.
    int nextAnswer = TOKBottomDlg::Hide;
    bool tickNeverAsk = false;
    int ends = 0;
    // Read through a lambda at each query, not copied, so a test can take the notification area
    // away or bring it back after construction.
    bool trayThere = true;
    QStringList restores; // one entry per restore, saying whether the settings key was there

    // The order matters: the runner, the end callback and the availability query are set before
    // addIcon(), which already depends on the availability. With trayAtStart false no icon is made
    // here and trayIcon() stays null.
    explicit Fixture(int autoSwitchInterval = 5, bool trayAtStart = true) : trayThere(trayAtStart) {
        state.Settings.AutoSwitchInterval = autoSwitchInterval;
        // The same interval goes to the settings and to the timer. Whether hiding starts the timer
        // depends on both: a setting of 5 with a timer of 0 minutes still gives no running timer.
        Timer1->setMinutes(autoSwitchInterval);
        // Any value would do. Writing one creates the settings key, so that a later "key gone" can
        // only come from the clean-up.
        storeSetting("MaxMottoLines", 20);
        tray = new TrayResidence(&window, Timer1, PopupMenu1, state, [this] {
            // Noted before the restore is tried, because the restore may throw: a failed attempt
            // still leaves one entry, which lets tests show that it is not tried again.
            restores << (settingsKeyExists() ? "key present" : "key gone");
            restoreOriginalWallpaper();
        });
        tray->setDialogRunner([this](TOKBottomDlg& dlg) {
            ++dialogShown;
            if (tickNeverAsk)
                dlg.cbNeverAsk->setChecked(true);
            return nextAnswer;
        });
        // Only counts, so the test goes on after the "end" and a second end would show up as 2.
        tray->setEndApplication([this] { ++ends; });
        tray->setTrayAvailability([this] { return trayThere; });
        tray->addIcon();
        // Until this call a minimise leaves the window an ordinary minimised one, as
        // minimiseBeforeHookLeavesWindowAlone shows.
        tray->hookMinimize();
        window.show();
    }

    // Hides the window directly and not through the tray, so Timer1 is not started. Tests that
    // need it running while hidden start it themselves. A failing QVERIFY here marks the test as
    // failed but returns only from this helper.
    void startHidden() {
        window.hide();
        QVERIFY(!tray->isShown());
    }

    static void storeSetting(const QString& name, int value) {
        Registry reg;
        QVERIFY(reg.OpenKey(kSettingsKey, true));
        reg.WriteInteger(name, value);
        reg.CloseKey();
    }
    static bool settingsKeyExists() { return Registry().KeyExists(kSettingsKey); }

    // Sets up the desktop as it stands while the program's picture is in use: the current
    // wallpaper and the one to go back to. The type of original decides how it is stored: a string
    // is written as text, while 7 is written as an integer, which makes the later restore throw.
    static void storeDesktop(const QString& wallpaper, const QVariant& original) {
        Registry reg;
        QVERIFY(reg.OpenKey(kDesktopKey, true));
        reg.WriteString("Wallpaper", wallpaper);
        if (original.typeId() == QMetaType::QString)
            reg.WriteString("OriginalWallpaper", original.toString());
        else
            reg.WriteInteger("OriginalWallpaper", original.toInt());
        reg.CloseKey();
    }
    // Opens the key without creating it. A missing key gives an empty string, which matches
    // neither path the tests compare with.
    static QString desktopWallpaper() {
        Registry reg;
        if (!reg.OpenKey(kDesktopKey, false))
            return {};
        return reg.ReadString("Wallpaper");
    }

    // Emits the icon's own signal, so no real tray host has to deliver a click. It needs an icon:
    // with the tray absent at the start, trayIcon() is null until a host has been reported.
    void leftRelease() { emit tray->trayIcon()->activated(QSystemTrayIcon::Trigger); }
};

// The ways a run can be asked to stop. Answer2 and NeverAsk only hide the window; the other four
// end the program and are the ones on which restoring and cleaning up may happen.
enum class Road { Answer1, Answer2, NeverAsk, MenuQuit, SessionEnd, Sigterm };

} // namespace

// Apart from minimiseBeforeHookLeavesWindowAlone, each test builds its own Fixture, so counts,
// settings and answers do not carry over. SessionEnd::instance() is the exception: it is one
// object for the whole process.
class TestTrayResidence : public QObject {
    Q_OBJECT

private slots:
    // Must come before any test that sends SIGTERM: these send the real signal to this very
    // process, and its default action would kill the test run.
    void initTestCase() { QVERIFY(SessionEnd::installTerminationHandler()); }

    void iconAddedOnce();
    void iconWaitsForNotificationArea();
    void stateTable_data();
    void stateTable();
    void minimiseEndsHiddenAndComesBackNormal();
    void minimiseBeforeHookLeavesWindowAlone();
    void clicksToggle_data();
    void clicksToggle();
    void otherClicksChangeNothing();
    void contextRequestOpensMenu();
    void realDialogAnswers_data();
    void realDialogAnswers();
    void neverAskForTheRunOnly();
    void neverAskTickedAndQuit();
    void closingCleanUp_data();
    void closingCleanUp();
    void failingRestoreShownOnceThenQuits_data();
    void failingRestoreShownOnceThenQuits();
    void failingRestoreAtSessionEndStillEnds_data();
    void failingRestoreAtSessionEndStillEnds();
    void logOffWhileErrorBoxIsOpen();
    void endOfSessionWhileDialogOpen();
    void repeatedSigtermEndsOnce();
    void intervalZeroNeverEnablesTimer();
    void intervalRaisedWhileHidden();
    void secondStartKeepsTimerRunning();
    void hiddenTicksEveryInterval();
    void intervalChangeWhileRunning_data();
    void intervalChangeWhileRunning();
    void noTrayMinimisesInstead();
    void trayGoneWhileHiddenBringsWindowBack();
    void showingBringsBackMinimisedModalWindow();
};

void TestTrayResidence::iconAddedOnce() {
    Fixture fx;
    QSystemTrayIcon* icon = fx.tray->trayIcon();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), QStringLiteral("Velmora"));
    QVERIFY(!icon->icon().isNull());
    QCOMPARE(icon->contextMenu(), fx.PopupMenu1);
    QVERIFY(icon->isVisible());
    // The constructor has already called addIcon() once, so this is the second call. It must keep
    // the first icon and not put another beside it.
    fx.tray->addIcon();
    QCOMPARE(fx.tray->trayIcon(), icon);
    // With the program in the tray no window need be open, and Qt's default would then end the
    // application when the last window closes.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
}

// Qt chooses D-Bus or XEmbed for good when the first icon is made, so without a notification
// area the icon waits for one; meanwhile hiding minimises.
void TestTrayResidence::iconWaitsForNotificationArea() {
    Fixture fx(5, false);
    QVERIFY(!fx.tray->trayIcon());
    // Checking again while there is still no notification area must not create the icon either.
    fx.tray->checkTray();
    QVERIFY(!fx.tray->trayIcon());
    fx.tray->AppMinimize(nullptr);
    QTRY_VERIFY(fx.window.isMinimized());
    QVERIFY(fx.window.isVisible());
    fx.window.showNormal();
    // The window state may change only after events have been handled, so both this and the
    // minimise above are awaited.
    QTRY_VERIFY(fx.tray->isShown());

    fx.trayThere = true;
    fx.tray->trayHostStarted();
    QSystemTrayIcon* icon = fx.tray->trayIcon();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->contextMenu(), fx.PopupMenu1);
    fx.tray->trayHostStarted(); // another host: still the one icon
    QCOMPARE(fx.tray->trayIcon(), icon);
    // With an icon present the same window now really hides: not visible, and not minimised as it
    // was above.
    fx.leftRelease();
    QVERIFY(!fx.window.isVisible());
    QVERIFY(!fx.window.isMinimized());
}

void TestTrayResidence::stateTable_data() {
    QTest::addColumn<bool>("startShown");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("timerBefore");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<bool>("timerAfter");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("dialogs");

    // The arguments follow the column order: state and timer before the event, then window, timer,
    // end and dialog count after it. "minimise, interval 5" reads: shown, timer off, then hidden,
    // timer on, not ended, no dialog.
    auto row = [](const char* name, bool shown, const char* event, int interval, bool before,
                  bool shownAfter, bool after, bool ended, int dialogs) {
        QTest::newRow(name) << shown << QString::fromLatin1(event) << interval << before
                            << shownAfter << after << ended << dialogs;
    };
    row("minimise, interval 5", true, "minimise", 5, false, false, true, false, 0);
    row("minimise, interval 0", true, "minimise", 0, false, false, false, false, 0);
    // Minimising with interval 0 does not start the timer, but does not stop one that is running
    // either. Compare the row for answer 2 with interval 0, where the timer is switched off.
    row("minimise, interval 0, timer left on", true, "minimise", 0, true, false, true, false, 0);
    row("left release shown, interval 5", true, "left", 5, false, false, true, false, 0);
    row("left release shown, interval 0", true, "left", 0, false, false, false, false, 0);
    row("close, answer 2", true, "answer2", 5, false, false, true, false, 1);
    row("close, answer 2, interval 0, timer on", true, "answer2", 0, true, false, false, false, 1);
    row("close, box ticked", true, "neverask", 5, false, false, true, false, 0);
    row("left release hidden", false, "left", 5, true, true, false, false, 0);
    // Unlike a click on the icon, a second start shows the window and leaves the timer running.
    row("second start while hidden", false, "secondstart", 5, true, true, true, false, 0);
    row("close, answer 1", true, "answer1", 5, false, false, true, true, 1);
    row("close, answer 1, interval 0", true, "answer1", 0, true, false, false, true, 1);
    // The menu, the session end and SIGTERM leave the timer as they found it, so timerAfter equals
    // timerBefore in these six rows. Answer 1 sets it by the interval instead: on for 5, off for
    // 0.
    row("menu quit shown, timer off", true, "menuquit", 5, false, false, false, true, 0);
    row("menu quit hidden, timer on", false, "menuquit", 5, true, false, true, true, 0);
    row("session end shown", true, "session", 5, false, false, false, true, 0);
    row("session end hidden, timer on", false, "session", 5, true, false, true, true, 0);
    row("SIGTERM hidden, timer on", false, "sigterm", 5, true, false, true, true, 0);
    row("SIGTERM shown, timer off", true, "sigterm", 5, false, false, false, true, 0);
}

void TestTrayResidence::stateTable() {
    QFETCH(bool, startShown);
    QFETCH(QString, event);
    QFETCH(int, interval);
    QFETCH(bool, timerBefore);
    QFETCH(bool, shownAfter);
    QFETCH(bool, timerAfter);
    QFETCH(bool, ended);
    QFETCH(int, dialogs);

    Fixture fx(interval);
    if (!startShown)
        fx.startHidden();
    if (timerBefore) {
        // Gives the timer a minute of its own, because the rows with interval 0 built it with 0
        // minutes and such a timer cannot run. The setting stays 0, so these rows have a running
        // timer beside a zero setting.
        fx.Timer1->setMinutes(1);
        fx.Timer1->start();
    }

    if (event == "minimise") {
        // Sets the state on the window itself, as a window manager's minimise would show up. The
        // tray answers it through the hook, and the hiding is awaited.
        fx.window.setWindowState(fx.window.windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(!fx.window.isVisible());
    } else if (event == "left") {
        fx.leftRelease();
    } else if (event == "answer1" || event == "answer2") {
        fx.nextAnswer = event == "answer1" ? TOKBottomDlg::Quit : TOKBottomDlg::Hide;
        fx.window.close();
    } else if (event == "neverask") {
        // Ticked before the dialog was ever shown. The close must then go straight to hiding, so
        // the runner is not called and dialogs stays 0.
        fx.tray->OKBottomDlg().cbNeverAsk->setChecked(true);
        fx.window.close();
    } else if (event == "secondstart") {
        fx.tray->restoreFromSecondStart();
    } else if (event == "menuquit") {
        fx.tray->mnu_Exit1Click(fx.PopupMenu1);
    } else if (event == "session") {
        // Ends within the call, so nothing is awaited here. The signal below reaches the program
        // only through the event loop and needs QTRY_COMPARE.
        SessionEnd::instance().requestEnd();
    } else if (event == "sigterm") {
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(fx.ends, 1);
    }

    QCOMPARE(fx.tray->isShown(), shownAfter);
    QCOMPARE(fx.Timer1->isActive(), timerAfter);
    QCOMPARE(fx.ends, ended ? 1 : 0);
    QCOMPARE(fx.dialogShown, dialogs);
    // ExitConfirmed marks the ends that skip the quit dialog. Answer 1 ends the program too, yet
    // leaves it false.
    QCOMPARE(fx.state.ExitConfirmed,
             event == "menuquit" || event == "session" || event == "sigterm");
    QVERIFY(fx.boxes.errors.isEmpty());
}

void TestTrayResidence::minimiseEndsHiddenAndComesBackNormal() {
    Fixture fx;
    fx.window.setWindowState(Qt::WindowMaximized);
    // Both flags are set, as for a maximised window being minimised. Coming back must drop only
    // the minimised one, which the check for Qt::WindowMaximized after the click proves.
    fx.window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    QTRY_VERIFY(!fx.window.isVisible());
    QVERIFY(fx.Timer1->isActive());
    QTest::qWait(20); // a late echo of the minimise from the window system changes nothing

    fx.leftRelease();
    QVERIFY(fx.window.isVisible());
    QVERIFY(!fx.window.isMinimized());
    QVERIFY(fx.window.windowState() & Qt::WindowMaximized);
    QVERIFY(!fx.Timer1->isActive());

    // Minimised again: hidden again.
    fx.window.showMinimized();
    QTRY_VERIFY(!fx.window.isVisible());
    QVERIFY(fx.Timer1->isActive());
}

// Built by hand, since the Fixture constructor already hooks the minimise.
void TestTrayResidence::minimiseBeforeHookLeavesWindowAlone() {
    TempHome home;
    ProgramState state;
    state.Settings.AutoSwitchInterval = 5;
    QWidget window;
    auto* timer = new SwitchTimer(&window);
    timer->setMinutes(5);
    auto* tray = new TrayResidence(&window, timer, new QMenu(&window), state, [] {});
    tray->setEndApplication([] {});
    window.show();
    window.showMinimized();
    // Nothing is expected to happen, so there is no condition to wait for. The fixed wait gives a
    // wrongly made hook the time to hide the window.
    QTest::qWait(20);
    QVERIFY(window.isVisible());
    QVERIFY(!timer->isActive());
}

void TestTrayResidence::clicksToggle_data() {
    QTest::addColumn<bool>("startShown");
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<QList<bool>>("shownAfterEach");

    const int trigger = QSystemTrayIcon::Trigger;
    const int dbl = QSystemTrayIcon::DoubleClick;
    // A double-click arrives here as two signals, Trigger and then DoubleClick, and each toggles.
    // From shown: the first hides, the second shows, so the window ends where it began. Ignoring
    // DoubleClick would leave it hidden.
    QTest::newRow("double-click, XEmbed tray, from shown")
        << true << QList<int>{trigger, dbl} << QList<bool>{false, true};
    QTest::newRow("double-click, XEmbed tray, from hidden")
        << false << QList<int>{trigger, dbl} << QList<bool>{true, false};
    QTest::newRow("two clicks, StatusNotifier host")
        << true << QList<int>{trigger, trigger} << QList<bool>{false, true};
    QTest::newRow("three clicks") << true << QList<int>{trigger, trigger, trigger}
                                  << QList<bool>{false, true, false};
}

void TestTrayResidence::clicksToggle() {
    QFETCH(bool, startShown);
    QFETCH(QList<int>, reasons);
    QFETCH(QList<bool>, shownAfterEach);

    Fixture fx;
    if (!startShown)
        fx.startHidden();
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        emit fx.tray->trayIcon()->activated(QSystemTrayIcon::ActivationReason(reasons[i]));
        QCOMPARE(fx.tray->isShown(), shownAfterEach[i]);
        // Hidden means the timer runs, shown through the icon means it is off.
        QCOMPARE(fx.Timer1->isActive(), !shownAfterEach[i]);
    }
}

void TestTrayResidence::otherClicksChangeNothing() {
    for (bool shown : {true, false}) {
        Fixture fx;
        if (!shown)
            fx.startHidden();
        // Started by hand in both states, since startHidden() does not start it and a shown window
        // has it off. Any toggle towards shown would stop it and be noticed.
        fx.Timer1->start();
        for (auto reason :
             {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
            emit fx.tray->trayIcon()->activated(reason);
            QCOMPARE(fx.tray->isShown(), shown);
            QVERIFY(fx.Timer1->isActive());
            // A Context request opens the menu. It is closed so that it is not still open when the
            // next reason is sent.
            fx.PopupMenu1->close();
        }
        QCOMPARE(fx.tray->trayIcon()->contextMenu(), fx.PopupMenu1);
    }
}

// A host that draws no menu of its own asks the item for one (ContextMenu): the menu opens at
// the pointer, shown or hidden; asked again while open, the one menu stays where it is.
void TestTrayResidence::contextRequestOpensMenu() {
    for (bool shown : {true, false}) {
        Fixture fx;
        fx.PopupMenu1->addAction(QStringLiteral("退出"));
        if (!shown)
            fx.startHidden();
        // Puts the pointer at a known spot, so that the menu's position can be compared exactly.
        QCursor::setPos(100, 120);
        QVERIFY(!fx.PopupMenu1->isVisible());
        emit fx.tray->trayIcon()->activated(QSystemTrayIcon::Context);
        QTRY_VERIFY(fx.PopupMenu1->isVisible());
        QCOMPARE(fx.PopupMenu1->pos(), QPoint(100, 120));
        QCOMPARE(fx.tray->isShown(), shown);

        // Moves the open menu away from the pointer. If the second request opened it anew, it
        // would jump back to (100, 120).
        fx.PopupMenu1->move(300, 300);
        emit fx.tray->trayIcon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(fx.PopupMenu1->pos(), QPoint(300, 300));
        fx.PopupMenu1->close();
    }
}

// Of the five ways to leave the dialog only the quit button ends the program. Enter counts as
// hiding, so a hasty key press does not quit.
void TestTrayResidence::realDialogAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ended");
    QTest::newRow("Enter") << "enter" << false;
    QTest::newRow("Esc") << "esc" << false;
    QTest::newRow("close box") << "closebox" << false;
    QTest::newRow("最小化到托盘") << "cancel" << false;
    QTest::newRow("退出程序") << "ok" << true;
}

void TestTrayResidence::realDialogAnswers() {
    QFETCH(QString, action);
    QFETCH(bool, ended);

    Fixture fx;
    // Replaces the recording runner by the real modal exec(), so the dialog's own keys and buttons
    // give the answer.
    fx.tray->setDialogRunner([](TOKBottomDlg& dlg) { return dlg.exec(); });
    bool wasOpen = false;
    // Has to be queued before close(), which does not return until the dialog is answered. The
    // zero timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, &fx.window, [&] {
        TOKBottomDlg& dlg = fx.tray->OKBottomDlg();
        // Only recorded here and verified after close(): a failing QVERIFY inside the lambda would
        // leave just the lambda, with the dialog still open.
        wasOpen = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
        if (action == "enter")
            QTest::keyClick(&dlg, Qt::Key_Return);
        else if (action == "esc")
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else if (action == "closebox")
            dlg.close();
        else if (action == "cancel")
            dlg.CancelBtn->click();
        else
            dlg.OKBtn->click();
        if (dlg.isVisible())
            dlg.done(-1); // never leave the test waiting
    });
    fx.window.close();

    QVERIFY(wasOpen);
    QVERIFY(!fx.tray->OKBottomDlg().isVisible());
    QCOMPARE(fx.ends, ended ? 1 : 0);
    QVERIFY(!fx.window.isVisible());
    QVERIFY(fx.Timer1->isActive()); // interval 5: hidden or ending, step 5 turns it on
}

void TestTrayResidence::neverAskForTheRunOnly() {
    {
        // The inner block destroys the first run's fixture before the next one is built, so the
        // two runs never exist side by side.
        Fixture fx;
        fx.tickNeverAsk = true;
        fx.nextAnswer = TOKBottomDlg::Hide;
        fx.window.close();
        QCOMPARE(fx.dialogShown, 1);
        QVERIFY(!fx.tray->isShown());

        // Back through the icon; later close requests hide without asking.
        for (int i = 0; i < 2; ++i) {
            fx.leftRelease();
            QVERIFY(fx.tray->isShown());
            QVERIFY(!fx.Timer1->isActive());
            fx.nextAnswer = TOKBottomDlg::Quit; // would quit if anyone asked
            // close() returns false because the close is refused and the window hidden in its
            // place. When the program really ends, the close is accepted and returns true.
            QVERIFY(!fx.window.close());
            QCOMPARE(fx.dialogShown, 1);
            QVERIFY(!fx.tray->isShown());
            QVERIFY(fx.Timer1->isActive());
            QCOMPARE(fx.ends, 0);
        }

        // "退出" still ends at once.
        fx.tray->mnu_Exit1Click(fx.PopupMenu1);
        QCOMPARE(fx.ends, 1);
        QCOMPARE(fx.dialogShown, 1);
    }
    // The next run asks again.
    Fixture next;
    QVERIFY(!next.tray->OKBottomDlg().cbNeverAsk->isChecked());
    next.window.close();
    QCOMPARE(next.dialogShown, 1);
}

void TestTrayResidence::neverAskTickedAndQuit() {
    Fixture fx;
    fx.tickNeverAsk = true;
    fx.nextAnswer = TOKBottomDlg::Quit;
    // The tick affects later closes only. For this one the dialog was shown and its answer, Quit,
    // holds.
    QVERIFY(fx.window.close());
    QCOMPARE(fx.dialogShown, 1);
    QCOMPARE(fx.ends, 1);
}

void TestTrayResidence::closingCleanUp_data() {
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("cleanup");

    const std::pair<const char*, Road> roads[] = {{"answer 1", Road::Answer1},
                                                  {"menu quit", Road::MenuQuit},
                                                  {"session end", Road::SessionEnd},
                                                  {"SIGTERM", Road::Sigterm}};
    // Four roads times four combinations of the two settings give 16 rows. The two rows after the
    // loop have both settings on and show that merely hiding restores and cleans nothing.
    for (const auto& [name, road] : roads) {
        QTest::addRow("%s, restore and cleanup", name) << road << true << true;
        QTest::addRow("%s, restore only", name) << road << true << false;
        QTest::addRow("%s, cleanup only", name) << road << false << true;
        QTest::addRow("%s, neither", name) << road << false << false;
    }
    QTest::newRow("answer 2 cleans nothing") << Road::Answer2 << true << true;
    QTest::newRow("box ticked cleans nothing") << Road::NeverAsk << true << true;
}

void TestTrayResidence::closingCleanUp() {
    QFETCH(Road, road);
    QFETCH(bool, restore);
    QFETCH(bool, cleanup);

    Fixture fx;
    // The test creates neither picture. It compares the paths in the registry: the wallpaper value
    // stays ours unless a restore replaces it by original.
    const QString ours = fx.home.documents() + "/MottoWallpaper.bmp";
    const QString original = fx.home.path() + "/Pictures/hills.jpg";
    Fixture::storeDesktop(ours, original);
    fx.state.Settings.RestoreWhenExit = restore;
    fx.state.Settings.CleanupWhenExit = cleanup;
    // Turned on and checked first, otherwise the check for a removed login start could pass
    // without any clean-up.
    setLoginStart(true);
    QVERIFY(loginStartEnabled());

    switch (road) {
    case Road::Answer1:
    case Road::Answer2:
        fx.nextAnswer = road == Road::Answer1 ? TOKBottomDlg::Quit : TOKBottomDlg::Hide;
        fx.window.close();
        break;
    case Road::NeverAsk:
        fx.tray->OKBottomDlg().cbNeverAsk->setChecked(true);
        fx.window.close();
        break;
    case Road::MenuQuit:
        fx.tray->mnu_Exit1Click(nullptr);
        break;
    case Road::SessionEnd:
        SessionEnd::instance().requestEnd();
        break;
    case Road::Sigterm:
        ::raise(SIGTERM);
        QTRY_COMPARE(fx.ends, 1);
        break;
    }

    const bool ends = road != Road::Answer2 && road != Road::NeverAsk;
    QCOMPARE(fx.ends, ends ? 1 : 0);
    QVERIFY(!fx.window.isVisible());
    // Restoring comes first, while the settings key is still there.
    QCOMPARE(fx.restores, ends && restore ? QStringList{"key present"} : QStringList{});
    QCOMPARE(Fixture::desktopWallpaper(), ends && restore ? original : ours);
    // Depends on cleanup alone, not on restore: "restore only" keeps the key, "cleanup only"
    // removes it. On the two hiding roads ends is false, so the key stays.
    QCOMPARE(Fixture::settingsKeyExists(), !(ends && cleanup));
    // The clean-up also takes back the start with the session.
    QCOMPARE(loginStartEnabled(), !(ends && cleanup));
    QVERIFY(fx.boxes.errors.isEmpty());
}

void TestTrayResidence::failingRestoreShownOnceThenQuits_data() {
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("answer 1") << Road::Answer1 << false;
    QTest::newRow("menu quit") << Road::MenuQuit << false;
    QTest::newRow("menu quit from the tray") << Road::MenuQuit << true;
}

// The original picture is gone and the desktop refuses it: "退出" still quits, after one error
// box, and the rest of the clean-up goes on. (It once kept the program running, so no "退出"
// could ever end it.)
void TestTrayResidence::failingRestoreShownOnceThenQuits() {
    QFETCH(Road, road);
    QFETCH(bool, hidden);

    Fixture fx;
    const QString ours = fx.home.documents() + "/MottoWallpaper.bmp";
    // The same value makes each attempt fail, both the direct one below and the one made by the
    // tray.
    Fixture::storeDesktop(ours, 7); // a number where text belongs: the restore fails
    fx.state.Settings.RestoreWhenExit = true;
    fx.state.Settings.CleanupWhenExit = true;
    setLoginStart(true);
    QString expected;
    // Calls the restore directly to learn the text the error box should carry. This bypasses the
    // fixture's callback, so restores is still empty and its later size of 1 counts the tray's
    // attempt alone.
    try {
        restoreOriginalWallpaper();
    } catch (const PlatformError& error) {
        expected = errorBoxText(error.message());
    }
    // An empty text would mean that the restore did not throw and the test had nothing to check.
    QVERIFY(!expected.isEmpty());
    if (hidden)
        fx.startHidden();

    fx.nextAnswer = TOKBottomDlg::Quit;
    if (road == Road::Answer1)
        QVERIFY(fx.window.close());
    else
        fx.tray->mnu_Exit1Click(nullptr);

    QCOMPARE(fx.boxes.errors, QStringList{expected});
    QCOMPARE(fx.ends, 1);
    QVERIFY(!fx.window.isVisible());
    // The failed restore leaves the wallpaper value untouched, while the key and the login start
    // are removed all the same.
    QCOMPARE(Fixture::desktopWallpaper(), ours);
    QVERIFY(!Fixture::settingsKeyExists());
    QVERIFY(!loginStartEnabled());

    // A late request (a second "退出" before the loop has ended) adds nothing.
    fx.tray->mnu_Exit1Click(nullptr);
    QCOMPARE(fx.boxes.errors.size(), 1);
    QCOMPARE(fx.restores.size(), 1);
    QCOMPARE(fx.ends, 1);
}

void TestTrayResidence::failingRestoreAtSessionEndStillEnds_data() {
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("SIGTERM, hidden") << Road::Sigterm << true;
    QTest::newRow("SIGTERM, shown") << Road::Sigterm << false;
    QTest::newRow("log-off, hidden") << Road::SessionEnd << true;
    QTest::newRow("log-off, shown") << Road::SessionEnd << false;
}

// The log-off waits for no one: the failure goes to the log, no box holds the session up.
void TestTrayResidence::failingRestoreAtSessionEndStillEnds() {
    QFETCH(Road, road);
    QFETCH(bool, hidden);
    Fixture fx;
    Fixture::storeDesktop(QStringLiteral("/a/MottoWallpaper.bmp"), 7);
    fx.state.Settings.RestoreWhenExit = true;
    fx.state.Settings.CleanupWhenExit = true;
    if (hidden)
        fx.startHidden();
    // Also serves as a check: Qt Test fails the test if the announced message never comes. It has
    // to be set before the end is requested.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Velmora: the wallpaper could not be "
                                                           "restored: .*OriginalWallpaper")));
    if (road == Road::Sigterm)
        ::raise(SIGTERM);
    else
        SessionEnd::instance().requestEnd();
    // The signal needs the event loop, while requestEnd() has already finished here. The awaiting
    // compare serves both.
    QTRY_COMPARE(fx.ends, 1);
    QCOMPARE(fx.boxes.errors, QStringList());
    QCOMPARE(fx.restores.size(), 1);
    QVERIFY(!Fixture::settingsKeyExists());
    QCOMPARE(fx.dialogShown, 0);
}

// A log-off while the error box of a "退出" is open: the application is told to end at once
// (which closes the box), and nothing is restored, shown or ended twice.
void TestTrayResidence::logOffWhileErrorBoxIsOpen() {
    // Stands in for an open error box: the log-off arrives inside showError(), before it has
    // returned to the clean-up that called it.
    struct BoxThenLogOff : RecordingMessages {
        // -1 means the box was never shown, 0 that the log-off had to wait for the box, 1 that the
        // end was called while it was still open.
        int endsWhileOpen = -1;
        std::function<int()> ends;
        void showError(const QString& text) override {
            RecordingMessages::showError(text);
            SessionEnd::instance().requestEnd();
            endsWhileOpen = ends();
        }
    } boxes;
    Fixture fx;
    // Filled in only now because boxes is declared before fx. In this order boxes outlives the
    // fixture.
    boxes.ends = [&fx] { return fx.ends; };
    // Fixture has a recorder of its own, so this one is put in after fx is built, and the errors
    // are read from boxes and not from fx.boxes.
    const ScopedOverride<MessageSink*> sink(setMessageSink, &boxes);
    Fixture::storeDesktop(QStringLiteral("/a/MottoWallpaper.bmp"), 7);
    fx.state.Settings.RestoreWhenExit = true;
    fx.state.Settings.CleanupWhenExit = true;

    // One quit leads to two requests: the restore fails, the box opens, the log-off inside it ends
    // the program, and then the interrupted quit carries on. The counts of 1 show that it does not
    // restore or end again.
    fx.tray->mnu_Exit1Click(nullptr);
    QCOMPARE(boxes.errors.size(), 1);
    QCOMPARE(boxes.endsWhileOpen, 1);
    QCOMPARE(fx.ends, 1);
    QCOMPARE(fx.restores.size(), 1);
    QVERIFY(!Fixture::settingsKeyExists());
}

void TestTrayResidence::endOfSessionWhileDialogOpen() {
    Fixture fx;
    fx.state.Settings.CleanupWhenExit = true;
    fx.tray->setDialogRunner([](TOKBottomDlg& dlg) { return dlg.exec(); });
    bool wasOpen = false;
    QTimer::singleShot(0, &fx.window, [&] {
        wasOpen = fx.tray->OKBottomDlg().isVisible();
        SessionEnd::instance().requestEnd();
        // Keeps the test from hanging if the session end did not close the dialog.
        if (fx.tray->OKBottomDlg().isVisible())
            fx.tray->OKBottomDlg().done(TOKBottomDlg::Hide);
    });
    // Accepted, since the program ended while the dialog was open. The close that was waiting for
    // the answer must not add a second end.
    QVERIFY(fx.window.close());
    QVERIFY(wasOpen);
    QCOMPARE(fx.ends, 1);
    QVERIFY(!Fixture::settingsKeyExists());
}

void TestTrayResidence::repeatedSigtermEndsOnce() {
    Fixture fx;
    fx.state.Settings.RestoreWhenExit = true;
    Fixture::storeDesktop(QStringLiteral("/a/MottoWallpaper.bmp"), QStringLiteral("/b.jpg"));
    fx.startHidden();
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    // Both signals were raised before the event loop ran. The short wait after this gives a second
    // end time to appear, and the request after it tries once more by another road.
    QTRY_COMPARE(fx.ends, 1);
    QTest::qWait(20);
    SessionEnd::instance().requestEnd();
    QCOMPARE(fx.ends, 1);
    QCOMPARE(fx.restores.size(), 1);
    QCOMPARE(fx.dialogShown, 0);
}

void TestTrayResidence::intervalZeroNeverEnablesTimer() {
    Fixture fx(0);
    QVERIFY(!fx.Timer1->isActive());
    // From here the window is hidden and shown in turn: click, click, minimise, second start,
    // close. None of these ways may start the timer.
    fx.leftRelease();
    QVERIFY(!fx.Timer1->isActive());
    fx.leftRelease();
    fx.window.showMinimized();
    QTRY_VERIFY(!fx.window.isVisible());
    QVERIFY(!fx.Timer1->isActive());
    fx.tray->restoreFromSecondStart();
    fx.window.close();
    QVERIFY(!fx.tray->isShown());
    QVERIFY(!fx.Timer1->isActive());
    // Even a wrongly enabled state cannot make a zero-interval timer fire.
    fx.state.Settings.AutoSwitchInterval = 5;
    // The setting now says 5, but Timer1 still holds the 0 minutes given in the constructor, and
    // that value wins.
    fx.tray->AppMinimize(nullptr);
    QVERIFY(!fx.Timer1->isActive());
}

void TestTrayResidence::intervalRaisedWhileHidden() {
    Fixture fx(0);
    fx.leftRelease();
    QVERIFY(!fx.tray->isShown());
    QVERIFY(!fx.Timer1->isActive());
    // The preferences raise it while hidden: the timer stays off until the next hiding.
    fx.state.Settings.AutoSwitchInterval = 3;
    // Giving a stopped timer a new interval does not start it. Only the next move from shown to
    // hidden does, hence the two clicks below.
    fx.Timer1->setMinutes(3);
    QVERIFY(!fx.Timer1->isActive());
    fx.leftRelease();
    QVERIFY(fx.tray->isShown());
    QVERIFY(!fx.Timer1->isActive());
    fx.leftRelease();
    QVERIFY(fx.Timer1->isActive());
}

void TestTrayResidence::secondStartKeepsTimerRunning() {
    Fixture fx;
    fx.leftRelease();
    QVERIFY(fx.Timer1->isActive());
    int ticks = 0;
    QObject::connect(fx.Timer1, &SwitchTimer::timeout, [&] { ++ticks; });

    fx.tray->restoreFromSecondStart();
    QVERIFY(fx.tray->isShown());
    QVERIFY(!fx.window.isMinimized());
    // Ten minutes at an interval of five make exactly two ticks.
    fx.clock.advance(10 * 60000);
    QCOMPARE(ticks, 2); // mottos keep switching while shown

    fx.leftRelease(); // hidden: still running, not restarted
    QVERIFY(!fx.tray->isShown());
    QVERIFY(fx.Timer1->isActive());
    fx.leftRelease(); // shown through the icon: off
    QVERIFY(!fx.Timer1->isActive());
}

void TestTrayResidence::hiddenTicksEveryInterval() {
    Fixture fx(5);
    int ticks = 0;
    QObject::connect(fx.Timer1, &SwitchTimer::timeout, [&] { ++ticks; });
    fx.clock.advance(60 * 60000); // shown: never
    QCOMPARE(ticks, 0);
    fx.leftRelease();
    // Stops one millisecond short: 299999 ms give no tick, and the one added next makes 300000 and
    // the first tick. This pins the interval exactly.
    fx.clock.advance(5 * 60000 - 1);
    QCOMPARE(ticks, 0);
    fx.clock.advance(1);
    QCOMPARE(ticks, 1);
    fx.clock.advance(5 * 60000);
    QCOMPARE(ticks, 2);
    fx.leftRelease(); // shown: stops at once
    fx.clock.advance(60 * 60000);
    QCOMPARE(ticks, 2);
}

void TestTrayResidence::intervalChangeWhileRunning_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("firstTickAfter"); // minutes after the change; -1 never
    // The change comes three minutes after the start, and those minutes are dropped. A new
    // interval of 2 ticks at minute 5, not at once, and the unchanged 5 ticks at minute 8, not at
    // minute 5.
    QTest::newRow("shorter counts anew") << 2 << 2;
    QTest::newRow("longer counts anew") << 10 << 10;
    QTest::newRow("same counts anew") << 5 << 5;
    QTest::newRow("zero stops at once") << 0 << -1;
}

void TestTrayResidence::intervalChangeWhileRunning() {
    QFETCH(int, minutes);
    QFETCH(int, firstTickAfter);
    Fixture fx(5);
    int ticks = 0;
    QObject::connect(fx.Timer1, &SwitchTimer::timeout, [&] { ++ticks; });
    fx.leftRelease();
    fx.clock.advance(3 * 60000);
    fx.state.Settings.AutoSwitchInterval = minutes;
    // Setting the minutes on a running timer starts the count again, and 0 stops it. On a stopped
    // timer the same call starts nothing, as intervalRaisedWhileHidden shows.
    fx.Timer1->setMinutes(minutes);
    QCOMPARE(fx.Timer1->isActive(), minutes > 0);
    if (firstTickAfter < 0) {
        // Far longer than any interval in the rows, so a timer that still ran would have ticked.
        fx.clock.advance(120 * 60000);
        QCOMPARE(ticks, 0);
        return;
    }
    fx.clock.advance(qint64(firstTickAfter) * 60000 - 1);
    QCOMPARE(ticks, 0);
    fx.clock.advance(1);
    QCOMPARE(ticks, 1);
}

void TestTrayResidence::noTrayMinimisesInstead() {
    Fixture fx(5);
    // The icon was made while the area was there. Its mere existence must not be enough to hide
    // the window: the availability counts at the moment of hiding.
    fx.trayThere = false;
    int ticks = 0;
    QObject::connect(fx.Timer1, &SwitchTimer::timeout, [&] { ++ticks; });

    for (const char* road : {"icon", "minimise", "close box"}) {
        if (qstrcmp(road, "icon") == 0) {
            fx.tray->AppMinimize(nullptr);
        } else if (qstrcmp(road, "minimise") == 0) {
            fx.window.showMinimized();
        } else {
            fx.nextAnswer = TOKBottomDlg::Hide;
            fx.window.close();
        }
        // An ordinary minimised window, never an unreachable hidden one.
        QTRY_VERIFY2(fx.window.isMinimized(), road);
        QVERIFY2(fx.window.isVisible(), road);
        QVERIFY2(!fx.tray->isShown(), road);
        // Minimised counts as hidden for the timer.
        QTRY_VERIFY2(fx.Timer1->isActive(), road);
        // ticks adds up over the three rounds, so each round compares with its own starting count.
        const int before = ticks;
        fx.clock.advance(5 * 60000);
        QCOMPARE(ticks, before + 1);

        // Also prepares the next round, which has to begin shown and with the timer off.
        fx.window.showNormal(); // brought back by the user: shown, the switching stops
        QTRY_VERIFY2(fx.tray->isShown(), road);
        QVERIFY2(!fx.Timer1->isActive(), road);
    }
    QCOMPARE(fx.ends, 0);
}

void TestTrayResidence::trayGoneWhileHiddenBringsWindowBack() {
    Fixture fx(5);
    fx.tray->checkTray();
    fx.leftRelease();
    QVERIFY(!fx.window.isVisible());
    fx.tray->checkTray(); // nothing changed
    QVERIFY(!fx.window.isVisible());

    fx.trayThere = false;
    // The window is hidden and its icon has gone, so nothing would be left to click. It comes back
    // minimised, which keeps it reachable without opening it over the user's work.
    fx.tray->checkTray();
    QVERIFY(fx.window.isVisible());
    QVERIFY(fx.window.isMinimized());
    QVERIFY(fx.Timer1->isActive()); // still counts as hidden

    // The tray is back: the next minimise hides into it again.
    fx.trayThere = true;
    // The timer went on running through the loss and return of the tray. Showing the window and
    // minimising it again proves that hiding is back in use.
    fx.tray->checkTray();
    fx.window.showNormal();
    QTRY_VERIFY(fx.tray->isShown());
    fx.window.showMinimized();
    QTRY_VERIFY(!fx.window.isVisible());
}

void TestTrayResidence::showingBringsBackMinimisedModalWindow() {
    Fixture fx(5);
    QDialog box(&fx.window);
    // While the box is open, the main window takes no input. If only the window came back, the
    // user would face a blocked window and no sight of what blocks it.
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    // The window manager minimises the box with its main window; the program hides.
    box.showMinimized();
    fx.window.showMinimized();
    QTRY_VERIFY(!fx.window.isVisible());
    fx.leftRelease();
    QVERIFY(fx.tray->isShown());
    QVERIFY(box.isVisible());
    QVERIFY(!box.isMinimized());

    // Only the box was minimised: the window, shown but blocked, is not hidden by the click;
    // the box comes back instead.
    box.showMinimized();
    // A minimised box does not count as a hidden program: only the main window's own state does.
    QVERIFY(fx.tray->isShown());
    fx.leftRelease();
    QVERIFY(fx.tray->isShown());
    QVERIFY(!box.isMinimized());
    // With the box back, the click hides as always.
    fx.leftRelease();
    QVERIFY(!fx.tray->isShown());
}

// Supplies the QApplication that the widgets, the menu and the tray icon need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTrayResidence)
#include "tst_trayresidence.moc"
