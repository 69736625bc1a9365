// sway and the other wlroots compositors, against a fake swaybg on PATH that records its
// arguments and stays running like the real one.
#include "base/PlatformError.h"
#include "desktop/linux/SwayDesktop.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace velmora;

namespace {
// True only if the file opened, took each byte and became executable. It closes on return, so the
// script is complete before anything starts it.
bool writeScript(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Running and not a zombie.
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A pid of 0 is what statePid gives when there is no state, and it counts as not running.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The line reads like "42 (swaybg) S 1 ...". The name in brackets may itself hold spaces or a
    // ')', so the search is for the last bracket; the state letter stands two places after it.
    const QByteArray state = text.mid(text.lastIndexOf(')') + 2, 1);
    // A process that has ended but was not yet waited for still has its entry in /proc, so the
    // entry alone does not show that it runs.
    return state != "Z" && state != "X";
}

// A missing or unreadable state file gives an empty object, so lookups fall back to defaults
// instead of failing.
QJsonObject state() {
    QFile f(SwayDesktop::stateFile());
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}
// Gives 0 when no pid is recorded.
qint64 statePid() {
    return state().value("pid").toInteger();
}
} // namespace

// The tests swap PATH between two folders, one with a swaybg that stays and one with a swaybg that
// fails. They watch the outcome through the state file, /proc and the argument files.
class TestLiveDesktopSway : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // PATH belongs to the whole process, so cleanup has to put it back.
    QByteArray m_savedPath;
    QString m_good;
    QString m_bad;

    // The fake writes its arguments to a file named after its own pid, which tells apart the
    // processes of one test.
    QStringList argsOf(qint64 pid) const {
        QFile f(QStringLiteral("%1/swaybg.args.%2").arg(m_good).arg(pid));
        // The script may not have come that far when apply returns, so this waits up to 100 times
        // 20 ms, two seconds in all.
        for (int i = 0; i < 100 && !f.exists(); ++i)
            QThread::msleep(20);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each argument ends with a newline, so the empty piece after the last one is dropped.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The given folder comes first and hides a real swaybg. The system folders stay because the
    // script calls sleep.
    void usePath(const QString& dir) { qputenv("PATH", (dir + ":/usr/bin:/bin").toUtf8()); }

private slots:
    void init() {
        m_home = std::make_unique<TempHome>();
        m_savedPath = qgetenv("PATH");
        m_good = m_home->path() + "/good";
        m_bad = m_home->path() + "/bad";
        QVERIFY(QDir().mkpath(m_good));
        QVERIFY(QDir().mkpath(m_bad));
        // The script writes one argument per line, then idles. A shell runs its trap only once the
        // current command ends, so the short sleep lets it react to SIGTERM within about 0.05 s.
        QVERIFY(writeScript(m_good + "/swaybg", "#!/bin/sh\n"
                                                "printf '%s\\n' \"$@\" > \"$0.args.$$\"\n"
                                                "trap 'exit 0' TERM\n"
                                                "while :; do sleep 0.05; done\n"));
        // Ends straight away with a message on standard error, as a swaybg that cannot load its
        // picture would.
        QVERIFY(writeScript(m_bad + "/swaybg", "#!/bin/sh\n"
                                               "echo 'Failed to load image' >&2\n"
                                               "exit 1\n"));
        usePath(m_good);
    }
    // The order matters: the state file with the pid lies under the temporary home, so it must be
    // read before that is removed.
    void cleanup() {
        // End whatever swaybg the test left running.
        if (const qint64 pid = statePid(); running(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        qputenv("PATH", m_savedPath);
        m_home.reset();
    }

    // The mode column is the word expected after -m. As with the GSettings desktops, tiling wins
    // over the style, and empty values count as stretched.
    void applyStartsSwaybgAndReadsBack_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("readTile");
        QTest::addColumn<QString>("readStyle");
        QTest::newRow("tiled") << "1"
                               << "2"
                               << "tile"
                               << "1"
                               << "0";
        QTest::newRow("centred") << "0"
                                 << "0"
                                 << "center"
                                 << "0"
                                 << "0";
        QTest::newRow("stretched") << "0"
                                   << "2"
                                   << "stretch"
                                   << "0"
                                   << "2";
        QTest::newRow("style empty") << ""
                                     << ""
                                     << "stretch"
                                     << "0"
                                     << "2";
    }
    void applyStartsSwaybgAndReadsBack() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QFETCH(QString, mode);
        QFETCH(QString, readTile);
        QFETCH(QString, readStyle);
        SwayDesktop desktop;
        // Before the first apply there is no state, which read reports as no answer rather than as
        // an empty picture.
        QCOMPARE(desktop.read(), std::nullopt);
        // The name holds a space and "-m", so it would break up or pass for an option if the
        // command went through a shell or were split. The file need not exist, as the fake never
        // opens it.
        const QString path = m_home->documents() + "/壁纸 -m x.bmp";
        desktop.apply({path, tile, style});
        const qint64 pid = statePid();
        QVERIFY(running(pid));
        // The "*" must arrive as it is, and the path as a single argument.
        QCOMPARE(argsOf(pid), (QStringList{"-o", "*", "-i", path, "-m", mode}));
        QVERIFY(SwayDesktop::stateFile().startsWith(m_home->path() + "/runtime/"));
        // A new object gives the same answer, so it comes from the state file and not from members
        // of the first object.
        QCOMPARE(SwayDesktop().read(), (LiveWallpaper{path, readTile, readStyle}));
    }

    void newSwaybgReplacesTheOneWeStarted() {
        SwayDesktop desktop;
        desktop.apply({"/x/a.bmp", "0", "2"});
        const qint64 first = statePid();
        desktop.apply({"/x/b.bmp", "1", "0"});
        const qint64 second = statePid();
        QVERIFY(first != second);
        QVERIFY(running(second));
        // The old process ends some time after it is told to, so this polls instead of checking
        // once.
        QTRY_VERIFY(!running(first));
        QCOMPARE(desktop.read(), (LiveWallpaper{"/x/b.bmp", "1", "0"}));

        // An empty path starts nothing new: the running swaybg ends, and the state still reads as
        // a chosen empty picture.
        desktop.apply({"", "0", "0"});
        QTRY_VERIFY(!running(second));
        QCOMPARE(desktop.read(), (LiveWallpaper{"", "0", "0"}));
    }

    void failingSwaybgKeepsTheOldPicture() {
        SwayDesktop desktop;
        desktop.apply({"/x/a.bmp", "0", "0"});
        const qint64 first = statePid();
        // From here on the failing swaybg is found, while the good one started before keeps
        // running.
        usePath(m_bad);
        try {
            desktop.apply({"/x/broken.bmp", "0", "2"});
            QFAIL("no error from a swaybg that ended");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("sway: could not set the wallpaper: swaybg: "
                                                 "ended at once: Failed to load image"));
        }
        // The old process may be ended only once its successor has proved to stay up. The other
        // order would leave the screen bare after a failure.
        QVERIFY(running(first));
        QCOMPARE(statePid(), first);
        QCOMPARE(desktop.read(), (LiveWallpaper{"/x/a.bmp", "0", "0"}));
    }

    void missingSwaybgNamesDesktop() {
        // The home folder itself holds no swaybg, so the lookup finds none. The message must carry
        // the name given to the constructor instead of the default one.
        qputenv("PATH", m_home->path().toUtf8());
        try {
            SwayDesktop("Hyprland").apply({"/x/a.bmp", "0", "2"});
            QFAIL("no error without swaybg");
        } catch (const PlatformError& e) {
            QCOMPARE(e.message(), QStringLiteral("Hyprland: could not set the wallpaper: swaybg: "
                                                 "the program was not found"));
        }
        // An apply that failed must not leave a state behind.
        QCOMPARE(SwayDesktop().read(), std::nullopt);
    }

    // A pid in the state file that now names another process is left alone.
    void neverEndsAProcessItDidNotStart() {
        QProcess other;
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        // Nothing was applied yet, so the folder for the state file may not exist.
        QDir().mkpath(QFileInfo(SwayDesktop::stateFile()).path());
        QFile f(SwayDesktop::stateFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The pid is that of a live process, but the "started" value was made up, so the record
        // does not describe the process that has the pid now.
        f.write(QJsonDocument(QJsonObject{{"pid", other.processId()},
                                          {"started", "1"},
                                          {"path", "/x/a.bmp"},
                                          {"mode", "tile"}})
                    .toJson());
        f.close();
        SwayDesktop().apply({"/x/b.bmp", "0", "2"});
        QThread::msleep(100);
        QCOMPARE(other.state(), QProcess::Running);
        // The process is ended and waited for here, because QProcess complains when it is
        // destroyed while its program runs.
        other.kill();
        other.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestLiveDesktopSway)
#include "tst_livedesktop_sway.moc"
