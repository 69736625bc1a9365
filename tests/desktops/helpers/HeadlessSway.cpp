/*
 * Runs a headless sway in a temporary folder and reads it back through the command line tools
 * swaymsg and grim. start() writes the configuration, hands the files to an unprivileged user if
 * needed, launches sway, and finds its two sockets by polling the folder. It then exports their
 * paths, which is how the tools in stop(), shot() and outputs() find this sway. The static methods
 * hold no object, so they address whatever compositor the environment names at that moment.
 */
#include "HeadlessSway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {
// The same number stands as text in the setpriv arguments below; the two have to agree, or sway
// could not use the files handed over.
constexpr uid_t kNobody = 65534;
}

QString HeadlessSway::start(const QString& config, int outputs,
                            const QProcessEnvironment& session) {
    if (!m_runtime.isValid())
        return QStringLiteral("no temporary folder");
    const QString rt = m_runtime.path();
    // Paths sway must own when it runs as another user: the folder, where it creates its sockets,
    // and the configuration if one is written.
    QStringList owned{rt};
    QStringList args;
    if (!config.isEmpty()) { // none: a fresh home has none, so sway reads Debian's
        QFile file(rt + "/config");
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return QStringLiteral("cannot write the configuration");
        file.close();
        owned << file.fileName();
        args << "-c" << file.fileName();
    }

    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", rt);
    env.insert("XDG_RUNTIME_DIR", rt);
    env.insert("WLR_BACKENDS", "headless");
    env.insert("WLR_HEADLESS_OUTPUTS", QString::number(outputs));
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    env.insert("WLR_RENDERER", "pixman"); // no GPU here
    // Inserted last, so the caller's values win over those above, HOME for example. The sockets
    // are looked for in rt, so a session must not move XDG_RUNTIME_DIR.
    env.insert(session);
    m_sway.setProcessEnvironment(env);
    m_sway.setProcessChannelMode(QProcess::MergedChannels);
    m_sway.setStandardOutputFile(rt + "/sway.log");
    m_sway.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QString program = "sway";
    // The files change owner before the launch, as sway needs them from its first moment. setpriv
    // then replaces itself with sway, so m_sway still stands for sway's own process.
    if (::getuid() == 0) {
        for (const QString& path : std::as_const(owned))
            if (::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
                return QStringLiteral("cannot hand %1 to nobody").arg(path);
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "sway"} + args;
        program = "setpriv";
    }
    m_sway.start(program, args);
    if (!m_sway.waitForStarted())
        return QStringLiteral("sway did not start");
    QString socket, display;
    // Up to 100 rounds of 100 ms, about 10 s, until both sockets are there. sway chooses their
    // names, so they are matched by pattern; QDir::System is the filter that lists sockets.
    for (int i = 0; i < 100 && (socket.isEmpty() || display.isEmpty()); ++i) {
        QThread::msleep(100);
        const QDir dir(rt);
        const QStringList ipc = dir.entryList({"sway-ipc.*.sock"}, QDir::System);
        if (!ipc.isEmpty())
            socket = dir.filePath(ipc.front());
        // A lock file such as wayland-1.lock lies beside the socket wayland-1 and must not be
        // taken for the display.
        for (const QString& name : dir.entryList({"wayland-*"}, QDir::System))
            if (!name.endsWith(".lock"))
                display = name;
    }
    if (socket.isEmpty() || display.isEmpty())
        return QStringLiteral("sway did not come up; see %1/sway.log").arg(rt);
    qputenv("XDG_RUNTIME_DIR", rt.toUtf8());
    qputenv("SWAYSOCK", socket.toUtf8());
    // Absolute, since each test's temporary home has a runtime folder of its own.
    qputenv("WAYLAND_DISPLAY", QDir(rt).filePath(display).toUtf8());
    return {};
}

void HeadlessSway::stop() {
    if (m_sway.state() == QProcess::NotRunning)
        return;
    // swaymsg finds sway through the SWAYSOCK that start() exported. Its result does not matter: a
    // sway still running after 5 s is killed.
    QProcess::execute("swaymsg", {"exit"});
    if (!m_sway.waitForFinished(5000)) {
        m_sway.kill();
        m_sway.waitForFinished();
    }
}

QString HeadlessSway::defaultBackgroundLine() {
    QFile config(QStringLiteral("/etc/sway/config"));
    if (!config.open(QIODevice::ReadOnly))
        return {};
    // The first match wins. Indentation is ignored, while a commented-out line starts with "#" and
    // so does not match.
    for (const QByteArray& line : config.readAll().split('\n'))
        if (line.trimmed().startsWith("output * bg "))
            return QString::fromUtf8(line.trimmed());
    return {};
}

QImage HeadlessSway::shot(const QString& output) {
    QProcess grim;
    QStringList args;
    if (!output.isEmpty())
        args << "-o" << output;
    // The "-" makes grim write the picture to its standard output, so no file is left behind.
    grim.start(QStringLiteral("grim"), args << QStringLiteral("-"));
    if (!grim.waitForFinished(20000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG");
}

QList<std::pair<QString, QRect>> HeadlessSway::outputs() {
    QProcess query;
    query.start("swaymsg", {"-r", "-t", "get_outputs"});
    if (!query.waitForFinished(10000))
        return {};
    QList<std::pair<QString, QRect>> all;
    for (const QJsonValue& output :
         QJsonDocument::fromJson(query.readAllStandardOutput()).array()) {
        const QJsonObject o = output.toObject();
        const QJsonObject r = o.value("rect").toObject();
        // An output that does not say whether it is active counts as active. A rect with x 1280, y
        // 0, width 1280 and height 720 becomes QRect(1280, 0, 1280, 720).
        if (o.value("active").toBool(true))
            all.append({o.value("name").toString(),
                        QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                              r.value("height").toInt())});
    }
    return all;
}
