/*
 * Reads and sets Plasma's wallpaper by sending JavaScript to plasmashell over D-Bus and working on
 * the text the script prints. Reading turns the JSON list of desktops into the one wallpaper the
 * store can hold. Setting first reads that same list, then runs one of three scripts: a replay of
 * the values kept before our own picture replaced them, one part of our picture per screen, or a
 * single picture or plain colour for all desktops. Values enter the scripts as JSON literals, and
 * a failed call or an unusable answer ends in a PlatformError.
 */
#include "desktop/linux/KdeDesktop.h"

#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/linux/BeforeRecord.h"
#include "desktop/linux/MonitorPictures.h"
#include "desktop/linux/PlasmaDefaults.h"
#include "desktop/linux/PlasmaShellWait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace velmora {

namespace {
const QString kImagePlugin = QStringLiteral("org.kde.image");
const QString kColorPlugin = QStringLiteral("org.kde.color");
const QString kShell = QStringLiteral("org.kde.plasmashell");
// The longest one script call may block the calling thread.
constexpr int kCallTimeoutMs = 10000;
// A loaded machine's login may take minutes to bring up the shell.
constexpr int kShellWaitMs = 5 * 60 * 1000;
// Stretch 0, PreserveAspectFit 1, PreserveAspectCrop 2 (Plasma's default), Tile 3,
// TileVertically 4, TileHorizontally 5, Pad 6; no span: our own picture is cut into one part
// per screen, any other is shown as fill.
constexpr LayoutName<int> kFillModes[] = {
    {DesktopLayout::Tiled, 3}, {DesktopLayout::Centred, 6}, {DesktopLayout::Stretched, 0},
    {DesktopLayout::Fill, 2},  {DesktopLayout::Fit, 1},     {DesktopLayout::Span, 2},
    {DesktopLayout::Tiled, 4}, {DesktopLayout::Tiled, 5},
};

// Plasma stores the picture as a file URL, older setups as a plain path; none named is its
// look-and-feel's default picture.
QString pathOfImage(const QString& image) {
    if (image.isEmpty())
        return plasmaDefaultWallpaper();
    const QUrl url(image);
    return url.isLocalFile() ? url.toLocalFile() : image;
}
// JSON is a JavaScript literal once the two line separators JSON allows raw are escaped.
QString scriptLiteral(const QJsonDocument& doc) {
    // toJson escapes quotes and backslashes, so a file name holding them cannot end the literal
    // early. The two separators can occur only inside strings, which makes replacing them across
    // the whole text correct.
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact))
        .replace(QChar(0x2028), QLatin1String("\\u2028"))
        .replace(QChar(0x2029), QLatin1String("\\u2029"));
}

} // namespace

KdeDesktop::KdeDesktop(QDBusConnection bus) : m_bus(std::move(bus)) {}

// The first row of a layout wins, so Tiled is written as 3, never as 4 or 5.
int KdeDesktop::fillMode(DesktopLayout layout) {
    return nativeOf(kFillModes, layout, 2);
}

// Modes 3, 4 and 5 all read as Tiled. Mode 2 reads as Fill, never Span, because the Fill row comes
// first; a number outside the table, such as the -1 used for a missing one, is Fill too.
DesktopLayout KdeDesktop::layoutOfFillMode(int mode) {
    return layoutOfNative(kFillModes, mode, DesktopLayout::Fill);
}

