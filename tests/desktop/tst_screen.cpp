#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's size and every monitor's place in device pixels, as the wallpaper needs them,
// whatever scale Qt works at: read by a program started under Qt's offscreen screens.
class TestScreen : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_errors; // what the last probe printed when it failed

    // Two screens of the given device sizes side by side, the second one right of the first,
    // both at dpi (96 is 100 %), and what the probe reports under them.
    QJsonObject probe(const QList<QRect>& screens, int dpi, const QByteArray& scaleFactor) {
        QJsonArray list;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const QRect& r = screens[i];
            list.append(QJsonObject{{"name", QStringLiteral("S%1").arg(i)},
                                    {"x", r.x()},
                                    {"y", r.y()},
                                    {"width", r.width()},
                                    {"height", r.height()},
                                    {"logicalDpi", dpi},
                                    {"logicalBaseDpi", 96},
                                    {"dpr", 1.0}});
        }
        // Relative, since the platform's arguments are split at ':' (a drive letter's too).
        const QString config = QStringLiteral("screens-%1.json").arg(dpi);
        QFile file(m_dir.filePath(config));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson()) < 0)
            return {};
        file.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen:configfile=" + config);
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (!scaleFactor.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scaleFactor));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(VELMORA_SCREEN_PROBE), {});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            m_errors = QString::fromLocal8Bit(p.readAllStandardError());
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    static QRect rectOf(const QJsonValue& v) {
        const QJsonArray a = v.toArray();
        return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
    }

private slots:
    void devicePixelsAtEveryScale_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QByteArray>("scaleFactor");
        QTest::newRow("100 %") << 96 << QByteArray();
        QTest::newRow("150 % by dpi") << 144 << QByteArray();
        QTest::newRow("200 % by dpi") << 192 << QByteArray();
        QTest::newRow("150 % by QT_SCALE_FACTOR") << 96 << QByteArray("1.5");
        QTest::newRow("200 % by QT_SCALE_FACTOR") << 96 << QByteArray("2");
    }
    void devicePixelsAtEveryScale() {
        QFETCH(int, dpi);
        QFETCH(QByteArray, scaleFactor);
        // A laptop with a monitor beside it, of another size and lower down.
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 200, 2560, 1440)};
        const QJsonObject got = probe(screens, dpi, scaleFactor);
        if (got.isEmpty() && m_errors.contains(QLatin1String("platform plugin \"offscreen\"")))
            QSKIP("this Qt has no offscreen platform");
        QVERIFY2(!got.isEmpty(), qPrintable("the probe printed nothing: " + m_errors));
        QCOMPARE(rectOf(got["desktop"]), QRect(0, 0, 4480, 1640));
        const QJsonArray monitors = got["monitors"].toArray();
        QCOMPARE(monitors.size(), 2);
        QCOMPARE(rectOf(monitors[0]), screens[0]);
        QCOMPARE(rectOf(monitors[1]), screens[1]);
        // The primary screen has no panels here: its work area is the whole screen.
        QCOMPARE(rectOf(got["work"]), screens[0]);
    }
};

QTEST_GUILESS_MAIN(TestScreen)
#include "tst_screen.moc"
