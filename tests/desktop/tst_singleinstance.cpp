#include "desktop/SingleInstance.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using velmora::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;

private slots:
    void init() {
        QDir(m_runtime.path()).removeRecursively();
        QDir().mkpath(m_runtime.path());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void secondStartAsksFirstToComeForward() {
        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        QSignalSpy spy(&first, &SingleInstance::activationRequested);

        SingleInstance second(QStringLiteral("My Velmora"));
        QVERIFY(!second.acquire());
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
    }

    void heldLockWithoutAnsweringInstanceEndsQuickly() {
        SingleInstance probe(QStringLiteral("My Velmora"));
        QLockFile held(probe.lockPath());
        QVERIFY(held.tryLock(0));

        QElapsedTimer clock;
        clock.start();
        SingleInstance second(QStringLiteral("My Velmora"));
        QVERIFY(!second.acquire());
        QVERIFY2(clock.elapsed() < 1500, "a second start without a peer must not hang");
    }

    void lockOfCrashedProcessDoesNotBlock() {
        // A pid that surely belongs to no running process: a child that has already ended.
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);

        SingleInstance probe(QStringLiteral("My Velmora"));
        QFile stale(probe.lockPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::number(child) + "\n" +
                    QCoreApplication::applicationName().toUtf8() + "\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();

        SingleInstance next(QStringLiteral("My Velmora"));
        QVERIFY(next.acquire());
    }

    void socketIsPrivateToTheUser() {
        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        const QFileInfo socket(first.socketName());
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
