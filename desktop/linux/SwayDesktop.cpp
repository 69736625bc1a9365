/*
 * Sets and reads the wallpaper either by sending commands to sway or by running a swaybg process
 * of its own, as viaSway decides. A JSON state file in the runtime folder records the last
 * picture, its layout and, for a process of its own, the pid and start time. Reading answers from
 * that record first and falls back to the background lines in sway's configuration. Applying loads
 * the old record before it changes anything, shows the new picture and saves the new record last,
 * so a throw on the way leaves the old record in place.
 */
#include "desktop/linux/SwayDesktop.h"

#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/SystemColors.h"
#include "desktop/linux/BeforeRecord.h"
#include "desktop/linux/MonitorPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace velmora {

namespace {
const QString kTool = QStringLiteral("swaybg");
const QString kSwaymsg = QStringLiteral("swaymsg");
// A swaybg that cannot show the picture ends at once; one that lives this long is taken as up.
constexpr int kSettleMs = 300;
constexpr int kPollMs = 20;
// swaybg -m. It has no span: under sway each output is given its own part of the picture
// ("span" in our state file), elsewhere span is shown as fill.
constexpr LayoutName<QStringView> kModes[] = {
    {DesktopLayout::Tiled, u"tile"},        {DesktopLayout::Centred, u"center"},
    {DesktopLayout::Stretched, u"stretch"}, {DesktopLayout::Fill, u"fill"},
    {DesktopLayout::Fit, u"fit"},           {DesktopLayout::Span, u"span"},
};
const QString kSpan = QStringLiteral("span");

QString runtimeFolder() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir + QStringLiteral("/velmora");
}

// The start time in /proc/<pid>/stat tells a reused pid from ours; empty when the process is
// gone or a zombie.
QString startTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the one that ends it.
    const qsizetype afterName = text.lastIndexOf(')');
    if (afterName < 0)
        return {};
    // Fields from the third on: state, ppid, … with the start time as the 22nd overall.
    const QList<QByteArray> fields = text.mid(afterName + 2).split(' ');
    // Skipping ") " makes fields[0] the third field, the state, so the 22nd field is at index 19
    // and at least 20 entries are needed.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return {};
    return QString::fromLatin1(fields[19]);
}

// What the state file holds. pid stays 0 and started empty when no swaybg of our own was started;
// an empty path means the plain colour. mode may be "span", which swaybg itself is never given.
struct SwaybgState {
    qint64 pid = 0;
    QString started;
    QString path;
    QString mode;
};

// A missing or unreadable file, broken JSON and an empty object all count as nothing set by us.
std::optional<SwaybgState> loadState() {
    QFile file(SwayDesktop::stateFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.isEmpty())
        return std::nullopt;
    return SwaybgState{
        o.value(QStringLiteral("pid")).toInteger(), o.value(QStringLiteral("started")).toString(),
        o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("mode")).toString()};
}

bool saveState(const SwaybgState& state) {
    QDir().mkpath(runtimeFolder());
    const QJsonObject o{{QStringLiteral("pid"), state.pid},
                        {QStringLiteral("started"), state.started},
                        {QStringLiteral("path"), state.path},
                        {QStringLiteral("mode"), state.mode}};
    // QSaveFile replaces the target at commit, so a failed write leaves the previous state file
    // whole.
    QSaveFile file(SwayDesktop::stateFile());
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}
} // namespace

SwayDesktop::SwayDesktop(QString name) : m_name(std::move(name)) {}

QString SwayDesktop::stateFile() {
    return runtimeFolder() + QStringLiteral("/swaybg.json");
}

QString SwayDesktop::mode(DesktopLayout layout) {
    return nativeOf(kModes, layout, u"stretch").toString();
}

DesktopLayout SwayDesktop::layoutOfMode(const QString& mode) {
    return layoutOfNative(kModes, QStringView(mode), DesktopLayout::Stretched);
}

// The record wins over sway's configuration, and it is not checked whether the recorded process
// still runs.
std::optional<LiveWallpaper> SwayDesktop::read() {
    if (const auto state = loadState())
        return liveWallpaper(state->path, layoutOfMode(state->mode));
    if (!viaSway())
        return std::nullopt;
    // Nothing set by us in this session: what sway's configuration shows.
    return configuredWallpaper(configText(readFailure()));
}

// Both are needed: SWAYSOCK shows that a sway session is there, and swaymsg is the program the
// requests go through.
bool SwayDesktop::viaSway() {
    return !qEnvironmentVariableIsEmpty("SWAYSOCK") &&
           !QStandardPaths::findExecutable(kSwaymsg).isEmpty();
}

