// Renders the scalable application icon into the fixed-size PNGs of the hicolor theme:
//   velmora-render-icon <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/<icon name>.png for every size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

// Sizes are checked and written one after another, so a bad size or a failed write ends the run
// with the earlier PNGs already in place. Exit code 2 means wrong arguments, 1 an unreadable icon
// or a failed write.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Program name, icon, folder and at least one size make four.
    if (args.size() < 4) {
        err << "usage: velmora-render-icon <icon.svg> <output folder> <size>...\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "cannot read the icon " << args.at(1) << '\n';
        return 1;
    }
    // Drops just the last suffix: "a.b.svg" gives "a.b".
    const QString name = QFileInfo(args.at(1)).completeBaseName();
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            err << "bad icon size " << args.at(i) << '\n';
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the icon need not cover them all.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The drawing fills the whole square, so an icon that is not square is stretched.
        renderer.render(&painter, QRectF(0, 0, size, size));
        // The painter must let go of the image before it is saved.
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
