// The screen service on a real X server at Qt's scale factors 1, 1.5 and 2: the desktop in
// device pixels, as the wallpaper needs it, also where the scaled size is no whole number.
// (Qt's xcb platform shows Xvfb's RandR monitors and Xinerama screens as one screen, so the
// arrangement of several monitors is checked on Qt's offscreen screens, tst_screen.)
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <sys/prctl.h>

#include <csignal>

class TestScreenX11 : public QObject {
    Q_OBJECT
    QProcess m_xvfb;
    QString m_display;

    static QRect rectOf(const QJsonValue& v) {
        const QJsonArray a = v.toArray();
        return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "2560x1440x24"});
        QVERIFY(m_xvfb.waitForStarted());
        while (!m_xvfb.canReadLine() && m_xvfb.waitForReadyRead(10000)) {
        }
        m_display = ":" + QString::fromLatin1(m_xvfb.readLine().trimmed());
        QVERIFY(m_display.size() > 1);
    }
    void cleanupTestCase() {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void devicePixelsAtEveryScale_data() {
        QTest::addColumn<QString>("scale");
        QTest::newRow("100 %") << "1";
        QTest::newRow("150 %") << "1.5";
        QTest::newRow("200 %") << "2";
    }
    void devicePixelsAtEveryScale() {
        QFETCH(QString, scale);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", m_display);
        env.insert("QT_SCALE_FACTOR", scale);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMORA_SCREEN_PROBE), {});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject got = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const QRect screen(0, 0, 2560, 1440);
        QCOMPARE(rectOf(got["desktop"]), screen);
        QCOMPARE(got["monitors"].toArray().size(), 1);
        QCOMPARE(rectOf(got["monitors"].toArray().first()), screen);
        QCOMPARE(rectOf(got["work"]), screen);
    }
};

QTEST_GUILESS_MAIN(TestScreenX11)
#include "tst_screen_x11.moc"