// Takes the first line that sets a background. "output * bg ~/a.png fill" has five words and gives
// a.png in the home folder with Fill; "output * bg #102030 solid_color" gives an empty path,
// meaning no picture. With only four words, an empty mode is passed on to layoutOfMode.
std::optional<LiveWallpaper> SwayDesktop::configuredWallpaper(const QString& config) {
    for (const QString& line : config.split(u'\n')) {
        const QStringList words = commandWords(line.trimmed());
        if (words.size() < 4 || words[0] != QLatin1String("output") ||
            (words[2] != QLatin1String("bg") && words[2] != QLatin1String("background")))
            continue;
        if (words[3].contains(u'$'))
            return std::nullopt; // a variable we cannot expand
        if (words.size() > 4 && words[4] == QLatin1String("solid_color"))
            return liveWallpaper(QString(), DesktopLayout::Stretched);
        QString path = words[3];
        // Dropping just the '~' keeps the slash, which joins the rest to the home path.
        if (path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        return liveWallpaper(path, layoutOfMode(words.size() > 4 ? words[4] : QString()));
    }
    return std::nullopt;
}

QStringList SwayDesktop::commandWords(const QString& line) {
    QStringList words;
    QString word;
    QChar quote;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == u'\\' && i + 1 < line.size())
                word += line[++i];
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString SwayDesktop::quoted(const QString& word) {
    QString out = word;
    // Backslashes go first; the other way round, those added before the quotes would be doubled.
    // commandWords turns the result back into the same word.
    out.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + out + u'"';
}

// A reply that is not the expected JSON gives an empty text, which the callers treat as a
// configuration without backgrounds.
QString SwayDesktop::configText(const QString& what) {
    const QJsonObject reply =
        QJsonDocument::fromJson(runDesktopTool(m_name, what, kSwaymsg,
                                               {QStringLiteral("-t"), QStringLiteral("get_config"),
                                                QStringLiteral("-r")})
                                    .toUtf8())
            .object();
    return reply.value(QStringLiteral("config")).toString();
}

// Keeps the lines whole rather than their parsed values, because apply later sends them back to
// sway as commands. One background line with a '$' anywhere in it empties the whole list, so that
// no output is restored while another is left out.
QJsonArray SwayDesktop::configuredBackgrounds() {
    QJsonArray lines;
    for (const QString& raw : configText(setFailure()).split(u'\n')) {
        const QString line = raw.trimmed();
        const QStringList words = commandWords(line);
        if (words.size() < 4 || words[0] != QLatin1String("output") ||
            (words[2] != QLatin1String("bg") && words[2] != QLatin1String("background")))
            continue;
        if (line.contains(u'$'))
            return {}; // a variable we cannot expand: not replayed
        lines.append(line);
    }
    return lines;
}

QStringList SwayDesktop::spanCommands(const QString& path) {
    const QJsonArray outputs =
        QJsonDocument::fromJson(runDesktopTool(m_name, setFailure(), kSwaymsg,
                                               {QStringLiteral("-t"), QStringLiteral("get_outputs"),
                                                QStringLiteral("-r")})
                                    .toUtf8())
            .array();
    QList<MonitorRect> monitors;
    for (const auto& output : outputs) {
        const QJsonObject o = output.toObject();
        const QJsonObject r = o.value(QStringLiteral("rect")).toObject();
        // An output that does not say whether it is active counts as active; an inactive one would
        // distort the bounding box the picture is cut by.
        if (o.value(QStringLiteral("active")).toBool(true))
            monitors.append(
                {o.value(QStringLiteral("name")).toString(),
                 QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                       r.value(QStringLiteral("width")).toInt(),
                       r.value(QStringLiteral("height")).toInt())});
    }
    // Nothing to span over: the empty list makes apply send its ordinary command, with span shown
    // as fill.
    if (monitors.size() < 2)
        return {};
    QStringList commands;
    // A part already has its output's share of the picture, so stretch only evens out scaling and
    // rounding.
    for (const MonitorPicture& part : writeMonitorPictures(m_name, path, monitors))
        commands << QStringLiteral("output %1 bg %2 stretch")
                        .arg(quoted(part.monitor), quoted(part.file));
    return commands;
}

