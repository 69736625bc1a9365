/*
 * Waits up to ten seconds for a child process, then turns its standard output into a string or
 * aborts.
 */
#include "support/Gsettings.h"

#include <QProcess>
#include <QtGlobal>

QString gsettings(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        qFatal("gsettings %s failed: %s", qPrintable(args.join(u' ')),
               p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