// Image and fill mode are read from the image plugin's group even when a desktop shows another
// plugin, so the kept values include them. A desktop on no screen (screen below 0) gets no
// geometry, which spanScript relies on. The key names here are the ones shownBy, spanScript and
// replayScript look up.
QString KdeDesktop::readScript() {
    return QStringLiteral(
        "var out = [];\n"
        "var all = desktops();\n"
        "for (var i = 0; i < all.length; ++i) {\n"
        "    var d = all[i];\n"
        "    var entry = {plugin: String(d.wallpaperPlugin)};\n"
        "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
        "    entry.image = String(d.readConfig(\"Image\", \"\"));\n"
        "    entry.fillMode = Number(d.readConfig(\"FillMode\", 2));\n"
        "    entry.screen = d.screen;\n"
        "    if (d.screen >= 0) {\n"
        "        var g = screenGeometry(d.screen);\n"
        "        entry.geometry = [g.x, g.y, g.width, g.height];\n"
        "    }\n"
        "    out.push(entry);\n"
        "}\n"
        "print(JSON.stringify(out));\n");
}

// A null image becomes JSON null and a negative fillMode stays negative; both mean "leave that
// value alone". An empty image that is not null would be written. For any plugin but the image
// one, neither value is touched. The script prints the number of desktops, from which apply learns
// whether there was anything to change.
QString KdeDesktop::setScript(const QString& plugin, const QString& image, int fillMode) {
    const QJsonObject values{
        {QStringLiteral("plugin"), plugin},
        {QStringLiteral("image"), image.isNull() ? QJsonValue() : QJsonValue(image)},
        {QStringLiteral("fillMode"), fillMode}};
    return QStringLiteral("var velmora = %1;\n").arg(scriptLiteral(QJsonDocument(values))) +
           QStringLiteral(
               "var all = desktops();\n"
               "for (var i = 0; i < all.length; ++i) {\n"
               "    var d = all[i];\n"
               "    if (d.wallpaperPlugin != velmora.plugin)\n"
               "        d.wallpaperPlugin = velmora.plugin;\n"
               "    if (velmora.plugin == \"org.kde.image\") {\n"
               "        d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
               "        if (velmora.image !== null)\n"
               "            d.writeConfig(\"Image\", velmora.image);\n"
               "        if (velmora.fillMode >= 0)\n"
               "            d.writeConfig(\"FillMode\", velmora.fillMode);\n"
               "    }\n"
               "}\n"
               "print(String(all.length));\n");
}

// Entries are paired with desktops by position: with three entries and two desktops, the first two
// are used, and a desktop beyond the list keeps its values. Image and fill mode are restored even
// where the plugin is not the image one, since readScript recorded them there too.
QString KdeDesktop::replayScript(const QJsonArray& desktops) {
    return QStringLiteral("var velmora = %1;\n").arg(scriptLiteral(QJsonDocument(desktops))) +
           QStringLiteral(
               "var all = desktops();\n"
               "for (var i = 0; i < all.length && i < velmora.length; ++i) {\n"
               "    var d = all[i];\n"
               "    if (d.wallpaperPlugin != velmora[i].plugin)\n"
               "        d.wallpaperPlugin = velmora[i].plugin;\n"
               "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
               "    if (String(d.readConfig(\"Image\", \"\")) != velmora[i].image)\n"
               "        d.writeConfig(\"Image\", velmora[i].image);\n"
               "    if (Number(d.readConfig(\"FillMode\", 2)) != velmora[i].fillMode)\n"
               "        d.writeConfig(\"FillMode\", velmora[i].fillMode);\n"
               "}\n"
               "print(String(all.length));\n");
}

QString KdeDesktop::beforeRecord() {
    return beforeRecordFile(QStringLiteral("plasma-before.json"));
}

