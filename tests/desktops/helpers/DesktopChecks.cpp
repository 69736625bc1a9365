/*
 * Compares screenshots pixel by pixel, reads values from the desktop store and runs helper
 * programs for the desktop tests. settledShot polls a shot function supplied by the caller and
 * uses differing with zero tolerance to tell when the picture has stopped changing.
 */
#include "DesktopChecks.h"

#include "desktop/DesktopWallpaper.h"
#include "desktop/Registry.h"

#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

using namespace velmora;

int differing(const QImage& a, const QImage& b, int tolerance, QRect region) {
    // A size mismatch outranks any count of a's pixels: 4 by 3 against 4 by 4 gives 13. Two null
    // images have equal sizes and give 0.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Clipping keeps pixel() in range; a region wholly outside the image gives 0.
    const QRect area = region.isEmpty() ? x.rect() : region & x.rect();
    int count = 0;
    for (int row = area.top(); row <= area.bottom(); ++row)
        for (int col = area.left(); col <= area.right(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

QString missingProgram(const QStringList& programs) {
    for (const QString& program : programs)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return program;
    return {};
}

QString storeValue(const QString& name) {
    Registry reg;
    if (!reg.OpenKey(QString::fromLatin1(kDesktopKey), false) || !reg.ValueExists(name))
        return QStringLiteral("<absent>");
    return reg.ReadString(name);
}

void startChild(QProcess& p, const QString& logFolder, const QString& program,
                const QStringList& args) {
    // Runs in the child between fork and exec, so the kernel kills the program when its parent
    // goes.
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.setStandardOutputFile(logFolder + "/" + program + ".log");
    p.setStandardErrorFile(logFolder + "/" + program + ".log");
    p.start(program, args);
}

void stopChild(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
}

QImage rootWindowShot() {
    QProcess xwd;
    xwd.start("sh", {"-c", "xwd -root -silent | convert xwd:- png:-"});
    if (!xwd.waitForFinished(30000))
        return {};
    return QImage::fromData(xwd.readAllStandardOutput(), "PNG");
}

QImage settledShot(const std::function<QImage()>& shot, int tries, int pauseMs, QRect region) {
    QImage last = shot();
    for (int i = 0; i < tries; ++i) {
        QThread::msleep(pauseMs);
        const QImage now = shot();
        // Two failed shots would compare equal, so a null one never counts as settled.
        if (!now.isNull() && differing(now, last, 0, region) == 0)
            return now;
        last = now;
    }
    return last;
}
