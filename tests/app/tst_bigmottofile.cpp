#include "app/VelmoraMainForm.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "prefs/PreviewMemo.h"
#include "support/AppWorld.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>

#include <ctime>

using namespace velmora;

// A motto file of 18 MB (900,000 lines) costs start-up no more than reading it.
namespace {

QByteArray mottoText(int lines) {
    QByteArray text = "\xEF\xBB\xBF";
    text.reserve(lines * 21);
    for (int i = 0; i < lines; ++i)
        text += (i % 4 == 3)
                    ? QByteArray("\n")
                    : "座右铭第" + QByteArray::number(i).rightJustified(7, '0') + "行 ok\n";
    return text;
}

// Processor time of this process in milliseconds: unlike the wall clock it does not depend
// on what else the machine runs.
qint64 cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Processor milliseconds to make and show the main window with the given motto file.
qint64 startWith(const QByteArray& fileBytes) {
    AppWorld world;
    world.useMottoFile(fileBytes);
    const qint64 start = cpuMs();
    qint64 shown = 0;
    {
        TVelmoraMainForm window(world.state);
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        shown = cpuMs() - start;
        if (!exposed || window.memMotto->toPlainText().isEmpty())
            shown = -1;
    }
    return shown;
}

} // namespace

class TestBigMottoFile : public QObject {
    Q_OBJECT
private slots:
    void startUpCostsNoMoreThanReading() {
        const QByteArray big = mottoText(900000);
        QVERIFY(big.size() > 17'500'000); // about 18 MB
        startWith(mottoText(10));         // warm-up: fonts, styles
        const qint64 small = startWith(mottoText(10));
        const qint64 large = startWith(big);
        qInfo("window shown after %lld ms of processor time with 10 lines, %lld ms with 900,000 "
              "lines",
              small, large);
        QVERIFY(small >= 0 && large >= 0);
        QVERIFY2(large - small < 1000, qPrintable(QString::number(large - small)));
    }

    void previewShowsBigFileWithoutStalling() {
        TempHome home;
        const QString folder = home.path() + "/mottoes/";
        QDir().mkpath(folder);
        QFile file(folder + "m.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mottoText(900000));
        file.close();
        TPagesDlg dlg;
        MottoSettings settings;
        settings.CurrentMottoFile = "m.txt";
        settings.CurrentFileLineNumber = 1;
        QElapsedTimer clock;
        clock.start();
        preparePreferences(dlg, settings, folder);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const qint64 ms = clock.elapsed();
        qInfo("preferences with a 900,000-line preview shown after %lld ms", ms);
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        // The rest of the file follows while the dialog answers.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.memPreview->lineCount(), 900000, 120000);
        qInfo("all 900,000 lines in the preview after %lld ms", clock.elapsed());
    }
};

QTEST_MAIN(TestBigMottoFile)
#include "tst_bigmottofile.moc"
