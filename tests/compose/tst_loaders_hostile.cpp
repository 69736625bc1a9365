// Picture files made to hurt: special files in place of a picture, and icons that ask for far
// more decoding than they show. Each must end quickly, with the picture or the load error.
#include "compose/loaders/PictureLoader.h"
#include "helpers/LoadError.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <QtTest>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using velmora::loadPicture;

namespace {

// The load error, or "(hangs)" when the load has not ended within the given time; the hung
// load is left behind on its own thread so the test can still report.
QString loadErrorWithin(const QString& path, std::chrono::seconds limit) {
    auto task = std::make_shared<std::packaged_task<QString()>>([path] { return loadError(path); });
    std::future<QString> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        return QStringLiteral("(hangs)");
    }
    return result.get();
}

// A PNG of the given size in one colour, made without drawing it: zlib of constant rows.
QByteArray solidPng(int width, int height) {
    QByteArray rows;
    rows.reserve((width * 4 + 1) * height);
    QByteArray row(1, '\0');
    row += QByteArray(width * 4, char(0x80));
    for (int y = 0; y < height; ++y) {
        rows += row;
    }
    const QByteArray zlib = qCompress(rows, 9).mid(4); // qCompress puts a length in front
    auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(body.size()), out.data());
        const QByteArray typed = QByteArray(type, 4) + body;
        QByteArray crc(4, '\0');
        quint32 c = 0xFFFFFFFFu;
        for (char ch : typed) {
            c ^= static_cast<uchar>(ch);
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
        }
        qToBigEndian<quint32>(c ^ 0xFFFFFFFFu, crc.data());
        return out + typed + crc;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(width), ihdr.data());
    qToBigEndian<quint32>(static_cast<quint32>(height), ihdr.data() + 4);
    ihdr[8] = 8; // bits per channel
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

// An icon whose entries all point at the same picture.
QByteArray sharedEntryIcon(int entries, const QByteArray& picture) {
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(static_cast<quint16>(entries), out.data() + 4);
    const quint32 offset = 6 + 16 * entries;
    for (int i = 0; i < entries; ++i) {
        QByteArray entry(16, '\0');
        qToLittleEndian<quint16>(1, entry.data() + 4);
        qToLittleEndian<quint16>(32, entry.data() + 6);
        qToLittleEndian<quint32>(static_cast<quint32>(picture.size()), entry.data() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        out += entry;
    }
    return out + picture;
}

} // namespace

class TestLoadersHostile : public QObject {
    Q_OBJECT

private slots:
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void iconDecodesOnlyTheEntryUsed();
    void iconSizeCheckedBeforeDecoding();

private:
    TempHome m_home;
    QString file(const QString& name) const { return m_home.path() + "/" + name; }
};

void TestLoadersHostile::specialFilesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // what the name is made as
    QTest::newRow("fifo") << "pipe.jpg"
                          << "fifo";
    QTest::newRow("link to a fifo") << "linked.bmp"
                                    << "link to fifo";
    QTest::newRow("link to a device") << "null.emf"
                                      << "/dev/null";
}

void TestLoadersHostile::specialFilesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    const QString path = file(name);
    QFile::remove(path);
    const QString fifo = file("the.fifo");
    if (target.contains(u"fifo")) {
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    if (target == u"fifo") {
        QVERIFY(QFile::rename(fifo, path));
    } else {
        QVERIFY(QFile::link(target.startsWith(u"link") ? fifo : target, path));
    }
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(loadErrorWithin(path, std::chrono::seconds(5)),
             QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    QVERIFY(clock.elapsed() < 1000);
}

void TestLoadersHostile::iconDecodesOnlyTheEntryUsed() {
    // 100 entries sharing one 5000 x 5000 picture: the largest is decoded once, not 100 times.
    const QString path = file("shared.ico");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(sharedEntryIcon(100, solidPng(5000, 5000)));
    out.close();
    QElapsedTimer clock;
    clock.start();
    const QImage image = loadPicture(path);
    const qint64 ms = clock.elapsed();
    QCOMPARE(image.size(), QSize(5000, 5000));
    QVERIFY2(ms < 4000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void TestLoadersHostile::iconSizeCheckedBeforeDecoding() {
    // The PNG header claims 20000 x 20000; no pixel data follows.
    const QString path = file("huge.ico");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QByteArray png = solidPng(1, 1);
    qToBigEndian<quint32>(20000, png.data() + 16);
    qToBigEndian<quint32>(20000, png.data() + 20);
    out.write(sharedEntryIcon(1, png));
    out.close();
    QCOMPARE(loadError(path),
             QStringLiteral("\"%1\": picture size 20000 x 20000 is too large").arg(path));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    TestLoadersHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loaders_hostile.moc"
