// The wallpaper, the single instance and the shell link on Windows itself.
#include "base/PlatformError.h"
#include "desktop/DesktopShortcut.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/SingleInstance.h"
#include "desktop/UserFolders.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

using namespace velmora;

namespace {
const char* const kSecondArg = "--second-instance";
const int kRefused = 3;

// The second start: refused, it wakes the first one and ends.
int runSecondInstance(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    return SingleInstance(QString::fromLocal8Bit(argv[2])).acquire() ? 0 : kRefused;
}

QString shownWallpaper() {
    wchar_t path[MAX_PATH] = {};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return QString::fromWCharArray(path);
}

QString desktopValue(const QString& name) {
    Registry reg;
    reg.OpenKey(QStringLiteral("Control Panel\\Desktop"), false);
    return reg.ReadString(name);
}
} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT
private slots:
    void wallpaperGoesToTheKeyAndTheSystem_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        QTest::newRow("centred") << "0"
                                 << "0";
        QTest::newRow("tiled") << "1"
                               << "0";
        QTest::newRow("stretched") << "0"
                                   << "2";
    }
    void wallpaperGoesToTheKeyAndTheSystem() {
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QTemporaryDir dir;
        const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("壁纸.bmp")));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path, "BMP"));

        LiveDesktop& desktop = liveDesktop();
        QCOMPARE(desktop.name(), QStringLiteral("Windows"));
        desktop.apply(LiveWallpaper{path, tile, style});
        QCOMPARE(shownWallpaper(), path);
        QCOMPARE(desktopValue(QStringLiteral("Wallpaper")), path);
        QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), tile);
        QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), style);
        const auto read = desktop.read();
        QVERIFY(read);
        QCOMPARE(*read, (LiveWallpaper{path, tile, style}));
    }

    // Our picture is the whole desktop: with two monitors Windows spans it (style 22); the
    // user's layout is kept beside it and comes back with the next picture that is not ours.
    void severalMonitorsSpanOurPicture_data() {
        QTest::addColumn<int>("monitorCount");
        QTest::addColumn<QString>("shownStyle");
        QTest::newRow("one monitor: as always") << 1 << "10";
        QTest::newRow("two monitors: spanned") << 2 << "22";
    }
    void severalMonitorsSpanOurPicture() {
        QFETCH(int, monitorCount);
        QFETCH(QString, shownStyle);
        TempHome home;
        QList<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1080, 1920)};
        monitors = monitors.mid(0, monitorCount);
        QRect all;
        for (const QRect& m : monitors)
            all |= m;
        FakeScreen screen(all, monitors.front());
        screen.set(all, monitors.front(), monitors);
        const ScopedOverride screenOverride(setScreenService, static_cast<ScreenService*>(&screen));
        QTemporaryDir dir;
        const QString user = QDir::toNativeSeparators(dir.filePath(QStringLiteral("sea.bmp")));
        const QString ours = QDir::toNativeSeparators(dir.filePath(MottoWallpaperName));
        QImage picture(all.size() / 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(user, "BMP") && picture.save(ours, "BMP"));
        const auto show = [](const QString& path) {
            Registry reg;
            QVERIFY(reg.OpenKey(QString::fromLatin1(kDesktopKey), true));
            reg.WriteString(QStringLiteral("Wallpaper"), path);
            reloadDesktopWallpaper(Reload::Always);
        };
        {
            Registry reg;
            QVERIFY(reg.OpenKey(QString::fromLatin1(kDesktopKey), true));
            reg.WriteString(QStringLiteral("TileWallpaper"), QStringLiteral("0"));
            reg.WriteString(QStringLiteral("WallpaperStyle"), QStringLiteral("10"));
        }
        show(user);
        show(ours);
        QCOMPARE(shownWallpaper(), ours);
        QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), shownStyle);
        QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("0"));
        {
            Registry reg; // the canvas lays the user's picture out in the user's layout
            QVERIFY(reg.OpenKey(QString::fromLatin1(kDesktopKey), false));
            QCOMPARE(userLayout(reg), std::pair(QStringLiteral("0"), QStringLiteral("10")));
        }
        show(user);
        QCOMPARE(shownWallpaper(), user);
        QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), QStringLiteral("10"));
        Registry reg;
        QVERIFY(reg.OpenKey(QString::fromLatin1(kDesktopKey), false));
        QVERIFY(!reg.ValueExists(OriginalWallpaperStyle));
        QVERIFY(!reg.ValueExists(OriginalTileWallpaper));
    }

    void secondInstanceIsRefusedAndActivatesTheFirst() {
        const QString name = QStringLiteral("velmora-test-%1").arg(GetCurrentProcessId());
        auto first = std::make_unique<SingleInstance>(name);
        QVERIFY(first->acquire());
        // The mutex is the system's own: anyone opening it hears "already exists" (183).
        const std::wstring mutexName = first->lockPath().toStdWString();
        HANDLE other = CreateMutexW(nullptr, FALSE, mutexName.c_str());
        QCOMPARE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        CloseHandle(other);

        // The second start is a program of its own, as it is for the user: a second instance
        // in this thread could not be answered, the first one's event loop being stopped.
        QSignalSpy activated(first.get(), &SingleInstance::activationRequested);
        QProcess second;
        QSignalSpy ended(&second, &QProcess::finished);
        second.start(QCoreApplication::applicationFilePath(), {kSecondArg, name});
        QVERIFY(activated.wait(10000));
        // The first one's event loop runs on while the second ends, as it does for the user.
        QVERIFY(!ended.isEmpty() || ended.wait(10000));
        QCOMPARE(second.exitCode(), kRefused);

        first.reset(); // Windows drops the mutex with its last handle
        SingleInstance third(name);
        QVERIFY(third.acquire());
    }

    // The activation pipe's name is machine-wide: it carries the user and the session, so a
    // second start reaches only the first instance of the same user in the same session.
    void activationPipeIsPerUserAndSession() {
        DWORD session = 0;
        QVERIFY(ProcessIdToSessionId(GetCurrentProcessId(), &session));
        const QString name = SingleInstance(QStringLiteral("My Velmora")).socketName();
        QVERIFY2(name.contains(QStringLiteral("-S-1-")), qPrintable(name)); // a user's SID
        QVERIFY2(name.endsWith(QStringLiteral("-%1.socket").arg(session)), qPrintable(name));
        QVERIFY(name.startsWith(QStringLiteral("My Velmora-")));
    }

    void shortcutIsAShellLinkToTheProgram() {
        QTemporaryDir dir;
        const QString exe = QCoreApplication::applicationFilePath();
        const QString file = writeDesktopShortcut(dir.path(), QStringLiteral("Velmora"), exe);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Velmora.lnk"));
        QFile lnk(file);
        QVERIFY(lnk.open(QIODevice::ReadOnly));
        const QByteArray head = lnk.read(20);
        // header size 0x4C, then CLSID_ShellLink {00021401-0000-0000-C000-000000000046}
        QCOMPARE(head.left(4), QByteArray("\x4c\0\0\0", 4));
        QCOMPARE(head.mid(4, 16).toHex(), QByteArray("0114020000000000c000000000000046"));

        // Windows itself reads the target back.
        // S_FALSE when COM is already up on this thread; either way it is paired below.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        QVERIFY2(SUCCEEDED(com), "COM did not start");
        IShellLinkW* link = nullptr;
        QVERIFY(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkW, reinterpret_cast<void**>(&link))));
        IPersistFile* persist = nullptr;
        QVERIFY(
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))));
        const std::wstring where = QDir::toNativeSeparators(file).toStdWString();
        QVERIFY(SUCCEEDED(persist->Load(where.c_str(), STGM_READ)));
        wchar_t target[MAX_PATH] = {};
        QVERIFY(SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)));
        persist->Release();
        link->Release();
        CoUninitialize();
        QCOMPARE(QString::fromWCharArray(target).toLower(),
                 QDir::toNativeSeparators(exe).toLower());
    }

    // The user's folders are the shell's known folders, wherever the user moved them (here the
    // temporary home moves them).
    void specialFoldersAreTheShells_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("Documents") << 0;
        QTest::newRow("Desktop") << 1;
        QTest::newRow("Pictures") << 2;
    }
    void specialFoldersAreTheShells() {
        QFETCH(int, which);
        const TempHome home;
        const KNOWNFOLDERID* const ids[] = {&FOLDERID_Documents, &FOLDERID_Desktop,
                                            &FOLDERID_Pictures};
        QString (*const asked[])() = {documentsFolder, desktopFolder, picturesFolder};
        const QString moved[] = {home.documents(), home.desktop(), home.path() + "/Pictures"};
        wchar_t* known = nullptr;
        QCOMPARE(SHGetKnownFolderPath(*ids[which], 0, nullptr, &known), S_OK);
        const QString shell = QDir::fromNativeSeparators(QString::fromWCharArray(known));
        CoTaskMemFree(known);
        QCOMPARE(shell.toLower(), moved[which].toLower());
        QCOMPARE(asked[which]().toLower(), shell.toLower());
    }

    // The uninstaller's tidying: the link goes only when it starts this program.
    void onlyOurShortcutIsRemoved_data() {
        QTest::addColumn<QString>("writtenFor"); // "" writes none, "<text>" a file of that name
        QTest::addColumn<bool>("removed");
        QTest::newRow("ours") << QCoreApplication::applicationFilePath() << true;
        QTest::newRow("ours, other letter case")
            << QCoreApplication::applicationFilePath().toUpper() << true;
        QTest::newRow("another program's") << QStringLiteral("C:\\windows\\notepad.exe") << false;
        QTest::newRow("no shell link") << QStringLiteral("<text>") << false;
        QTest::newRow("none") << QString() << false;
    }
    void onlyOurShortcutIsRemoved() {
        QFETCH(QString, writtenFor);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Velmora.lnk"));
        if (writtenFor == QStringLiteral("<text>")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            QCOMPARE(text.write("not a link"), 10);
        } else if (!writtenFor.isEmpty()) {
            writeDesktopShortcut(dir.path(), QStringLiteral("Velmora"), writtenFor);
        }
        QCOMPARE(removeDesktopShortcut(dir.path(), QStringLiteral("Velmora"),
                                       QCoreApplication::applicationFilePath()),
                 removed);
        // Qt takes a .lnk for a link and asks its target: one that is no link reads as missing.
        const bool left = !QDir(dir.path())
                               .entryList({QStringLiteral("Velmora.lnk")},
                                          QDir::Files | QDir::System | QDir::Hidden)
                               .isEmpty();
        QCOMPARE(left, !removed && !writtenFor.isEmpty());
    }

    void shortcutIntoAMissingFolderFails() {
        QVERIFY_THROWS_EXCEPTION(PlatformError,
                                 writeDesktopShortcut(QStringLiteral("C:\\no\\such\\folder"),
                                                      QStringLiteral("Velmora"),
                                                      QCoreApplication::applicationFilePath()));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kSecondArg) == 0)
        return runSecondInstance(argc, argv);
    QCoreApplication app(argc, argv);
    TestDesktopWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_windows.moc"
