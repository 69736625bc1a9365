/*
 * Checks the launcher file behind the desktop shortcut, from the quoting of one argument up to a
 * click on the dialog's button. The lower tests compare strings; the middle ones write a launcher
 * into a TempHome and have desktop-file-validate and GLib, reached through Python, read or start
 * it. The upper ones go through CreateDesktopShortcut and TPagesDlg, with recording doubles
 * standing in for the shell and the message display, and also cover replacing, removing and
 * failing to write the file.
 */
#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/Shell.h"
#include "desktop/linux/DesktopEntry.h"
#include "prefs/PagesDlg.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace velmora;

namespace {

const char* const kPython = "/usr/bin/python3"; // the system one, which has GLib's bindings

// Reads the launcher back with GLib: the key file's strings, then the Exec line unquoted the
// way a shell-like parser does, "%%" expanded to "%".
const char* const kParse = R"(
import json, sys
from gi.repository import GLib
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
g = 'Desktop Entry'
ok, argv = GLib.shell_parse_argv(kf.get_string(g, 'Exec'))
print(json.dumps({'argv': [a.replace('%%', '%') for a in argv],
                  'Type': kf.get_string(g, 'Type'), 'Name': kf.get_string(g, 'Name'),
                  'Path': kf.get_string(g, 'Path'), 'Icon': kf.get_string(g, 'Icon')}))
)";

// Starts the launcher the way GNOME's desktop does.
const char* const kLaunch = R"(
import sys
from gi.repository import Gio
app = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
sys.exit(0 if app.launch([], None) else 1)
)";

