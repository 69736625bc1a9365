// Renders the scalable application icon into the fixed-size PNGs of the hicolor theme:
//   velmora-render-icon <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/<icon name>.png for every size;
//   velmora-render-icon --panel <icon.svg> <file.bmp> <width> <height>
// draws the installer's welcome and finish pages' side picture: the icon on a light gradient.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

// The caller has checked that there are six arguments, so indexes 2 to 5 exist. Returns 2 for
// unusable input, 1 when the file cannot be written and 0 on success.
int renderPanel(const QStringList& args, QTextStream& err) {
    QSvgRenderer renderer(args.at(2));
    bool wide = false;
    bool high = false;
    const int width = args.at(4).toInt(&wide);
    const int height = args.at(5).toInt(&high);
    // Height must be at least the width, which keeps the icon inside the panel: at 100x100 it
    // spans rows 16 to 75.
    if (!renderer.isValid() || !wide || !high || width < 16 || height < width) {
        err << "cannot draw a " << args.at(4) << "x" << args.at(5) << " panel from " << args.at(2)
            << '\n';
        return 2;
    }
    // NSIS reads 24-bit bitmaps
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, QColor(0xee, 0xf4, 0xf9));
    fade.setColorAt(1, QColor(0xc9, 0xdb, 0xe9));
    // A new QImage starts with undefined pixels, so the gradient must cover all of it before the
    // icon is blended on top.
    painter.fillRect(image.rect(), fade);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Integer arithmetic: a 164x314 panel gets a 98 pixel icon at x 33, y 52.
    const int size = width * 3 / 5;
    renderer.render(&painter, QRect((width - size) / 2, height / 6, size, size));
    painter.end();
    if (!image.convertToFormat(QImage::Format_RGB888).save(args.at(3), "BMP")) {
        err << "cannot write " << args.at(3) << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Qt has already taken out the options it handles itself; the program name stays at index 0
    // and counts in the size checks below.
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("--panel"))
        return renderPanel(args, err);
    if (args.size() < 4) {
        err << "usage: velmora-render-icon <icon.svg> <output folder> <size>...\n"
               "       velmora-render-icon --panel <icon.svg> <file.bmp> <width> <height>\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "cannot read the icon " << args.at(1) << '\n';
        return 1;
    }
    // Cuts only the last suffix: "a.b.svg" gives "a.b".
    const QString name = QFileInfo(args.at(1)).completeBaseName();
    // Sizes are handled in order, so a bad one ends the run with the PNGs before it already
    // written.
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            err << "bad icon size " << args.at(i) << '\n';
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Clears the undefined pixels, so whatever the icon leaves uncovered stays transparent in
        // the PNG.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // One arg call fills both %2 marks: "out" and 48 give "out/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // mkpath also succeeds when the folder exists, so a repeated run replaces the earlier
        // PNGs.
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