// Blocks until plasmashell answers or the time runs out. The helper fail always throws, so each
// check below can count on the earlier ones having passed.
QString KdeDesktop::evaluate(const QString& what, const QString& script) {
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3").arg(name(), what, reason));
    };
    if (!m_bus.isConnected())
        fail(QStringLiteral("no D-Bus session bus"));
    QDBusMessage call = QDBusMessage::createMethodCall(kShell, QStringLiteral("/PlasmaShell"),
                                                       QStringLiteral("org.kde.PlasmaShell"),
                                                       QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        fail(QStringLiteral("plasmashell: ") + reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        fail(QStringLiteral("plasmashell gave no answer"));
    return reply.arguments().constFirst().toString();
}

QJsonArray KdeDesktop::desktops(const QString& what) {
    const QString answer = evaluate(what, readScript()).trimmed();
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    // An empty array passes: it means the shell runs but has no desktop yet. Text that is no JSON
    // array is quoted in the error, cut to 200 characters.
    if (!doc.isArray())
        throw PlatformError(QStringLiteral("%1: %2: plasmashell answered \"%3\"")
                                .arg(name(), what, answer.left(200)));
    return doc.array();
}

// The first desktop with the image plugin decides, wherever it stands in the list. A colour counts
// only when no desktop shows an image: colour then image gives the image, colour then slide show
// gives an empty path, a slide show alone or an empty list gives nullopt.
std::optional<LiveWallpaper> KdeDesktop::shownBy(const QJsonArray& desktops) {
    bool plainColour = false;
    for (const auto& entry : desktops) {
        const QJsonObject desktop = entry.toObject();
        const QString plugin = desktop.value(QStringLiteral("plugin")).toString();
        if (plugin == kImagePlugin) {
            const QString image = desktop.value(QStringLiteral("image")).toString();
            const int mode = desktop.value(QStringLiteral("fillMode")).toInt(-1);
            // A part of our picture, one per screen: the whole picture, spanned.
            const QString source = monitorPictureSource(pathOfImage(image));
            if (!source.isEmpty())
                return liveWallpaper(source, DesktopLayout::Span);
            return liveWallpaper(pictureAskedFor(pathOfImage(image)), layoutOfFillMode(mode));
        }
        plainColour = plainColour || plugin == kColorPlugin;
    }
    // A slide show or another plugin: nothing the store could hold.
    if (!plainColour)
        return std::nullopt;
    return liveWallpaper(QString(), DesktopLayout::Stretched);
}

// True also without a bus, since waiting would not help there; evaluate then reports the missing
// bus. The order of the test matters, as interface() is null on an unconnected bus.
bool KdeDesktop::canTell() {
    return !m_bus.isConnected() || m_bus.interface()->isServiceRegistered(kShell);
}

void KdeDesktop::whenItCanTell(QObject* context, const std::function<void()>& then) {
    PlasmaShellWait::start(m_bus, context, then, kShellWaitMs);
}

// nullopt means Plasma shows something the store cannot hold; a shell that does not answer throws
// instead.
std::optional<LiveWallpaper> KdeDesktop::read() {
    return shownBy(desktops(readFailure()));
}

// A record that is a bare array of desktops does not say which wallpaper it belongs to, so that is
// worked out with shownBy and the record rewritten with it. Where shownBy finds none, no wallpaper
// could ever match the record and it is removed. Any other content is left as it is.
void KdeDesktop::upgradeRecord(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!doc.isArray())
        return;
    if (const std::optional<LiveWallpaper> shown = shownBy(doc.array()))
        writeBefore(record, *shown, doc.array());
    else
        file.remove();
}

QString KdeDesktop::spanScript(const QJsonArray& desktops, const QString& picture) {
    QList<MonitorRect> screens;
    for (const auto& entry : desktops) {
        const QJsonArray g = entry.toObject().value(QStringLiteral("geometry")).toArray();
        if (g.size() == 4)
            screens.append(
                {QString::number(entry.toObject().value(QStringLiteral("screen")).toInt()),
                 QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt())});
    }
    // Empty tells apply to use one picture for all desktops. Every desktop needs a geometry
    // because replayScript pairs by position: with three desktops and only two on screens, parts
    // could land on the wrong one.
    if (screens.size() < 2 || screens.size() != desktops.size())
        return {};
    const QList<MonitorPicture> parts = writeMonitorPictures(name(), picture, screens);
    QJsonArray each;
    for (const MonitorPicture& part : parts)
        each.append(QJsonObject{
            {QStringLiteral("plugin"), kImagePlugin},
            {QStringLiteral("image"), QUrl::fromLocalFile(part.file).toString(QUrl::FullyEncoded)},
            {QStringLiteral("fillMode"), fillMode(DesktopLayout::Stretched)}});
    return replayScript(each);
}

