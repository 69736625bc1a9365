#include "desktop/linux/KdeDesktop.h"

#include "desktop/PlatformError.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace velmora {

namespace {
const QString kImagePlugin = QStringLiteral("org.kde.image");
const QString kColorPlugin = QStringLiteral("org.kde.color");
constexpr int kCallTimeoutMs = 10000;
// Stretch 0, PreserveAspectFit 1, PreserveAspectCrop 2 (Plasma's default), Tile 3,
// TileVertically 4, TileHorizontally 5, Pad 6; no span, so span is shown as fill.
constexpr LayoutName<int> kFillModes[] = {
    {WallpaperLayout::Tiled, 3}, {WallpaperLayout::Centred, 6}, {WallpaperLayout::Stretched, 0},
    {WallpaperLayout::Fill, 2},  {WallpaperLayout::Fit, 1},     {WallpaperLayout::Span, 2},
    {WallpaperLayout::Tiled, 4}, {WallpaperLayout::Tiled, 5},
};

// Plasma stores the picture as a file URL, older setups as a plain path.
QString pathOfImage(const QString& image) {
    const QUrl url(image);
    return url.isLocalFile() ? url.toLocalFile() : image;
}
} // namespace

KdeDesktop::KdeDesktop(QDBusConnection bus) : m_bus(std::move(bus)) {}

int KdeDesktop::fillMode(WallpaperLayout layout) {
    return nativeOf(kFillModes, layout, 2);
}

WallpaperLayout KdeDesktop::layoutOfFillMode(int mode) {
    return layoutOfNative(kFillModes, mode, WallpaperLayout::Fill);
}

QString KdeDesktop::readScript() {
    return QStringLiteral(
        "var out = [];\n"
        "var all = desktops();\n"
        "for (var i = 0; i < all.length; ++i) {\n"
        "    var d = all[i];\n"
        "    var entry = {plugin: String(d.wallpaperPlugin)};\n"
        "    if (d.wallpaperPlugin == \"org.kde.image\") {\n"
        "        d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
        "        entry.image = String(d.readConfig(\"Image\", \"\"));\n"
        "        entry.fillMode = Number(d.readConfig(\"FillMode\", 2));\n"
        "    }\n"
        "    out.push(entry);\n"
        "}\n"
        "print(JSON.stringify(out));\n");
}

QString KdeDesktop::setScript(const QString& plugin, const QString& image, int fillMode) {
    const QJsonObject values{
        {QStringLiteral("plugin"), plugin},
        {QStringLiteral("image"), image.isNull() ? QJsonValue() : QJsonValue(image)},
        {QStringLiteral("fillMode"), fillMode}};
    // JSON is a JavaScript literal once the two line separators JSON allows raw are escaped.
    const QString literal = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))
                                .replace(QChar(0x2028), QLatin1String("\\u2028"))
                                .replace(QChar(0x2029), QLatin1String("\\u2029"));
    return QStringLiteral("var velmora = %1;\n").arg(literal) +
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

QString KdeDesktop::evaluate(const QString& what, const QString& script) {
    const auto fail = [&](const QString& reason) {
        throw PlatformError(QStringLiteral("%1: %2: %3").arg(name(), what, reason));
    };
    if (!m_bus.isConnected())
        fail(QStringLiteral("no D-Bus session bus"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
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
    if (!doc.isArray())
        throw PlatformError(QStringLiteral("%1: %2: plasmashell answered \"%3\"")
                                .arg(name(), what, answer.left(200)));
    return doc.array();
}

std::optional<LiveWallpaper> KdeDesktop::read() {
    bool plainColour = false;
    for (const QJsonValue& entry : desktops(readFailure())) {
        const QJsonObject desktop = entry.toObject();
        const QString plugin = desktop.value(QStringLiteral("plugin")).toString();
        if (plugin == kImagePlugin) {
            const QString image = desktop.value(QStringLiteral("image")).toString();
            const int mode = desktop.value(QStringLiteral("fillMode")).toInt(-1);
            return liveWallpaper(pictureAskedFor(pathOfImage(image)), layoutOfFillMode(mode));
        }
        plainColour = plainColour || plugin == kColorPlugin;
    }
    // A slide show or another plugin: nothing the store could hold.
    if (!plainColour)
        return std::nullopt;
    return liveWallpaper(QString(), WallpaperLayout::Stretched);
}

void KdeDesktop::apply(const LiveWallpaper& wallpaper) {
    QString script;
    const WallpaperLayout layout = layoutOf(wallpaper);
    if (wallpaper.path.isEmpty()) {
        script = setScript(kColorPlugin, QString(), -1);
    } else {
        // Only what differs is written: a value read from Plasma goes back unchanged.
        QString shown;
        int shownMode = -1;
        for (const QJsonValue& entry : desktops(setFailure())) {
            const QJsonObject desktop = entry.toObject();
            if (desktop.value(QStringLiteral("plugin")).toString() != kImagePlugin)
                continue;
            shown = pathOfImage(desktop.value(QStringLiteral("image")).toString());
            shownMode = desktop.value(QStringLiteral("fillMode")).toInt(-1);
            break;
        }
        const QString wanted = QFileInfo(wallpaper.path).absoluteFilePath();
        const QString image =
            mustTell(wanted, shown)
                ? QUrl::fromLocalFile(pictureToShow(wanted, {shown})).toString(QUrl::FullyEncoded)
                : QString();
        const int mode =
            shownMode >= 0 && layoutOfFillMode(shownMode) == layout ? -1 : fillMode(layout);
        script = setScript(kImagePlugin, image, mode);
    }
    const QString answer = evaluate(setFailure(), script).trimmed();
    if (answer == QLatin1String("0"))
        throw PlatformError(
            QStringLiteral("%1: %2: plasmashell has no desktop").arg(name(), setFailure()));
}

} // namespace velmora
