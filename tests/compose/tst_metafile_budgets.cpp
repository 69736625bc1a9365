// Metafiles that declare far more than they show, or ask for far more drawing than their size
// can show, laid out on an 800 x 600 canvas through the real loader: each stays within the
// budgets (about a second of processor time, three canvases of memory) and draws what the
// small picture shows, or ends with the load error.
#include "base/PlatformError.h"
#include "compose/WallpaperRender.h"
#include "helpers/HostileMetafiles.h"
#include "helpers/PeakMemory.h"
#include "helpers/TimedLoad.h"
#include "support/TempHome.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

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

} // namespace

class TestMetafileBudgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shownSizeOnly_data();
    void shownSizeOnly();

private:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_home.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    TempHome m_home;
};

void TestMetafileBudgets::initTestCase() {
    QVERIFY(PeakMemory().valid());
    // Fonts and the libraries' own tables are loaded once per program, not per picture.
    QImage canvas(Canvas, QImage::Format_RGB888);
    renderWallpaper(canvas, write("warm.emf", emfFile(textOut(10, 5, "WW"))),
                    WallpaperLayout::Stretched, Desktop, false);
    renderWallpaper(canvas, write("warm.wmf", hugeExtents()), WallpaperLayout::Centred, Desktop,
                    false);
}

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
    QTest::newRow("huge extents, stretched")
        << "extents.wmf" << hugeExtents() << stretched
        << QList<QPoint>{{300, 225}, {250, 200}, {100, 100}, {700, 500}}
        << QList<QRgb>{red, red, desktop, desktop};
    QTest::newRow("huge extents, tiled") // one cell: the top-left 800 x 600 of the picture
        << "extents.wmf" << hugeExtents() << int(WallpaperLayout::Tiled)
        << QList<QPoint>{{100, 100}, {799, 599}} << QList<QRgb>{desktop, desktop};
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
    const QString path = write(name, bytes);
    QImage canvas(Canvas, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QString error;
    const PeakMemory memory;
    const qint64 ms = processorMs([&] {
        try {
            renderWallpaper(canvas, path, WallpaperLayout(layout), Desktop, false);
        } catch (const PlatformError& e) {
            error = e.message();
        }
    });
    const qint64 grown = memory.grownBy();
    qInfo("%s: %lld bytes, %lld ms of processor time, peak memory +%lld KB", qPrintable(name),
          qint64(bytes.size()), ms, grown / 1024);
    QVERIFY2(ms <= MaxProcessorMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QVERIFY2(grown <= 3 * CanvasBytes, qPrintable(QStringLiteral("%1 KB").arg(grown / 1024)));
    if (colours.isEmpty()) {
        QCOMPARE(error, QStringLiteral("Metafile \"%1\" is not valid: it asks for more drawing "
                                       "than its size can show")
                            .arg(path));
        return;
    }
    QCOMPARE(error, QString());
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY2(near(canvas.pixel(points[i]), colours[i]),
                 qPrintable(QStringLiteral("at %1,%2: %3")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(canvas.pixel(points[i]), 8, 16)));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestMetafileBudgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_metafile_budgets.moc"