void KdeDesktop::apply(const LiveWallpaper& wallpaper) {
    QString script;
    const DesktopLayout layout = layoutOf(wallpaper);
    // Read before anything changes: if the shell does not answer, this throws while the record is
    // still untouched.
    const QJsonArray now = desktops(setFailure());
    // Our own file replaces every desktop's wallpaper: what each showed is kept, so that
    // putting back the picture they showed puts back each desktop's own values.
    const QString record = beforeRecord();
    // Must come before takeBefore, which matches the record by the wallpaper stored with it.
    upgradeRecord(record);
    const QJsonValue before = takeBefore(record, wallpaper);
    if (before.isArray()) {
        if (evaluate(setFailure(), replayScript(before.toArray())).trimmed() == QLatin1String("0"))
            throw PlatformError(
                QStringLiteral("%1: %2: plasmashell has no desktop").arg(name(), setFailure()));
        // Reached only once the replay has succeeded, since both failures above throw.
        removeMonitorPictures({});
        return;
    }
    keepBefore(
        record, wallpaper, [&] { return shownBy(now); }, [&] { return QJsonValue(now); });
    // Several screens show our own picture as one part each.
    if (layout == DesktopLayout::Span && isMottoWallpaperFile(wallpaper.path))
        script = spanScript(now, QFileInfo(wallpaper.path).absoluteFilePath());
    // Noted now because script is filled in either way below; the part files must stay while the
    // desktops show them.
    const bool parts = !script.isEmpty();
    if (script.isEmpty() && wallpaper.path.isEmpty()) {
        // Only the plugin changes, so each desktop's image and fill mode stay in its
        // configuration.
        script = setScript(kColorPlugin, QString(), -1);
    } else if (script.isEmpty()) {
        // Only what differs is written: a value read from Plasma goes back unchanged.
        QString shownImage;
        // Stays -1 when no desktop shows an image, and the fill mode is then always written.
        int shownMode = -1;
        for (const auto& entry : now) {
            const QJsonObject desktop = entry.toObject();
            if (desktop.value(QStringLiteral("plugin")).toString() != kImagePlugin)
                continue;
            shownImage = desktop.value(QStringLiteral("image")).toString();
            shownMode = desktop.value(QStringLiteral("fillMode")).toInt(-1);
            break;
        }
        const QString shown = pathOfImage(shownImage);
        const QString wanted = QFileInfo(wallpaper.path).absoluteFilePath();
        // Plasma's spelling is kept, so a plain path it held comes back a plain path even
        // without the record: a plain path where it shows one, otherwise a file URL.
        const QString toShow = pictureToShow(wanted, {shown});
        const QString spelled = shownImage.startsWith(u'/')
                                    ? toShow
                                    : QUrl::fromLocalFile(toShow).toString(QUrl::FullyEncoded);
        // The null text makes setScript leave the image alone.
        const QString image = mustTell(wanted, shown) ? spelled : QString();
        // Layouts are compared, not numbers: a desktop at 5 that is asked for Tiled keeps its 5
        // instead of getting 3. Span never matches, so 2 is written for it even over a 2.
        const int mode =
            shownMode >= 0 && layoutOfFillMode(shownMode) == layout ? -1 : fillMode(layout);
        script = setScript(kImagePlugin, image, mode);
    }
    const QString answer = evaluate(setFailure(), script).trimmed();
    // The call itself succeeded, but with no desktop nothing was set, so this must not pass as
    // success.
    if (answer == QLatin1String("0"))
        throw PlatformError(
            QStringLiteral("%1: %2: plasmashell has no desktop").arg(name(), setFailure()));
    if (!parts)
        removeMonitorPictures({});
}

} // namespace velmora
