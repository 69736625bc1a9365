// The notification areas as seen on a private session bus this test starts: a
// StatusNotifierWatcher that comes, gets its host, answers late or goes away.
#include "desktop/TrayHosts.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace velmora;

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kBus = QStringLiteral("trayhosts-fake");
} // namespace

// A panel's watcher, on its own thread and connection; it may hold each answer back, as a
// watcher does while the rest of its program is still loading. Virtual: QtDBus would answer
// Properties.Get of an ordinary object itself.
class FakeWatcher : public QDBusVirtualObject {
    Q_OBJECT
public:
    void set(bool host, int answerAfterMs) {
        QMutexLocker lock(&m_mutex);
        m_host = host;
        m_delayMs = answerAfterMs;
    }
    int asked() {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        if (call.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
            call.member() != QLatin1String("Get") || call.arguments().size() != 2)
            return false;
        QMutexLocker lock(&m_mutex);
        ++m_asked;
        QVariant value;
        if (call.arguments().at(0).toString() == kWatcher &&
            call.arguments().at(1).toString() == QLatin1String("IsStatusNotifierHostRegistered"))
            value = m_host;
        const QDBusMessage reply =
            value.isValid() ? call.createReply(QVariant::fromValue(QDBusVariant(value)))
                            : call.createErrorReply(QDBusError::InvalidArgs, "no such property");
        if (m_delayMs <= 0)
            bus.send(reply);
        else
            QTimer::singleShot(m_delayMs, this, [reply] { QDBusConnection(kBus).send(reply); });
        return true;
    }

public slots:
    void announceHost() {
        QDBusConnection(kBus).send(
            QDBusMessage::createSignal(kPath, kWatcher, "StatusNotifierHostRegistered"));
    }

private:
    QMutex m_mutex;
    bool m_host = false;
    int m_delayMs = 0;
    int m_asked = 0;
};

// The longest the test's own event loop went without running, while it waits.
class LoopGaps : public QObject {
public:
    LoopGaps() {
        m_tick.setInterval(5);
        connect(&m_tick, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_tick.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class TestTrayHosts : public QObject {
    Q_OBJECT

    PrivateSessionBus m_bus;
    QThread m_thread;
    FakeWatcher* m_watcher = nullptr;

    QDBusConnection fakeBus() const { return QDBusConnection(kBus); }
    void startWatcher(bool host, int answerAfterMs) {
        m_watcher->set(host, answerAfterMs);
        QVERIFY(fakeBus().registerVirtualObject(kPath, m_watcher));
        QVERIFY(fakeBus().registerService(kWatcher));
    }
    void stopWatcher() {
        fakeBus().unregisterService(kWatcher);
        fakeBus().unregisterObject(kPath);
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));
    }
    void announceHost() {
        QMetaObject::invokeMethod(m_watcher, &FakeWatcher::announceHost, Qt::QueuedConnection);
    }

private slots:
    void initTestCase() {
        const QString failed = m_bus.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_bus.address(), kBus).isConnected());
        m_watcher = new FakeWatcher;
        m_watcher->moveToThread(&m_thread);
        m_thread.start();
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(kBus);
        m_thread.quit();
        m_thread.wait();
        delete m_watcher;
    }
    void cleanup() {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher))
            stopWatcher();
    }

    // The panel's watcher comes up after the program, its host a moment later, as at login.
    void hostAfterWatcher() {
        TrayHosts hosts;
        QVERIFY(!hosts.present());
        QSignalSpy started(&hosts, &TrayHosts::hostStarted);
        startWatcher(false, 0);
        QTRY_VERIFY(m_watcher->asked() > 0);
        QVERIFY(!started.wait(300));
        QVERIFY(!hosts.present());
        m_watcher->set(true, 0);
        announceHost();
        QVERIFY(started.wait(1000));
        QVERIFY(hosts.present());
        QCOMPARE(started.count(), 1);

        // A watcher of another start knows no items: a host again.
        stopWatcher();
        QTRY_VERIFY(!hosts.present());
        startWatcher(true, 0);
        QVERIFY(started.wait(1000));
        QVERIFY(hosts.present());
    }

    // A watcher that owns its name but answers late holds up neither the program's window
    // nor the icon once it answers.
    void slowWatcherFreezesNothing() {
        TrayHosts hosts;
        QSignalSpy started(&hosts, &TrayHosts::hostStarted);
        // The owner polls every second, as the program does.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &hosts, &TrayHosts::poll);
        poll.start(1000);
        LoopGaps gaps;
        startWatcher(true, 1500);
        QVERIFY(started.wait(4000));
        QVERIFY(hosts.present());
        QVERIFY2(gaps.longestMs() < 150,
                 qPrintable(QString("the event loop stood still for %1 ms").arg(gaps.longestMs())));
    }
};

QTEST_GUILESS_MAIN(TestTrayHosts)
#include "tst_trayhosts.moc"