// Shows the picture, or the plain colour when the path is empty. Under sway it sends commands and
// returns early; elsewhere it starts a new swaybg, waits to see that it stays up, and then ends
// the previous one. Failures it finds here are thrown as PlatformError.
void SwayDesktop::apply(const LiveWallpaper& wallpaper) {
    const QString what = QStringLiteral("could not set the wallpaper");
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3: %4").arg(m_name, what, kTool, reason));
    };
    // Has to be read before saveState replaces it: it tells whether we have set anything yet, and
    // which swaybg is ours to end.
    const auto old = loadState();
    SwaybgState next;
    next.mode = mode(layoutOf(wallpaper)); // kept as asked: read() gives back the same layout
    const QString swaybgMode = next.mode == kSpan ? mode(DesktopLayout::Fill) : next.mode;
    if (viaSway()) {
        // sway's own swaybg draws above any other, so sway is asked to show the picture.
        if (!wallpaper.path.isEmpty())
            next.path = QFileInfo(wallpaper.path).absoluteFilePath();
        QStringList commands;
        // Each output's own picture and layout from sway's configuration come back whole.
        const QString record = beforeRecordFile(QStringLiteral("sway-before.json"));
        // Lines that come back from the record take precedence: with any of them present, no new
        // record is kept, no parts are cut and no general command is built.
        for (const auto& line : takeBefore(record, wallpaper).toArray())
            commands << line.toString();
        // Only while no state exists is the configuration still what shows; later, our own picture
        // would be recorded as the earlier one.
        if (commands.isEmpty() && !old)
            keepBefore(
                record, wallpaper, [&] { return read(); },
                [&] { return QJsonValue(configuredBackgrounds()); });
        // Tells whether the commands below point at freshly cut parts, which must then outlive
        // this call.
        bool parts = false;
        if (commands.isEmpty() && next.mode == kSpan && isMottoWallpaperFile(next.path)) {
            commands = spanCommands(next.path);
            parts = !commands.isEmpty();
        }
        if (commands.isEmpty())
            commands
                << (next.path.isEmpty()
                        ? QStringLiteral("output * bg %1 solid_color")
                              .arg(desktopBackgroundColor().name())
                        : QStringLiteral("output * bg %1 %2").arg(quoted(next.path), swaybgMode));
        // One call carries all commands, joined as "output A bg … stretch; output B bg … stretch".
        runDesktopTool(m_name, what, kSwaymsg, {commands.join(QStringLiteral("; "))});
        // Runs after sway has been given its new commands, so the parts are not deleted while they
        // are still the pictures it was told to show.
        if (!parts)
            removeMonitorPictures({});
        // pid and started are still unset here, so a later call finds no process of ours to end.
        if (!saveState(next))
            throw PlatformError(
                QStringLiteral("%1: %2: cannot write %3").arg(m_name, what, stateFile()));
        return;
    }
    // Without a picture nothing is started; the old swaybg is still ended below and the empty path
    // is saved.
    if (!wallpaper.path.isEmpty()) {
        next.path = QFileInfo(wallpaper.path).absoluteFilePath();
        const QString program = QStandardPaths::findExecutable(kTool);
        if (program.isEmpty())
            fail(QStringLiteral("the program was not found"));
        if (!QDir().mkpath(runtimeFolder()))
            fail(QStringLiteral("cannot create ") + runtimeFolder());
        const QString log = runtimeFolder() + QStringLiteral("/swaybg.log");
        QProcess process;
        process.setProgram(program);
        process.setArguments({QStringLiteral("-o"), QStringLiteral("*"), QStringLiteral("-i"),
                              next.path, QStringLiteral("-m"), swaybgMode});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        // The detached process has no pipe back to us, so its error text goes to a file that is
        // read if it ends early. The file is emptied at each start.
        process.setStandardErrorFile(log);
        if (!process.startDetached(&next.pid))
            fail(QStringLiteral("could not be started"));
        // An empty start time means the process is already gone, and the loop is skipped.
        // Otherwise it is looked at 300 / 20 = 15 times, and the first look that finds it gone or
        // a zombie clears the value and ends the loop.
        next.started = startTimeOf(next.pid);
        for (int waited = 0; waited < kSettleMs && !next.started.isEmpty(); waited += kPollMs) {
            QThread::msleep(kPollMs);
            if (startTimeOf(next.pid).isEmpty())
                next.started.clear();
        }
        if (next.started.isEmpty()) {
            QFile errors(log);
            QString reason = errors.open(QIODevice::ReadOnly)
                                 ? QString::fromUtf8(errors.readAll()).trimmed()
                                 : QString();
            // The throw comes before the old swaybg is ended, so the previous wallpaper stays up
            // and its record still holds.
            fail(QStringLiteral("ended at once") + (reason.isEmpty() ? QString() : ": " + reason));
        }
    }
    // Only the swaybg we started, and only while its pid still names that process.
    if (old && !old->started.isEmpty() && startTimeOf(old->pid) == old->started)
        ::kill(static_cast<pid_t>(old->pid), SIGTERM);
    // Saved once the new process has settled, with the pid and start time that the next call needs
    // to recognise it.
    if (!saveState(next))
        throw PlatformError(
            QStringLiteral("%1: %2: cannot write %3").arg(m_name, what, stateFile()));
}

} // namespace velmora
