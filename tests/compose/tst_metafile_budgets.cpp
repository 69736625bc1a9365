// Metafiles that declare far more than they show, or ask for far more drawing than their size
// can show, laid out on an 800 x 600 canvas through the real loader: each stays within the
// budgets (about a second of processor time, three canvases of memory) and draws what the
// small picture shows, or ends with the load error.
//
// Each row is loaded in a fresh process of its own (the test starts itself with --load), so
// what an earlier row left in the heap, or a file mapping an earlier row touched, never hides
// or adds to what this one costs. The child warms up first: fonts and the libraries' tables
// are loaded once per program, not per picture.
#include "base/PlatformError.h"
#include "compose/WallpaperRender.h"
#include "helpers/HostileMetafiles.h"
#include "helpers/PeakMemory.h"
#include "helpers/TimedLoad.h"
#include "support/TempHome.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace velmora;

namespace {

constexpr QSize Canvas(800, 600);
constexpr qint64 CanvasBytes = qint64(800) * 600 * 3;
constexpr qint64 MaxProcessorMs = 1000;
const QColor Desktop(10, 120, 200);

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The child: warms up, then lays out the file once and prints the processor time, the memory
// the load added at its peak and the load error, and saves the canvas to out.
int loadOne(const QString& path, WallpaperLayout layout, const QString& out) {
    QImage canvas(Canvas, QImage::Format_RGB888);
    const QString warmEmf = out + ".warm.emf", warmWmf = out + ".warm.wmf";
    writeFile(warmEmf, emfFile(textOut(10, 5, "WW")));
    writeFile(warmWmf, wmfFile(wmr(0x041B, {80, 100, 20, 20}), QPoint(0, 0)));
    renderWallpaper(canvas, warmEmf, WallpaperLayout::Stretched, Desktop, false);
    renderWallpaper(canvas, warmWmf, WallpaperLayout::Centred, Desktop, false);
    canvas.fill(Qt::white);
#if defined(__GLIBC__)
    malloc_trim(0); // what the warm-up freed is not counted as the load's own
#endif
    const PeakMemory memory;
    if (!memory.valid())
        return 3;
    QString error;
    const qint64 ms = processorMs([&] {
        try {
            renderWallpaper(canvas, path, layout, Desktop, false);
        } catch (const PlatformError& e) {
            error = e.message();
        }
    });
    const qint64 grown = memory.grownBy();
    if (!canvas.save(out, "PNG"))
        return 4;
    std::printf("%lld %lld\n%s\n", ms, grown, error.toUtf8().constData());
    return 0;
}

struct Measured {
    qint64 ms = -1;
    qint64 grown = -1;
    QString error;
    QImage canvas;
};

} // namespace

class TestMetafileBudgets : public QObject {
    Q_OBJECT

private slots:
    void shownSizeOnly_data();
    void shownSizeOnly();

private:
    Measured measure(const QString& path, int layout) {
        const QString out = m_home.path() + "/canvas.png";
        QFile::remove(out);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--load", path, QString::number(layout), out});
        Measured m;
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            qWarning("the child ended with %d", child.exitCode());
            return m;
        }
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        const QList<QByteArray> numbers = lines.value(0).split(' ');
        m.ms = numbers.value(0).toLongLong();
        m.grown = numbers.value(1).toLongLong();
        m.error = QString::fromUtf8(lines.value(1));
        m.canvas = QImage(out);
        return m;
    }
    TempHome m_home;
};

