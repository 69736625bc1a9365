/*
 * Drives the main window through its real widgets and checks what reaches the screen, the settings
 * store, the desktop and the file system. A test builds a Fixture, puts values and motto files in
 * place, and then calls makeWindow(), because the window loads its settings while it is being
 * constructed. After that it clicks buttons or triggers menu items and reads the results back
 * through the Fixture's stored... and desktopValue helpers. Dialog answers and service overrides
 * are set through static functions, so they are shared by the whole process and have to be undone
 * when a test ends. main() prepares a 96 dpi screen before the application object exists.
 */
#include "app/Addresses.h"
#include "app/CanvasImage.h"
#include "app/ColorChooser.h"
#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "app/MottoLineList.h"
#include "app/SavePictureDialog.h"
#include "app/SwitchTimer.h"
#include "app/TrayResidence.h"
#include "app/VelmoraMainForm.h"
#include "base/Messages.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/Shell.h"
#include "helpers/FakeClock.h"
#include "prefs/PagesDlg.h"
#include "prefs/SpinEdit.h"
#include "settings/MottoSettings.h"
#include "support/AppWorld.h"
#include "support/Pictures.h"
#include "support/ScopedOverride.h"
#include "support/TestDoubles.h"
#include "support/WriteOrder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace velmora;

namespace {

const QString kSettingsKey = QStringLiteral("Software\\Quorvane\\Velmora");
const QByteArray kBom = "\xEF\xBB\xBF"; // the motto files are UTF-8 with a byte-order mark

// One test's world (its own HOME and store, a fixed screen, recorded message boxes, the program
// folder) and the dialogs' answers left unset after it.
struct Fixture : AppWorld {
    // The first rectangle is the screen size that the tests count on: the status bar shows it as
    // 1024x768, and the canvas has the same size.
    Fixture() : AppWorld(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740)) {}
    // The destructor resets process-wide answers, so a copy going out of scope would wipe an
    // answer that the running test still needs.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // The answers live in static state and would leak into the next test. Clearing them here also
    // covers a test that a failed QVERIFY leaves early.
    ~Fixture() {
        FontChooser::clearNextAnswer();
        ColorChooser::clearNextAnswer();
        SavePictureDialog::clearNextAnswer();
    }

    // A string is written as a string and any other type goes through toInt(), so the stored type
    // follows the argument: 10 becomes an integer, "10" a string. Call it before makeWindow(),
    // since a window that is already built has read its settings. A failed QVERIFY leaves this
    // helper, not the calling test.
    void store(const QString& name, const QVariant& value) {
        Registry reg;
        QVERIFY(reg.OpenKey(kSettingsKey, true));
        if (value.typeId() == QMetaType::QString)
            reg.WriteString(name, value.toString());
        else
            reg.WriteInteger(name, value.toInt());
        reg.CloseKey();
    }

    // A missing key, a missing value and an empty value compare equal here, because a null QString
    // equals an empty one.
    QString desktopValue(const QString& name) const {
        Registry reg;
        if (!reg.OpenKey(QStringLiteral("Control Panel\\Desktop"), false) || !reg.ValueExists(name))
            return {};
        return reg.ReadString(name);
    }

    // Watches the settings key for as long as the fixture lives. As a member it is constructed
    // after the AppWorld base.
    WriteOrder written{kSettingsKey};
    // Tests compare this list with an expected sequence, so order matters as well as presence.
    // Windows does not list registry values in a promised order, so there the names come from the
    // recorder; elsewhere they come from the store itself.
    QStringList storedNames() const {
#ifdef Q_OS_WIN
        return written.names();
#endif
        Registry reg;
        if (!reg.OpenKey(kSettingsKey, false))
            return {};
        return reg.ValueNames();
    }
    // Meant for a value the test expects to exist, stored as a string. storedInteger is the
    // counterpart for integers.
    QString storedString(const QString& name) const {
        Registry reg;
        reg.OpenKey(kSettingsKey, false);
        return reg.ReadString(name);
    }
    int storedInteger(const QString& name) const {
        Registry reg;
        reg.OpenKey(kSettingsKey, false);
        return reg.ReadInteger(name);
    }

    // The window works on this fixture's state, and tests read fx.state after a command to see the
    // result. Declare the window after the fixture, so that it is destroyed while that state still
    // exists.
    std::unique_ptr<TVelmoraMainForm> makeWindow() {
        return std::make_unique<TVelmoraMainForm>(state);
    }
};

// Walks the layout instead of the child list, so the result is the order seen on screen and not
// the order of creation. Layout items that hold no widget are skipped.
QStringList toolbarOrder(const TVelmoraMainForm& window) {
    QStringList names;
    QLayout* strip = window.ToolBar1->layout();
    for (int i = 0; i < strip->count(); ++i)
        if (QWidget* widget = strip->itemAt(i)->widget())
            names << widget->objectName();
    return names;
}

// An empty editor gives a list with one empty string, not an empty list.
QStringList editorLines(const TVelmoraMainForm& window) {
    return window.memMotto->toPlainText().split(u'\n');
}

