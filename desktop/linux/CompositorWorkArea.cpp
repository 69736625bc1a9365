/*
 * Finds the part of a sway output that its bars leave free, by asking swaymsg for the outputs and
 * the workspaces and matching both by output name. A missing program, a timeout or an unusable
 * reply gives an empty array, which ends as an empty rectangle and so as nullopt.
 */
#include "desktop/CompositorWorkArea.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

namespace {
constexpr int kTimeoutMs = 3000;

QJsonArray swayReply(const QString& type) {
    const QString swaymsg = QStandardPaths::findExecutable(QStringLiteral("swaymsg"));
    if (swaymsg.isEmpty())
        return {};
    QProcess p;
    p.start(swaymsg, {QStringLiteral("-r"), QStringLiteral("-t"), type});
    // A program that fails to start also lands here. After the kill, the second wait lets the
    // process end before p is destroyed.
    if (!p.waitForFinished(kTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

QRect rectOf(const QJsonObject& o) {
    // Missing members count as 0, which makes an empty rectangle.
    const QJsonObject r = o.value(QStringLiteral("rect")).toObject();
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                 r.value(QStringLiteral("width")).toInt(),
                 r.value(QStringLiteral("height")).toInt());
}
} // namespace

// sway's workspace rectangle leaves out its bars (swaybar and any layer-shell panel).
std::optional<CompositorArea> compositorWorkArea(const QString& output) {
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") || output.isEmpty())
        return std::nullopt;
    CompositorArea area;
    for (const auto& o : swayReply(QStringLiteral("get_outputs")))
        if (o.toObject().value(QStringLiteral("name")).toString() == output)
            area.output = rectOf(o.toObject());
    for (const auto& w : swayReply(QStringLiteral("get_workspaces"))) {
        const QJsonObject ws = w.toObject();
        // Hidden workspaces of the same output are passed over.
        if (ws.value(QStringLiteral("output")).toString() == output &&
            ws.value(QStringLiteral("visible")).toBool())
            area.usable = rectOf(ws);
    }
    // An output of 1920x1080 at 0,0 with a workspace of 1920x1050 at 0,30 passes; a workspace
    // reaching outside its output does not.
    if (area.output.isEmpty() || area.usable.isEmpty() || !area.output.contains(area.usable))
        return std::nullopt;
    return area;
}

} // namespace velmora