void TestMetafileBudgets::shownSizeOnly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("layout");
    // Canvas points and the colours the picture shows there; none: refused.
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("colours");
    const QRgb red = qRgb(255, 0, 0), desktop = Desktop.rgb();
    const auto stretched = int(WallpaperLayout::Stretched);
    // Stretched: a picture pixel is 800 / 16384 of a canvas pixel across.
    QTest::newRow("huge frame, few records, stretched")
        << "frame.emf" << hugeFrameFewRecords() << stretched
        << QList<QPoint>{{40, 60}, {120, 60}, {760, 540}, {4, 60}, {40, 3}}
        << QList<QRgb>{red, red, red, desktop, desktop};
    // Centred: the middle 800 x 600 of the picture, at its own scale.
    QTest::newRow("huge frame, few records, centred")
        << "frame.emf" << hugeFrameFewRecords() << int(WallpaperLayout::Centred)
        << QList<QPoint>{{10, 10}, {750, 300}, {400, 300}} << QList<QRgb>{red, red, desktop};
    // Drawn in bands of 150 rows: no seam where they meet (rows 299 and 300), the edges of the
    // rectangle where they are (rows 150 and 450).
    QTest::newRow("huge extents, stretched")
        << "extents.wmf" << hugeExtents() << stretched
        << QList<QPoint>{{300, 225}, {250, 200}, {100, 100}, {700, 500}, {400, 299},
                         {400, 300}, {250, 152}, {550, 447}, {400, 147}, {400, 453}}
        << QList<QRgb>{red, red, desktop, desktop, red, red, red, red, desktop, desktop};
    QTest::newRow("huge extents, tiled") // one cell: the top-left 800 x 600 of the picture
        << "extents.wmf" << hugeExtents() << int(WallpaperLayout::Tiled)
        << QList<QPoint>{{100, 100}, {799, 599}} << QList<QRgb>{desktop, desktop};
    QTest::newRow("huge extents, centred") // the middle 800 x 600: inside the rectangle
        << "extents.wmf" << hugeExtents() << int(WallpaperLayout::Centred)
        << QList<QPoint>{{0, 0}, {400, 300}, {799, 599}} << QList<QRgb>{red, red, red};
    QTest::newRow("tiny frame, a huge record")
        << "letters.emf" << tinyFrameHugeRecord() << stretched << QList<QPoint>{} << QList<QRgb>{};
    QTest::newRow("many small records, within reach")
        << "some.emf" << manySmallRecords(30000) << stretched
        << QList<QPoint>{{1, 1}, {797, 597}, {3, 3}} << QList<QRgb>{red, red, desktop};
    QTest::newRow("many small records, far beyond")
        << "many.emf" << manySmallRecords(600000) << stretched << QList<QPoint>{} << QList<QRgb>{};
}

void TestMetafileBudgets::shownSizeOnly() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, layout);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, colours);
    const QString path = m_home.path() + "/" + name;
    writeFile(path, bytes);
    const Measured m = measure(path, layout);
    QVERIFY2(m.ms >= 0 && m.grown >= 0, "the child measured nothing");
    qInfo("%s: %lld bytes, %lld ms of processor time, peak memory +%lld KB", qPrintable(name),
          qint64(bytes.size()), m.ms, m.grown / 1024);
    QVERIFY2(m.ms <= MaxProcessorMs, qPrintable(QStringLiteral("%1 ms").arg(m.ms)));
    QVERIFY2(
        m.grown <= 3 * CanvasBytes,
        qPrintable(
            QStringLiteral("%1 KB over %2 KB").arg(m.grown / 1024).arg(3 * CanvasBytes / 1024)));
    if (colours.isEmpty()) {
        QCOMPARE(m.error, QStringLiteral("Metafile \"%1\" is not valid: it asks for more drawing "
                                         "than its size can show")
                              .arg(path));
        return;
    }
    QCOMPARE(m.error, QString());
    QCOMPARE(m.canvas.size(), Canvas);
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY2(near(m.canvas.pixel(points[i]), colours[i]),
                 qPrintable(QStringLiteral("at %1,%2: %3")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(m.canvas.pixel(points[i]), 8, 16)));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--load"))
        return loadOne(args[2], WallpaperLayout(args[3].toInt()), args[4]);
    TestMetafileBudgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_metafile_budgets.moc"