// A desktop whose shell is not up at start-up: until comeUp() every read fails as a missing
// service does, and the program is told when it comes.
class LateDesktop : public RecordingDesktop {
public:
    bool up = false;
    // Throws the same error type that the window has to handle when the service is missing.
    // canTell() answers from the same flag, so the two cannot disagree.
    std::optional<LiveWallpaper> read() override {
        if (!up)
            throw PlatformError(QStringLiteral("late: the shell is not on the bus"));
        return RecordingDesktop::read();
    }
    bool canTell() override { return up; }
    // Keeps one callback: a second registration replaces the first. It is not called from here,
    // even when the desktop is already up.
    void whenItCanTell(QObject* context, const std::function<void()>& then) override {
        m_context = context;
        m_then = then;
    }
    // The flag and the wallpaper are set first because the callback may read the desktop straight
    // away. The exchange empties m_then before the call, so one registration runs at most once,
    // and a callback that registers again is not overwritten afterwards.
    void comeUp(const LiveWallpaper& wallpaper) {
        up = true;
        shown = wallpaper;
        if (m_context && m_then)
            std::exchange(m_then, {})();
    }

private:
    // Turns null when the object is destroyed, so comeUp() does not call into a window that has
    // gone.
    QPointer<QObject> m_context;
    std::function<void()> m_then;
};

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and the slots ending in _data.
// A _data slot fills the table for the slot named before the suffix, which then runs once per row
// with a fresh Fixture.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the substitutions are there when the first window asks
    // for its Windows font names.
    void initTestCase() { registerFontSubstitutions(); }

    void layoutSizes() {
        Fixture fx;
        auto window = fx.makeWindow();
        window->show();
        // Geometry is settled once the window has been shown; before that the sizes below could
        // still be the widgets' defaults.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QCOMPARE(window->size(), QSize(897, 675));
        QCOMPARE(window->windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(window->ToolBar1->height(), 72);
        QCOMPARE(window->TopPanel->height(), 233);
        QCOMPARE(window->Splitter1->handleWidth(), 4);
        QCOMPARE(window->StatusBar1->height(), 22);
        QCOMPARE(window->ToolBar1->geometry().top(), 0);
        // QRect::bottom() is top + height - 1. In a window 675 high, the 22-pixel status bar
        // covers rows 653 to 674.
        QCOMPARE(window->StatusBar1->geometry().bottom(), 674);
        // TopPanel, the splitter handle and the scroll box share the rest, top to bottom.
        const QRect panel = window->TopPanel->geometry();
        const QRect box = window->ScrollBox1->geometry();
        // Counts the rows strictly between the two widgets. With the 233-pixel panel at row 0 of
        // its parent, its bottom is 232 and the handle takes 233 to 236, so the box starts at 237
        // and 237 - 232 - 1 = 4.
        QCOMPARE(box.top() - panel.bottom() - 1, 4);
        QCOMPARE(window->Splitter1->geometry().top(), 72);

        // Starts at -1 so that a first button at x = 0 passes. The strict comparison below then
        // proves that the buttons run left to right without overlapping; a neighbour that starts
        // at right + 1 is accepted.
        int lastRight = -1;
        for (const QString& name : ::toolbarOrder(*window)) {
            if (name.startsWith("ToolSeparator"))
                continue;
            auto* button = window->ToolBar1->findChild<QToolButton*>(name);
            QVERIFY(button);
            QCOMPARE(button->size(), QSize(71, 70));
            QCOMPARE(button->iconSize(), QSize(64, 64));
            QVERIFY(button->autoRaise());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(button->isVisible());
            QVERIFY(button->geometry().left() > lastRight);
            lastRight = button->geometry().right();
            // A button 70 high fits the 72-pixel bar with its top at 0, 1 or 2. A bar that wrapped
            // its buttons to a second row would fail here.
            QVERIFY2(button->geometry().top() >= 0 && button->geometry().bottom() < 72,
                     qPrintable(QStringLiteral("%1 at %2,%3")
                                    .arg(name)
                                    .arg(button->geometry().left())
                                    .arg(button->geometry().top())));
        }
        for (int i = 1; i <= 5; ++i) {
            auto* separator =
                window->ToolBar1->findChild<QWidget*>(QStringLiteral("ToolSeparator%1").arg(i));
            QVERIFY(separator);
            QCOMPARE(separator->width(), 8);
        }
    }

    void windowFlagsAndFonts() {
        Fixture fx;
        auto window = fx.makeWindow();
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        // QFont keeps the name that was asked for, whatever face is installed. QFontInfo, used
        // below for the motto font, tells which face was really found.
        QCOMPARE(window->font().family(), QStringLiteral("宋体"));
        QCOMPARE(window->font().pixelSize(), 12);

        const QFont motto = window->memMotto->font();
        QCOMPARE(motto.family(), QStringLiteral("楷体_GB2312"));
        // The default motto size is 32 points, and at 96 dpi that is 32 * 96 / 72 = 42.67, rounded
        // to 43 pixels.
        QCOMPARE(motto.pixelSize(), 43);
        // The stored Windows face resolves to an installed Kai face.
        QVERIFY2(QFontInfo(motto).family().contains(QStringLiteral("Kai")) ||
                     QFontInfo(motto).family().contains(QStringLiteral("Noto Serif CJK")),
                 qPrintable(QFontInfo(motto).family()));
        QCOMPARE(window->memMotto->palette().color(QPalette::Text), QColor(Qt::white));
        QCOMPARE(window->memMotto->frameShape(), QFrame::NoFrame);
        QCOMPARE(window->memMotto->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(window->memMotto->lineWrapMode(), QPlainTextEdit::NoWrap);
        // The window has not been shown here, so isVisible() would be false for every child.
        // isHidden() tells whether this widget itself was hidden.
        QVERIFY(window->MottoFileContent->isHidden());
        QCOMPARE(window->ScrollBox1->frameShape(), QFrame::NoFrame);
    }

    void toolbarOrder() {
        Fixture fx;
        auto window = fx.makeWindow();
        // 12 buttons and 5 separators. A change of order, a missing item or an extra one breaks
        // the comparison.
        const QStringList expected = {"tbtnRefresh",      "ToolSeparator1", "tbtnSetFont",
                                      "tbtnSetBackColor", "ToolSeparator2", "tbtnDrawMotto",
                                      "tbtnApplyWall",    "ToolSeparator3", "tbtnSaveWallpaper",
                                      "tbtnRestoreWall",  "ToolSeparator4", "tbtnPreferences",
                                      "tbPrevMotto",      "tbNextMotto",    "ToolSeparator5",
                                      "tbtnAbout",        "ToolButton3"};
        // The leading :: picks the free function; without it the name would mean this test slot.
        QCOMPARE(::toolbarOrder(*window), expected);
        QCOMPARE(window->ImageList2.size(), 12);
        QCOMPARE(window->ToolImageList.size(), 12);
        for (int i = 0; i < 12; ++i) {
            // The device independent size stays 64x64 when the pixmap carries a higher pixel
            // ratio. The two lists must differ at each index, because one holds the normal picture
            // and the other the one for the active state.
            QCOMPARE(window->ImageList2[i].deviceIndependentSize(), QSizeF(64, 64));
            QVERIFY(window->ImageList2[i].toImage() != window->ToolImageList[i].toImage());
        }
    }

    void buttonTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // Index into both ImageList2 and ToolImageList, which run in parallel. It follows the
        // buttons' order on the bar with the separators left out.
        QTest::addColumn<int>("image");
        QTest::newRow("refresh") << "tbtnRefresh"
                                 << "刷新壁纸"
                                 << "刷新壁纸" << 0;
        QTest::newRow("font") << "tbtnSetFont"
                              << "设置字体"
                              << "设置字体" << 1;
        QTest::newRow("back") << "tbtnSetBackColor"
                              << "设置背景色"
                              << "设置编辑区背景色" << 2;
        QTest::newRow("draw") << "tbtnDrawMotto"
                              << "写入座右铭"
                              << "将座右铭写入壁纸" << 3;
        QTest::newRow("apply") << "tbtnApplyWall"
                               << "应用壁纸"
                               << "应用写入座右铭的壁纸" << 4;
        QTest::newRow("save") << "tbtnSaveWallpaper"
                              << "保存壁纸"
                              << "壁纸另存为..." << 5;
        QTest::newRow("restore") << "tbtnRestoreWall"
                                 << "恢复原来壁纸"
                                 << "恢复原来壁纸" << 6;
        QTest::newRow("options") << "tbtnPreferences"
                                 << "选项"
                                 << "选项..." << 7;
        QTest::newRow("prev") << "tbPrevMotto"
                              << "上一条"
                              << "上一座右铭" << 8;
        QTest::newRow("next") << "tbNextMotto"
                              << "下一条"
                              << "下一座右铭" << 9;
        QTest::newRow("about") << "tbtnAbout"
                               << "关于..."
                               << "关于..." << 10;
        QTest::newRow("site") << "ToolButton3"
                              << "座右铭网站"
                              << "访问座右铭网站" << 11;
    }

    void buttonTexts() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(int, image);
        Fixture fx;
        auto window = fx.makeWindow();
        auto* button = window->ToolBar1->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
        // The same hint serves as tooltip and as status bar text, so a change to one has to be
        // made to the other.
        QCOMPARE(button->statusTip(), hint);
        const QIcon icon = button->icon();
        // Asks the icon for each mode separately. Auto-raise buttons show the Active picture under
        // the pointer, so swapped lists would show up as a wrong hover image.
        QCOMPARE(icon.pixmap(QSize(64, 64), QIcon::Normal).toImage(),
                 window->ImageList2[image].toImage());
        QCOMPARE(icon.pixmap(QSize(64, 64), QIcon::Active).toImage(),
                 window->ToolImageList[image].toImage());
    }

    void statusPanels() {
        Fixture fx;
        auto window = fx.makeWindow();
        // The panels are addressed by position: 0 is the resolution's caption, 1 the resolution, 2
        // the motto file's name and 3 the wallpaper's path. Other tests read them through
        // statusPanelText() with these indexes.
        const int widths[4] = {80, 90, 128, 200};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(window->StatusPanels[i]->width(), widths[i]);
            QCOMPARE(window->StatusPanels[i]->parent(), window->StatusBar1);
        }
        QCOMPARE(window->statusPanelText(0), QStringLiteral("屏幕分辨率"));
        // The start-up refresh fills the resolution from the screen.
        QCOMPARE(window->statusPanelText(1), QStringLiteral("1024x768"));
    }

    // Tab moves on from the motto editor; Ctrl+Tab types a tab into it.
    void editorTabKeys() {
        Fixture fx;
        auto window = fx.makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->memMotto->setFocus(Qt::TabFocusReason);
        // Activation and focus arrive through the event loop, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(window->memMotto->hasFocus());
        const QString before = window->memMotto->toPlainText();
        QTest::keyClick(window->memMotto, Qt::Key_Tab);
        QCOMPARE(window->memMotto->toPlainText(), before);
        QVERIFY(!window->memMotto->hasFocus());

        window->memMotto->setFocus(Qt::TabFocusReason);
        // The tab is typed at the cursor, so the cursor has to be at the end for the text to equal
        // the old text plus a tab.
        window->memMotto->moveCursor(QTextCursor::End);
        QTest::keyClick(window->memMotto, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(window->memMotto->toPlainText(), before + u'\t');
        QVERIFY(window->memMotto->hasFocus());
    }

    // Interval changes from the preferences reach a running timer at once.
    void preferencesRetimeRunningTimer_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("firstTickAfter"); // minutes; -1 never
        QTest::newRow("0 stops it") << 0 << -1;
        QTest::newRow("2 counts anew") << 2 << 2;
    }
    void preferencesRetimeRunningTimer() {
        QFETCH(int, minutes);
        QFETCH(int, firstTickAfter);
        // Declared before the fixture and the window, so the fake time is in force when the timer
        // is created and outlives it.
        FakeClock clock;
        Fixture fx;
        fx.store("AutoSwitchInterval", 5);
        auto window = fx.makeWindow();
        TPagesDlg pages(window.get());
        // The window uses the test's own preferences dialog, which lets the test set a field and
        // press OK from code.
        window->setDialogs(nullptr, &pages);
        window->show();
        // Minimising to the tray is what starts the timer; with an interval stored but the window
        // just built, it stands still, as startWithMottoFile checks.
        window->Tray->AppMinimize(nullptr);
        QVERIFY(window->Timer1->isActive());
        int ticks = 0;
        // Counted, not run: the count is what matters here.
        QObject::disconnect(window->Timer1, &SwitchTimer::timeout, window.get(), nullptr);
        QObject::connect(window->Timer1, &SwitchTimer::timeout, [&] { ++ticks; });
        // 3 of the 5 minutes pass without a tick, so the timer is part way through its interval
        // when the setting changes.
        clock.advance(3 * 60000);

        // Queued before the dialog opens, because the click handler below does not return until
        // the dialog is closed. The dialog's own event loop runs this step.
        QTimer::singleShot(0, &pages, [&] {
            pages.seAutoSwitch->setValue(minutes);
            pages.OKBtn->click();
        });
        window->tbtnPreferencesClick(window.get());
        QCOMPARE(fx.state.Settings.AutoSwitchInterval, minutes);
        QCOMPARE(window->Timer1->isActive(), minutes > 0);
        if (firstTickAfter < 0) {
            // A whole hour, far beyond both the old 5 minutes and the 2 of the other row, to show
            // that no tick is left pending.
            clock.advance(60 * 60000);
            QCOMPARE(ticks, 0);
            return;
        }
        // For 2 minutes this stops at 119999 ms, where no tick may have come; the next millisecond
        // must bring exactly one. The 3 minutes already waited do not count towards the new
        // interval.
        clock.advance(qint64(firstTickAfter) * 60000 - 1);
        QCOMPARE(ticks, 0);
        clock.advance(1);
        QCOMPARE(ticks, 1);
    }

    void popupMenu() {
        Fixture fx;
        auto window = fx.makeWindow();
        QStringList names;
        QStringList captions;
        for (QAction* action : window->PopupMenu1->actions()) {
            names << action->objectName();
            // A separator has no caption to compare, so a dash marks its place and keeps the two
            // lists aligned.
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(names, QStringList({"pmNextMotto", "pmPrevMotto", "N3", "N2", "N1", "mnuHelp",
                                     "mnu_Break", "mnuLoginStart", "mnu_Exit1"}));
        QCOMPARE(captions, QStringList({"下一条", "上一条", "-", "选项...", "关于...", "使用说明",
                                        "-", "登录时启动", "退出"}));
        QVERIFY(window->mnuLoginStart->isCheckable());
        QVERIFY(!window->mnuLoginStart->isChecked());
        QVERIFY(!window->Timer1->isActive());
    }

    // 登录时启动 writes the session's autostart entry, which starts the program hidden;
    // unticking removes exactly that file; an entry of that name the program did not write is
    // reported and never changed, and the other entries are never touched.
    void loginStartItem() {
        Fixture fx;
        auto window = fx.makeWindow();
        QAction* item = window->mnuLoginStart;
#ifdef Q_OS_WIN
        // Windows starts the programs named under the user's Run key.
        const auto runValue = [] {
            Registry reg;
            const QString key =
                QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
            return reg.OpenKey(key, false) && reg.ValueExists(QStringLiteral("Velmora"))
                       ? reg.ReadString(QStringLiteral("Velmora"))
                       : QString();
        };
        // trigger() flips the check mark before the handler runs, just as a click on the menu item
        // does.
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(runValue(), u'"' +
                                 QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                                 QStringLiteral("\" --autostart"));
        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(runValue().isEmpty());
        // On Windows the test ends here; what follows concerns the desktop entry file used by
        // other sessions.
        return;
#endif
        // Lies under the fixture's own HOME, so the autostart folder of the person running the
        // tests is not touched.
        const QString folder = fx.home.configHome() + "/autostart";
        const QString entry = folder + "/com.quorvane.velmora.desktop";
        // A file that cannot be opened reads as empty, so whether it exists is checked separately
        // with QFile::exists().
        auto contents = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };

        item->trigger();
        QVERIFY(item->isChecked());
        const QList<QByteArray> lines = contents(entry).split('\n');
        QVERIFY(lines.contains("Type=Application"));
        // Path and option are quoted separately, so a program path with spaces remains one
        // argument.
        const QByteArray exec =
            "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" \"--autostart\"";
        QVERIFY2(lines.contains(exec), contents(entry).constData());
        // Checked against the desktop entry rules where the validator is installed and skipped
        // elsewhere; exit code 0 means the file is valid.
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QCOMPARE(QProcess::execute("desktop-file-validate", {entry}), 0);
        write(folder + "/other.desktop", "[Desktop Entry]\nType=Application\nExec=other\n");

        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(QFile::exists(folder + "/other.desktop"));

        const QByteArray users = "[Desktop Entry]\nType=Application\nName=Velmora\nExec=velmora\n";
        write(entry, users);
        // Emitted by hand to stand for the menu being opened. A file of the right name is present,
        // yet the item must stay unticked because the program did not write it.
        emit window->PopupMenu1->aboutToShow();
        QVERIFY(!item->isChecked());
        // Two rounds, because a check mark left on after the first refusal would turn the second
        // click into a removal. Each round must add one error and leave the bytes as they were.
        for (int i = 0; i < 2; ++i) {
            item->trigger();
            QVERIFY(!item->isChecked());
            QCOMPARE(contents(entry), users);
            QCOMPARE(fx.boxes.errors.size(), i + 1);
            QVERIFY(fx.boxes.errors.last().contains("com.quorvane.velmora.desktop"));
        }
    }

    void startWithoutStore() {
        Fixture fx;
        auto window = fx.makeWindow();
        // With no motto file chosen, the editor falls back to the built-in motto.
        QCOMPARE(editorLines(*window), QStringList({"淡泊以明志，", "宁静以致远。"}));
        const MottoSettings& s = fx.state.Settings;
        QCOMPARE(s.MaxMottoLines, 3);
        QCOMPARE(s.MottoPosition, 6);
        QCOMPARE(s.CurrentFileLineNumber, 1);
        QCOMPARE(s.XMargin, 10);
        QCOMPARE(s.YMargin, 10);
        QCOMPARE(s.AutoSwitchInterval, 0);
        QVERIFY(s.RefreshBeforeDraw);
        QVERIFY(!s.RestoreWhenExit);
        QVERIFY(!s.VerticalText);
        QVERIFY(!fx.state.Settings.CleanupWhenExit);
        QVERIFY(!fx.state.ExitConfirmed);
        QCOMPARE(window->mottoLook(), MottoLook());
        QCOMPARE(window->Timer1->minutes(), 0);
        QVERIFY(!window->Timer1->isActive());
        QVERIFY(fx.boxes.errors.isEmpty());
        QCOMPARE(fx.state.PersonalFolder, QDir::toNativeSeparators(fx.home.documents() + "/"));
        QCOMPARE(fx.state.MottoFolder, fx.mottoFolder());
        QVERIFY(QDir(fx.mottoFolder()).exists());
        // The key exists afterwards, still without values.
        Registry reg;
        QVERIFY(reg.OpenKey(kSettingsKey, false));
        // Defaults live in memory: starting the program creates the key but does not write the
        // default values into it.
        QVERIFY(reg.ValueNames().isEmpty());
    }

    void startWithMottoFile() {
        Fixture fx;
        fx.writeMottoFile("m.txt", kBom + "A1\nA2\n\n#note\nB1\nB2\n\nC1\nC2\n");
        fx.store("CurrentMottoFile", QStringLiteral("m.txt"));
        fx.store("CurrentFileLineNumber", 4);
        fx.store("AutoSwitchInterval", 5);
        auto window = fx.makeWindow();
        QCOMPARE(editorLines(*window), QStringList({"B1", "B2"}));
        QCOMPARE(fx.state.Settings.CurrentFileLineNumber, 4);
        QCOMPARE(window->MottoFileContent->lines().size(), 8);
        // The setting is in minutes and the timer in milliseconds: 5 * 60000 = 300000. The
        // interval is set at start-up, but the timer does not run yet.
        QCOMPARE(window->Timer1->intervalMsecs(), 5 * 60000);
        QVERIFY(!window->Timer1->isActive());
        QCOMPARE(window->statusPanelText(2), QStringLiteral("m.txt"));

        window->tbNextMotto->click();
        QCOMPARE(editorLines(*window), QStringList({"C1", "C2"}));
        QCOMPARE(fx.storedInteger("CurrentFileLineNumber"), 7);
        window->tbNextMotto->click();
        QCOMPARE(editorLines(*window), QStringList({"A1", "A2"}));
        QCOMPARE(fx.storedInteger("CurrentFileLineNumber"), 1);
        window->tbPrevMotto->click();
        QCOMPARE(editorLines(*window), QStringList({"A1", "A2"}));
        QCOMPARE(fx.storedInteger("CurrentFileLineNumber"), 1);
    }

    void startWithEmptyMottoFile() {
        Fixture fx;
        fx.writeMottoFile("empty.txt", kBom + "# only a comment\n");
        fx.store("CurrentMottoFile", QStringLiteral("empty.txt"));
        auto window = fx.makeWindow();
        QCOMPARE(editorLines(*window), QStringList({"淡泊以明志，", "宁静以致远。"}));
        // Falling back to the built-in motto must not store a position, since the chosen file has
        // no motto for it to point to.
        QVERIFY(!fx.storedNames().contains("CurrentFileLineNumber"));
    }

    void startWithBadValueGoesOn() {
        Fixture fx;
        fx.writeMottoFile("m.txt", kBom + "A1\n\nB1\n");
        // A string where an integer is expected, which makes reading this one value fail.
        fx.store("XMargin", QStringLiteral("10"));
        fx.store("CurrentMottoFile", QStringLiteral("m.txt"));
        fx.store("CurrentFileLineNumber", 3);
        auto window = fx.makeWindow();
        QCOMPARE(fx.boxes.errors, QStringList({"Failed to get data for 'XMargin'"}));
        // The start-up went on: the motto at the remembered line is shown.
        QCOMPARE(editorLines(*window), QStringList({"B1"}));
    }

    void storedLookIsShown() {
        Fixture fx;
        fx.store("FontName", QStringLiteral("宋体"));
        fx.store("FontSize", 12);
        fx.store("FontColor", QStringLiteral("clRed"));
        fx.store("FontStyle", QStringLiteral("|Bold|Italic"));
        // The hex digits run blue, green, red after the leading 00: 56 is blue, 34 green and 12
        // red, which gives QColor(0x12, 0x34, 0x56).
        fx.store("BackgroundColor", QStringLiteral("$00563412"));
        auto window = fx.makeWindow();
        const QFont font = window->memMotto->font();
        QCOMPARE(font.family(), QStringLiteral("宋体"));
        // 12 points at 96 dpi: 12 * 96 / 72 = 16 pixels.
        QCOMPARE(font.pixelSize(), 16);
        QVERIFY(font.bold());
        QVERIFY(font.italic());
        QCOMPARE(window->memMotto->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(window->memMotto->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
    }

    void fontCommandStoresInOrder() {
        Fixture fx;
        auto window = fx.makeWindow();
        MottoLook answer;
        answer.FontName = QStringLiteral("宋体");
        answer.FontSize = 20;
        // Red sits in the lowest byte, so this value is pure red and is stored under its name,
        // clRed.
        answer.FontColor = 0x000000FF;
        answer.FontCharset = 0;
        answer.FontStyle = FontStyle::Bold | FontStyle::Underline;
        FontChooser::setNextAnswer(answer);
        window->tbtnSetFont->click();
        // The answer is used up when the chooser is opened, which proves that the click really
        // reached it.
        QVERIFY(!FontChooser::hasNextAnswer());
        // The dialog was offered the editor's font.
        QCOMPARE(FontChooser::lastOffered().FontName, QStringLiteral("楷体_GB2312"));
        QCOMPARE(FontChooser::lastOffered().FontSize, 32);

        // One font choice writes five values, in this order. The style flags become one string
        // with a bar before each name.
        QCOMPARE(fx.storedNames(),
                 QStringList({"FontName", "FontSize", "FontColor", "FontCharset", "FontStyle"}));
        QCOMPARE(fx.storedString("FontName"), QStringLiteral("宋体"));
        QCOMPARE(fx.storedInteger("FontSize"), 20);
        QCOMPARE(fx.storedString("FontColor"), QStringLiteral("clRed"));
        QCOMPARE(fx.storedInteger("FontCharset"), 0);
        QCOMPARE(fx.storedString("FontStyle"), QStringLiteral("|Bold|Underline"));
        // 20 points at 96 dpi: 20 * 96 / 72 = 26.67, rounded to 27 pixels.
        QCOMPARE(window->memMotto->font().pixelSize(), 27);
        QVERIFY(window->memMotto->font().underline());
        QCOMPARE(window->memMotto->palette().color(QPalette::Text), QColor(255, 0, 0));

        // Font chosen, colour cancelled: the five font values and no BackgroundColor.
        ColorChooser::setNextCancel();
        window->tbtnSetBackColor->click();
        QVERIFY(!fx.storedNames().contains("BackgroundColor"));
    }

    void colourCommandStores() {
        Fixture fx;
        auto window = fx.makeWindow();
        ColorChooser::setNextAnswer(QColor(255, 255, 255));
        window->tbtnSetBackColor->click();
        QCOMPARE(ColorChooser::lastOffered(), colorValueToQColor(clBackground));
        QCOMPARE(fx.storedNames(), QStringList({"BackgroundColor"}));
        // A colour that has a name is stored by name; the one chosen next has none and is stored
        // as hex in blue, green, red order.
        QCOMPARE(fx.storedString("BackgroundColor"), QStringLiteral("clWhite"));
        QCOMPARE(window->memMotto->palette().color(QPalette::Base), QColor(Qt::white));

        ColorChooser::setNextAnswer(QColor(0x12, 0x34, 0x56));
        window->tbtnSetBackColor->click();
        QCOMPARE(fx.storedString("BackgroundColor"), QStringLiteral("$00563412"));
    }

    void cancelWritesNothing() {
        Fixture fx;
        auto window = fx.makeWindow();
        // Taken before any command, so that both the stored look and the font really in use can be
        // compared after the two cancels.
        const MottoLook before = window->mottoLook();
        const QFont fontBefore = window->memMotto->font();
        FontChooser::setNextCancel();
        window->tbtnSetFont->click();
        ColorChooser::setNextCancel();
        window->tbtnSetBackColor->click();
        QVERIFY(fx.storedNames().isEmpty());
        QCOMPARE(window->mottoLook(), before);
        QCOMPARE(window->memMotto->font(), fontBefore);
    }
    void saveWallpaperExportsJpeg() {
        Fixture fx;
        auto window = fx.makeWindow();
        const QString target = fx.home.path() + "/out/wall.jpg";
        // The folder has to exist before the export writes into it.
        QDir().mkpath(fx.home.path() + "/out");
        SavePictureDialog::setNextAnswer(target);
        window->tbtnSaveWallpaper->click();
        QCOMPARE(SavePictureDialog::lastFolder(), fx.state.ApplicationDir);
        // The suggested name has no extension, and nothing was chosen earlier to start from.
        QCOMPARE(SavePictureDialog::lastFileName(), QStringLiteral("MyMottoWallpaper"));
        QImageReader reader(target);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), window->Image1->canvas().size());
        // A null override cursor means that whatever the export pushed was popped again; one left
        // over would stay on the whole application.
        QVERIFY(!QApplication::overrideCursor());

        // A second export starts from the path chosen last; Cancel writes nothing.
        SavePictureDialog::setNextAnswer(QString());
        window->tbtnSaveWallpaper->click();
        QCOMPARE(SavePictureDialog::lastFileName(), target);
        QCOMPARE(QDir(fx.home.path() + "/out").entryList(QDir::Files), QStringList({"wall.jpg"}));
    }

    void helpAndWebsite() {
        Fixture fx;
        RecordingShell shell;
        // Declared after the shell and before the window: the window goes first, then the override
        // ends, and the recorder is destroyed last.
        const ScopedOverride shellOverride(setShellService, &shell);
        auto window = fx.makeWindow();
        window->ToolButton3->click();
        QCOMPARE(shell.calls, QStringList({"url " + MottoWebsiteAddress}));

        window->mnuHelp->trigger();
        QCOMPARE(fx.boxes.shown,
                 QStringList({"没有找到帮助文件:" +
                              QDir::toNativeSeparators(fx.state.ApplicationDir + "/Readme.txt")}));
        QFile readme(fx.state.ApplicationDir + "/Readme.txt");
        // An empty file is enough, because the command goes by the file's existence and not its
        // contents.
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.close();
        window->mnuHelp->trigger();
        QCOMPARE(shell.calls.last(), "text " + fx.state.ApplicationDir + "/Readme.txt");
        // Still the one box from the first attempt, so the second went to the shell without a
        // message.
        QCOMPARE(fx.boxes.shown.size(), 1);
    }

    void drawApplyAndCycle() {
        Fixture fx;
        fx.writeMottoFile("m.txt", kBom + "A1\nA2\n\nB1\nB2\n\nC1\nC2\n");
        fx.store("CurrentMottoFile", QStringLiteral("m.txt"));
        fx.store("CurrentFileLineNumber", 1);
        {
            // The desktop's key, as a desktop session has it.
            Registry reg;
            QVERIFY(reg.OpenKey(QStringLiteral("Control Panel\\Desktop"), true));
            // An empty wallpaper is written rather than left out, so there is an earlier value for
            // the restore step to put back.
            reg.WriteString("Wallpaper", QString());
        }
        auto window = fx.makeWindow();
        QCOMPARE(window->Image1->size(), QSize(1024, 768));
        // A separate copy of the pixels, kept so that later painting on the canvas can be told
        // from it.
        const QImage clean = window->Image1->canvas().copy();

        window->tbtnDrawMotto->click();
        QVERIFY(window->Image1->canvas() != clean);
        window->tbtnApplyWall->click();
        const QString file = QDir::toNativeSeparators(fx.home.documents() + "/MottoWallpaper.bmp");
        QVERIFY(QFile::exists(file));
        QCOMPARE(window->statusPanelText(3), file);
        QCOMPARE(fx.desktopValue("Wallpaper"), file);

        // The desktop shows our own picture, so the menu's next motto moves on and publishes.
        window->pmNextMotto->trigger();
        QCOMPARE(editorLines(*window), QStringList({"B1", "B2"}));
        QCOMPARE(fx.storedInteger("CurrentFileLineNumber"), 4);
        QCOMPARE(fx.desktopValue("Wallpaper"), file);
        window->pmPrevMotto->trigger();
        QCOMPARE(editorLines(*window), QStringList({"A1", "A2"}));

        // Restore puts the earlier (empty) wallpaper back and refreshes.
        window->tbtnRestoreWall->click();
        QCOMPARE(fx.desktopValue("Wallpaper"), QString());
        QCOMPARE(window->statusPanelText(3), QString());
    }

    // Started before the desktop's shell: no error box, the canvas from the store alone with
    // nothing changed, then the start-up refresh again once the shell is up, unless a drawing
    // has changed the canvas since. The user's own refresh still reports the missing shell.
    void startBeforeDesktopShell_data() {
        QTest::addColumn<bool>("userRefresh");
        QTest::addColumn<bool>("userDraw");
        // Whether the start-up refresh is expected to run again when the shell appears. A failed
        // refresh does not use up that second chance; a drawing does, because a refresh would wipe
        // it out.
        QTest::addColumn<bool>("redone");
        QTest::newRow("nothing meanwhile") << false << false << true;
        QTest::newRow("refresh failed meanwhile") << true << false << true;
        QTest::newRow("motto drawn meanwhile") << false << true << false;
    }
    void startBeforeDesktopShell() {
        QFETCH(bool, userRefresh);
        QFETCH(bool, userDraw);
        QFETCH(bool, redone);
        Fixture fx;
        // Drawing would otherwise refresh first, and that read fails while the shell is away.
        fx.store("RefreshBeforeDraw", 0);
        LateDesktop desktop;
        // Ends before the desktop object is destroyed, and the window, declared later still, goes
        // before both.
        ScopedOverride<LiveDesktop*> desktopOverride{setLiveDesktop, &desktop};
        const QString picture = fx.home.path() + "/Pictures/shell.bmp";
        QDir().mkpath(fx.home.path() + "/Pictures");
        QVERIFY(fourColours(QSize(64, 48)).save(picture, "BMP"));

        auto window = fx.makeWindow();
        QCOMPARE(fx.boxes.errors, QStringList());
        QCOMPARE(window->Image1->size(), QSize(1024, 768));
        const QImage plain = window->Image1->canvas().copy();
        // Equal pixels at opposite corners stand for a canvas of one plain colour, with no picture
        // on it yet.
        QCOMPARE(plain.pixel(0, 0), plain.pixel(1023, 767));
        QCOMPARE(window->statusPanelText(3), QString());
        if (userRefresh) {
            // The application's error box shows what the command throws.
            QString error;
            // The handler is called directly so that the exception can be caught here; Qt does not
            // support exceptions passing through its signal and event delivery.
            try {
                window->tbtnRefreshClick(window.get());
            } catch (const PlatformError& e) {
                error = e.message();
            }
            QCOMPARE(error, QStringLiteral("late: the shell is not on the bus"));
        }
        if (userDraw) {
            window->tbtnDrawMotto->click();
            QVERIFY(window->Image1->canvas() != plain);
        }
        const QImage before = window->Image1->canvas().copy();

        desktop.comeUp({picture, "0", "2"});
        if (redone) {
            QCOMPARE(window->statusPanelText(3), picture);
            QCOMPARE(fx.desktopValue("Wallpaper"), picture);
            // The late refresh also records the picture as the original wallpaper, just as a
            // normal first refresh would.
            QCOMPARE(fx.desktopValue("OriginalWallpaper"), picture);
            // Stretched over the canvas: the picture's four colours at the four corners.
            const QImage& canvas = window->Image1->canvas();
            const QImage small = fourColours(QSize(64, 48));
            // The picture's last pixel (63, 47) must land on the canvas's last pixel (1023, 767),
            // which holds when it fills the canvas without a border.
            QCOMPARE(canvas.pixelColor(0, 0), small.pixelColor(0, 0));
            QCOMPARE(canvas.pixelColor(1023, 767), small.pixelColor(63, 47));
            QVERIFY(!fx.state.Canvas.FirstRefresh);
        } else {
            // The drawn motto survives: the canvas is pixel for pixel what it was before the shell
            // came up.
            QCOMPARE(window->Image1->canvas(), before);
            QCOMPARE(window->statusPanelText(3), QString());
        }
        QCOMPARE(fx.boxes.errors, QStringList());
        // Starting late may read the desktop but must not set a wallpaper on it.
        QCOMPARE(desktop.applied, QList<LiveWallpaper>());
    }

    void tooWideMottoIsReported() {
        Fixture fx;
        auto window = fx.makeWindow();
        // 60 full-width characters at 43 pixels each need about 2580 pixels, well over the 1024 of
        // the canvas.
        window->memMotto->setPlainText(QString(60, QChar(u'宽')));
        const QImage before = window->Image1->canvas().copy();
        fx.store("RefreshBeforeDraw", 0);
        // The store was read when the window was built, so the running settings have to be changed
        // too. With no refresh before drawing, any change to the canvas could come only from the
        // drawing itself.
        fx.state.Settings.RefreshBeforeDraw = false;
        window->tbtnDrawMotto->click();
        QCOMPARE(fx.boxes.shown.size(), 1);
        QVERIFY(fx.boxes.shown.first().startsWith(QStringLiteral("哎呀！座右铭文本太宽了")));
        // The text is refused as a whole: one message is shown and nothing of it is painted.
        QCOMPARE(window->Image1->canvas(), before);
    }
};

int main(int argc, char* argv[]) {
    // A screen large enough for the window's design size; small screens are the e2e tests'.
    // Named relative to the working folder: the platform argument cannot hold a drive's colon.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("tst_mainform-XXXXXX")));
    const QString config =
        QDir::current().relativeFilePath(dir.filePath(QStringLiteral("screens.json")));
    QFile file(config);
    // Without the screen description the sizes could not hold, so the run fails before any test
    // starts.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The 96 dpi matter as much as the size: the pixel sizes the font tests expect are computed
    // from points at this density.
    file.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1920, "height": 1080,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing flushes the text, so the platform plugin finds a complete file when the application
    // starts.
    file.close();
#ifdef Q_OS_WIN
    // Windows' own platform, whose fonts are GDI's, on the tier's 1920x1080 display at 96 dpi.
    Q_UNUSED(config);
#else
    // Has to be set before the QApplication is constructed, because that is when the platform
    // plugin is chosen and loaded.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
#endif
    QApplication app(argc, argv);
    TestMainForm test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainform.moc"