// An empty object stands for a failed run: the callers' lookups then give empty values and their
// comparisons fail, with Python's error output in the log.
QJsonObject parseWithGLib(const QString& file) {
    QProcess p;
    // With -c the script text is not a file, so the launcher's path arrives as sys.argv[1].
    p.start(QString::fromLatin1(kPython), {"-c", QString::fromLatin1(kParse), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Returns the exit code, or -1 after a crash. Both output streams are joined because the callers
// also search the text for "error".
int validate(const QString& file, QByteArray* output) {
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {file});
    p.waitForFinished(30000);
    *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestDesktopShortcut : public QObject {
    Q_OBJECT
private slots:
    void quoting_data();
    void quoting();
    void stringEscapes();
    void entryReadsBackAsTheProgram_data();
    void entryReadsBackAsTheProgram();
    void launcherStartsProgramInItsFolder_data();
    void launcherStartsProgramInItsFolder();
    void buttonCreatesShortcut();
    void replacesEarlierShortcut();
    void removesOnlyItsOwnShortcut_data();
    void removesOnlyItsOwnShortcut();
    void failureKeepsButton_data();
    void failureKeepsButton();
};

void TestDesktopShortcut::quoting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    // Every argument is wrapped in double quotes, whether or not it needs them.
    QTest::newRow("plain") << "/usr/bin/velmora"
                           << "\"/usr/bin/velmora\"";
    QTest::newRow("space") << "/opt/my apps/velmora"
                           << "\"/opt/my apps/velmora\"";
    QTest::newRow("quote") << "/a\"b"
                           << "\"/a\\\"b\"";
    // Inside double quotes these three characters, like the quote itself, keep a special meaning,
    // so each gets a backslash.
    QTest::newRow("dollar backtick backslash") << "/a$b`c\\d"
                                               << "\"/a\\$b\\`c\\\\d\"";
    // A single "%" starts a field code in an Exec line, so a literal one is doubled.
    QTest::newRow("percent") << "/100%/v"
                             << "\"/100%%/v\"";
    QTest::newRow("single quote and semicolon") << "/it's;x"
                                                << "\"/it's;x\"";
}

void TestDesktopShortcut::quoting() {
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(quoteExecArgument(argument), quoted);
}

void TestDesktopShortcut::stringEscapes() {
    QCOMPARE(desktopEntryString("a\\b"), QStringLiteral("a\\\\b"));
    QCOMPARE(desktopEntryString("a\nb\tc"), QStringLiteral("a\\nb\\tc"));
    // Key-file escapes come after the quoting: a backslash in a quoted argument is four.
    const QString text = desktopEntryText("Velmora", "/x\\y/velmora", "velmora");
    // The one backslash in the path becomes two by quoting and four by the key-file escape,
    // written as eight in this literal.
    QVERIFY(text.contains(QStringLiteral("Exec=\"/x\\\\\\\\y/velmora\"\n")));
    // Path is not quoted, so only the key-file escape applies and the backslash is doubled once.
    QVERIFY(text.contains(QStringLiteral("Path=/x\\\\y\n")));
}

void TestDesktopShortcut::entryReadsBackAsTheProgram_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("spaces and percent") << "My Apps/100% sure/velmora";
    QTest::newRow("shell characters") << "odd $HOME `x` \"q\" back\\slash/velmora";
    QTest::newRow("chinese") << "程序 目录/velmora";
}

void TestDesktopShortcut::entryReadsBackAsTheProgram() {
    QFETCH(QString, relative);
    TempHome home;
    // The test creates nothing at this path, so the launcher has to be written from the path's
    // text alone.
    const QString exe = home.path() + "/" + relative;
    const QString file = writeDesktopShortcut(home.desktop(), "Velmora", exe);
    QCOMPARE(file, home.desktop() + "/Velmora.desktop");
    QVERIFY(QFileInfo(file).isExecutable());

    QByteArray out;
    QCOMPARE(validate(file, &out), 0);
    QVERIFY2(!out.contains("error"), out.constData());

    const QJsonObject entry = parseWithGLib(file);
    // A path with "%" is handed to sh, which GLib can find (see launcherStartsProgram).
    const QJsonArray argv =
        exe.contains('%') ? QJsonArray{"sh", "-c", "exec \"$0\"", exe} : QJsonArray{exe};
    // sh takes the argument after the script as $0. The path is therefore never part of the script
    // text, and its quotes, spaces or dollar signs need no escaping for sh.
    QCOMPARE(entry.value("argv").toArray(), argv);
    QCOMPARE(entry.value("Type").toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name").toString(), QStringLiteral("Velmora"));
    QCOMPARE(entry.value("Icon").toString(), QStringLiteral("velmora"));
    QCOMPARE(entry.value("Path").toString(), QFileInfo(exe).absolutePath());
}

void TestDesktopShortcut::launcherStartsProgramInItsFolder_data() {
    // Here this names the folder, not the program as in the test above; the program inside it is
    // "run me" in each row.
    QTest::addColumn<QString>("relative");
    QTest::newRow("shell characters") << "my \"odd\" $dir `x` \\b";
    // GLib looks for the program before it expands "%%": the path must still be found.
    QTest::newRow("percent") << "50% off/%u %f %%";
    // Combines the sh form with characters a shell would act on, which would break if the path
    // were pasted into the script.
    QTest::newRow("percent and shell characters") << "100% \"$x\" `y` \\z";
}

void TestDesktopShortcut::launcherStartsProgramInItsFolder() {
    QFETCH(QString, relative);
    TempHome home;
    const QString folder = home.path() + "/" + relative;
    QVERIFY(QDir().mkpath(folder));
    const QString exe = folder + "/run me";
    const QString marker = home.path() + "/marker";
    {
        // The inner scope closes the script before it is started: Linux refuses to execute a file
        // that is still open for writing, and part of the text could still be buffered.
        QFile f(exe);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Records the working folder, then the path it was started by. Both go to a temporary name
        // first, so once the marker exists it is complete; the wait below relies on that.
        f.write("#!/bin/sh\npwd > \"$MARKER.tmp\"\nprintf '%s\\n' \"$0\" >> \"$MARKER.tmp\"\n"
                "mv \"$MARKER.tmp\" \"$MARKER\"\n");
    }
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = writeDesktopShortcut(home.desktop(), "Velmora", exe);
    QByteArray out;
    QCOMPARE(validate(file, &out), 0);
    QVERIFY2(!out.contains("error"), out.constData());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable passes from Python to the launched program, so the script learns where to write
    // without needing an argument.
    env.insert("MARKER", marker);
    p.setProcessEnvironment(env);
    p.start(QString::fromLatin1(kPython), {"-c", QString::fromLatin1(kLaunch), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // Python's exit code only tells that the launch went through. The program runs on its own
    // after that, so its marker has to be polled for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 15000);
    const QStringList lines = readText(marker).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({folder, exe}));
}

void TestDesktopShortcut::buttonCreatesShortcut() {
    TempHome home;
    RecordingShell shellRec;
    RecordingMessages msgRec;
    // Destruction runs in reverse order of declaration: the dialog goes first, then the overrides,
    // and last the recorders they point to. Keep this order when adding objects.
    const ScopedOverride shell(setShellService, &shellRec);
    const ScopedOverride sink(setMessageSink, &msgRec);
    TPagesDlg dlg;
    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("创建桌面快捷方式"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);

    QCOMPARE(msgRec.errors, QStringList());
    const QString file = home.desktop() + "/Velmora.desktop";
    QVERIFY(QFileInfo(file).isExecutable());
    const QJsonObject entry = parseWithGLib(file);
    // The shortcut points at the running executable, which is the test binary here. A single argv
    // entry is right as long as the build path holds no "%", which would bring in the sh form.
    QCOMPARE(entry.value("argv").toArray(), QJsonArray{QCoreApplication::applicationFilePath()});
    QCOMPARE(entry.value("Path").toString(), QCoreApplication::applicationDirPath());
    // The launcher is marked as trusted through gio, so the expected calls depend on whether this
    // machine has it. Without gio the shortcut still counts as created.
    const QStringList trust{"run gio set " + file + " metadata::trusted true"};
    if (QStandardPaths::findExecutable("gio").isEmpty())
        QCOMPARE(shellRec.calls, QStringList());
    else
        QCOMPARE(shellRec.calls, trust);

    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("快捷方式已创建"));
    QVERIFY(!dlg.BitBtn1->isEnabled());
    // Hiding and showing the same dialog must not bring the button back.
    dlg.hide();
    dlg.show();
    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("快捷方式已创建"));
    QVERIFY(!dlg.BitBtn1->isEnabled());
}

void TestDesktopShortcut::replacesEarlierShortcut() {
    TempHome home;
    RecordingShell shellRec;
    const ScopedOverride shell(setShellService, &shellRec);
    const QString file = home.desktop() + "/Velmora.desktop";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The old launcher is created without the executable bit, so the check below shows that
        // replacing it sets the bit as well as the text.
        f.write("[Desktop Entry]\nType=Application\nName=Old\nExec=/old/velmora\n");
    }
    CreateDesktopShortcut("Velmora");
    const QString text = readText(file);
    QVERIFY(!text.contains("/old/velmora"));
    QVERIFY(text.contains("Name=Velmora\n"));
    QVERIFY(QFileInfo(file).isExecutable());
    // Written in one step: nothing else is left on the desktop.
    QCOMPARE(QDir(home.desktop()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"Velmora.desktop"});
}

