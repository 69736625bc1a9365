/*
 * Checks the small helpers around the desktop: the file name cut from a path, the text of an error
 * box, the user's folders and the replaceable screen service. The two string helpers run through
 * tables of input and expected output. The folder test writes its own settings into a temporary
 * home before it asks, and the screen test puts a fake in place for the length of one block.
 */
#include "base/Messages.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/Screen.h"
#include "desktop/UserFolders.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QFile>
#include <QtTest>

using namespace velmora;

class TestServices : public QObject {
    Q_OBJECT
private slots:
    void fileNamePart_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix") << "/home/a/Documents/MottoWallpaper.bmp"
                              << "MottoWallpaper.bmp";
        QTest::newRow("windows") << "C:\\Users\\a\\MottoWallpaper.bmp"
                                 << "MottoWallpaper.bmp";
        QTest::newRow("drive only") << "C:pic.bmp"
                                    << "pic.bmp";
        // '\', '/' and ':' all count as separators, whatever the system; in this path the ':'
        // stands last, so d.jpg is what remains.
        QTest::newRow("mixed, last wins") << "a\\b/c:d.jpg"
                                          << "d.jpg";
        QTest::newRow("bare") << "pic.jpg"
                              << "pic.jpg";
        QTest::newRow("trailing separator") << "/tmp/"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNamePart() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(velmora::fileNamePart(path), name);
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows fit a comparison of the last character's code with that of '.', 46: the
        // apostrophe (39) and ')' (41) lie below it and stay bare, while '2' (50) and a Chinese
        // character lie above it and get a stop.
        QTest::newRow("registry message ends in apostrophe") << "Failed to get data for 'XMargin'"
                                                             << "Failed to get data for 'XMargin'";
        QTest::newRow("letter gets a stop") << "JPEG error #42"
                                            << "JPEG error #42.";
        QTest::newRow("already a stop") << "Bitmap image is not valid."
                                        << "Bitmap image is not valid.";
        QTest::newRow("closing parenthesis is below '.'")
            << "Unknown picture file extension (.png)"
            << "Unknown picture file extension (.png)";
        QTest::newRow("chinese") << "没有找到"
                                 << "没有找到.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(velmora::errorBoxText(message), shown);
    }

    void specialFoldersFollowUserDirs() {
#ifdef Q_OS_WIN
        QSKIP("user-dirs.dirs is the XDG desktops' file; Windows asks the shell (tests/windows)");
#endif
        TempHome home;
        QFile dirs(home.configHome() + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // $HOME has to come out as the temporary home's path, and the second name checks that
        // UTF-8 folder names survive.
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
        dirs.close();
        QCOMPARE(documentsFolder(), home.path() + "/文档");
        QCOMPARE(desktopFolder(), home.path() + "/Schreibtisch");
        QVERIFY(!documentsFolder().endsWith('/'));
    }

    void fakeScreenReplacesTheRealOne() {
        FakeScreen fake(QRect(0, 0, 2560, 1024), QRect(0, 0, 2560, 984));
        {
            // The fake is declared outside this block because it must outlive the override that
            // points to it.
            const ScopedOverride installed(setScreenService, &fake);
            QCOMPARE(screen().virtualDesktop().size(), QSize(2560, 1024));
            QCOMPARE(screen().workArea().height(), 984);
        }
        QVERIFY(screen().virtualDesktop().isValid());
    }
};

QTEST_MAIN(TestServices)
#include "tst_services.moc"
