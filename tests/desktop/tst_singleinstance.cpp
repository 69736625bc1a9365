#include "desktop/SingleInstance.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velmora::SingleInstance;

// A real folder owned by this user that only this user may enter.
bool privateToUs(const QString& folder) {
    struct stat st {};
    // lstat does not follow links, so a link to a private folder fails S_ISDIR. The mask takes in
    // the set-id and sticky bits as well: 01700 is refused just like 0755.
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;
    QTemporaryDir m_cache;

private slots:
    void cleanup() {
        // The folder TMPDIR named belonged to the finished test and is gone with it.
        qunsetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void init() {
        // Emptying and recreating the folder drops the lock of the test before and any mode or
        // owner it was given; without mode 0700 the folder would be refused.
        QDir(m_runtime.path()).removeRecursively();
        QDir().mkpath(m_runtime.path());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // The last fallback folder lives in the cache folder: never the real user's.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }

    void secondStartAsksFirstToComeForward() {
        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        QSignalSpy spy(&first, &SingleInstance::activationRequested);

        SingleInstance second(QStringLiteral("My Velmora"));
        QVERIFY(!second.acquire());
        // Both instances live in this thread, so the first one gets to handle the request while
        // wait() runs the event loop.
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
    }

    // The launcher's activation token of the second start reaches the first instance, which
    // needs it to take the focus on Wayland; what cannot be a token is not passed on.
    void secondStartPassesItsActivationToken_data() {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QString>("received");
        QTest::newRow("a launcher's token") << QByteArray("kwin-12_ab.CD") << "kwin-12_ab.CD";
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("white space inside") << QByteArray("two words") << QString();
    }

    void secondStartPassesItsActivationToken() {
        QFETCH(QByteArray, environment);
        QFETCH(QString, received);
        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        QSignalSpy spy(&first, &SingleInstance::activationRequested);

        if (environment.isEmpty())
            qunsetenv("XDG_ACTIVATION_TOKEN");
        else
            qputenv("XDG_ACTIVATION_TOKEN", environment);
        SingleInstance second(QStringLiteral("My Velmora"));
        QVERIFY(!second.acquire());
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).value(0).toString(), received);
    }

    void heldLockWithoutAnsweringInstanceEndsQuickly() {
        SingleInstance probe(QStringLiteral("My Velmora"));
        // Taking the lock file directly leaves it held with nobody listening on the socket, which
        // is how a hung instance looks to a second start.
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
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        if (child == 0)
            _exit(0);
        // Until it is reaped, the ended child stays a zombie and its pid still counts as existing.
        waitpid(child, nullptr, 0);

        SingleInstance probe(QStringLiteral("My Velmora"));
        QFile stale(probe.lockPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // These are the lines QLockFile itself begins with: pid, application name, host name. The
        // host must be this one, or the pid could not be judged here.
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

    // Without a runtime folder, another user's junk in the shared temporary folder (a lock
    // that can never be taken, the name Qt's fallback folder would have) must not shut us out.
    void sharedTempFolderJunkDoesNotBlock() {
        QTemporaryDir shared;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", shared.path().toUtf8());
        QVERIFY(QDir(shared.path()).mkdir(QStringLiteral("My Velmora.lock")));
        const QString user = qEnvironmentVariable("USER", QStringLiteral("root"));
        QFile squatter(shared.path() + QStringLiteral("/runtime-") + user);
        QVERIFY(squatter.open(QIODevice::WriteOnly));
        squatter.close();

        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        QVERIFY(privateToUs(QFileInfo(first.lockPath()).path()));
        SingleInstance second(QStringLiteral("My Velmora"));
        QVERIFY(!second.acquire());
    }

    // A folder another user owns, or that others may enter, is never used for the lock.
    void foldersNotPrivateAreRefused_data() {
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<int>("mode");
        QTest::newRow("runtime folder open to all") << false << 0777;
        // The mode alone would pass here, so this row tests the check of the owner.
        QTest::newRow("runtime folder of another user") << true << 0700;
    }

    void foldersNotPrivateAreRefused() {
        QFETCH(bool, otherOwner);
        QFETCH(int, mode);
        QTemporaryDir shared;
        qputenv("TMPDIR", shared.path().toUtf8());
        const QByteArray runtime = QFile::encodeName(m_runtime.path());
        // The mode is set while the folder is still ours; after chown an ordinary user could no
        // longer change it. Giving it away needs privileges, hence the skip below.
        QCOMPARE(::chmod(runtime.constData(), mode_t(mode)), 0);
        if (otherOwner && ::chown(runtime.constData(), 4242, 4242) != 0) {
            QSKIP("cannot give the folder to another user here");
        }
        // The squatted per-user folder in the temporary folder is refused too.
        const QString squatted =
            shared.path() + QStringLiteral("/velmora-") + QString::number(::getuid());
        QVERIFY(QDir().mkdir(squatted));
        // mkdir applies the umask, so the open mode has to be set explicitly.
        QCOMPARE(::chmod(QFile::encodeName(squatted).constData(), 0777), 0);

        SingleInstance first(QStringLiteral("My Velmora"));
        QVERIFY(first.acquire());
        const QString folder = QFileInfo(first.lockPath()).path();
        // With the runtime folder and the per-user temporary folder both refused, the lock has to
        // end up in a third place.
        QVERIFY2(folder != m_runtime.path() && folder != squatted, qPrintable(folder));
        QVERIFY(!first.lockPath().isEmpty());
        QVERIFY(privateToUs(folder));
        QVERIFY(::chown(runtime.constData(), ::getuid(), ::getgid()) == 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