// The uninstaller's tidying: the launcher goes only when it is the one written for this program.
void TestDesktopShortcut::removesOnlyItsOwnShortcut_data() {
    QTest::addColumn<QString>("writtenFor"); // "" writes none, "<edited>" ours with a line added
    // The expected return value; false covers both a launcher left in place and none being there.
    QTest::addColumn<bool>("removed");
    QTest::newRow("ours") << "/opt/velmora/velmora" << true;
    QTest::newRow("another program's") << "/opt/other/velmora" << false;
    QTest::newRow("ours, edited by the user") << "<edited>" << false;
    QTest::newRow("none") << "" << false;
}

void TestDesktopShortcut::removesOnlyItsOwnShortcut() {
    QFETCH(QString, writtenFor);
    QFETCH(bool, removed);
    TempHome home;
    const QString exe = QStringLiteral("/opt/velmora/velmora");
    const QString file = home.desktop() + "/Velmora.desktop";
    if (!writtenFor.isEmpty())
        writeDesktopShortcut(home.desktop(), "Velmora",
                             writtenFor == "<edited>" ? exe : writtenFor);
    if (writtenFor == "<edited>") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        // The launcher still names the same program, yet this one extra line is enough to keep it
        // from being removed.
        f.write("Comment=mine\n");
    }
    QCOMPARE(removeDesktopShortcut(home.desktop(), "Velmora", exe), removed);
    // The file remains only if one was written and not removed; in the "none" row it must not
    // appear either.
    QCOMPARE(QFileInfo::exists(file), !removed && !writtenFor.isEmpty());
}

void TestDesktopShortcut::failureKeepsButton_data() {
    // Selects which obstacle the test builds; any value other than "desktop-file" gets the folder
    // in the shortcut's place.
    QTest::addColumn<QString>("road");
    QTest::newRow("desktop folder is a file") << "desktop-file";
    QTest::newRow("shortcut cannot be written") << "name-taken";
}

void TestDesktopShortcut::failureKeepsButton() {
    QFETCH(QString, road);
    TempHome home;
    // Tests run as root, where permissions block nothing: a file where the folder should be,
    // or a folder where the file should go, makes the write fail instead.
    if (road == "desktop-file") {
        QVERIFY(QDir(home.desktop()).removeRecursively());
        QFile f(home.desktop());
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(home.desktop()).mkdir("Velmora.desktop"));
    }
    // Called directly, the failure comes out as an exception. The dialog below has to turn the
    // same failure into a message.
    QVERIFY_THROWS_EXCEPTION(PlatformError, CreateDesktopShortcut("Velmora"));

    RecordingShell shellRec;
    RecordingMessages msgRec;
    const ScopedOverride shell(setShellService, &shellRec);
    const ScopedOverride sink(setMessageSink, &msgRec);
    TPagesDlg dlg;
    // The slot is called directly, so the dialog never has to be shown.
    dlg.BitBtn1Click();
    QCOMPARE(msgRec.errors.size(), 1);
    // The message has to name the desktop folder, so the user can tell where writing failed.
    QVERIFY2(msgRec.errors.first().contains(home.desktop()), qPrintable(msgRec.errors.first()));
    // The trust mark must not be attempted for a launcher that was not written.
    QCOMPARE(shellRec.calls, QStringList());
    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("创建桌面快捷方式"));
    // The button stays usable, so the user can try again once the obstacle is gone.
    QVERIFY(dlg.BitBtn1->isEnabled());
}

// The dialog is a widget, so this needs the full application object of QTEST_MAIN and not the
// guiless variant.
QTEST_MAIN(TestDesktopShortcut)
#include "tst_desktopshortcut.moc"
