#include "desktop/Registry.h"
#include "desktop/hive/RegText.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

namespace {

const QString kKey = QStringLiteral("Software\\Quorvane\\Velmora");
constexpr int kBlobSize = 64 * 1024;

// Generation n's value: n in 4 bytes, then bytes derived from n, so a torn value shows.
QByteArray blob(quint32 n) {
    QByteArray b(kBlobSize, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(n >> (8 * i));
    for (int i = 4; i < kBlobSize; ++i)
        b[i] = char((n * 31 + quint32(i)) & 0xFF);
    return b;
}

// The generation a file holds: 0 when it has none yet, -1 for a torn or unreadable file.
int generationIn(const QString& path) {
    QFile f(path);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto parsed = hive::parseRegText(f.readAll());
    if (!parsed.problems.isEmpty())
        return -1;
    const hive::RegKey* key = parsed.root.descend(kKey.split('\\'));
    const RegValue* data = key ? key->value("Blob") : nullptr;
    if (!data)
        return 0;
    if (data->type != RegType::Binary || data->data.size() != kBlobSize)
        return -1;
    const quint32 n = quint8(data->data[0]) | (quint8(data->data[1]) << 8) |
                      (quint8(data->data[2]) << 16) | (quint32(quint8(data->data[3])) << 24);
    return data->data == blob(n) ? int(n) : -1;
}

// Files beside the store other than the store and its lock file.
QStringList strayFiles(const QString& path) {
    QStringList stray;
    for (const QString& f :
         QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden)) {
        if (f != "user.reg" && f != "user.reg.lock")
            stray << f;
    }
    return stray;
}

} // namespace

class TestRegistryCrash : public QObject {
    Q_OBJECT
private slots:
    // A writer killed at any moment leaves the old or the new store, never a broken one.
    void killedWhileSaving() {
        TempHome home;
        const ScopedOverride store(Registry::setStoreFile, home.storeFile());
        const QString path = home.storeFile();
        // the first generation, timed, so the kills can be spread over a save's length
        QElapsedTimer timer;
        timer.start();
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, true));
            reg.WriteValue("Blob", RegValue{RegType::Binary, blob(1)});
        }
        const int saveUs = int(std::max<qint64>(timer.nsecsElapsed() / 1000, 1000));
        int current = 1; // generation in the file
        int killedInSave = 0;
        const int rounds = 60;
        for (int round = 0; round < rounds; ++round) {
            int pipeFd[2];
            QVERIFY(::pipe(pipeFd) == 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(pipeFd[0]);
                Registry reg;
                reg.OpenKey(kKey, true);
                quint32 n = quint32(generationIn(path));
                for (;;) {
                    const RegValue value{RegType::Binary, blob(++n)};
                    (void)!::write(pipeFd[1], "b", 1);
                    reg.WriteValue("Blob", value);
                    (void)!::write(pipeFd[1], "e", 1);
                }
            }
            ::close(pipeFd[1]);
            char c = 0;
            QCOMPARE(::read(pipeFd[0], &c, 1), 1); // the child is about to save
            ::usleep(QRandomGenerator::global()->bounded(3 * saveUs));
            ::kill(pid, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFSIGNALED(status));
            // what the child got to say before it died
            QByteArray said(1, c);
            char buf[4096];
            for (qsizetype r; (r = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
                said.append(buf, r);
            ::close(pipeFd[0]);

            const int finished = current + int(said.count('e'));
            const bool inSave = said.endsWith('b');
            killedInSave += inSave ? 1 : 0;
            const int gen = generationIn(path);
            // the old content, or the new one when the rename was done before the kill
            QVERIFY2(gen == finished || (inSave && gen == finished + 1),
                     qPrintable(QString("round %1: file holds %2, %3 saves finished")
                                    .arg(round)
                                    .arg(gen)
                                    .arg(finished)));
            current = gen;
            // A kill between Qt's link and rename leaves that writer's finished temporary file:
            // never more than one per writer killed in a save, and always a whole store.
            const QStringList stray = strayFiles(path);
            QVERIFY(stray.size() <= killedInSave);
            for (const QString& f : stray)
                QVERIFY2(generationIn(QFileInfo(path).absolutePath() + '/' + f) > 0, qPrintable(f));
        }
        const qsizetype leftByKills = strayFiles(path).size();
        {
            Registry reg;
            QVERIFY(reg.OpenKey(kKey, false));
            reg.WriteValue("Blob", RegValue{RegType::Binary, blob(quint32(current + 1))});
        }
        // The next save adds no file and removes none: what the kills left is not ours to judge.
        QCOMPARE(strayFiles(path).size(), leftByKills);
        QCOMPARE(generationIn(path), current + 1);
        qInfo("%d of %d writers were killed in the middle of a save", killedInSave, rounds);
        QVERIFY(killedInSave >= rounds / 2);
        QVERIFY(current > 1);
    }
};

QTEST_GUILESS_MAIN(TestRegistryCrash)
#include "tst_registry_crash.moc"
