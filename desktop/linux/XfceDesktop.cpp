/*
 * Shows and reads the wallpaper by running xfconf-query on the xfce4-desktop channel. read and
 * apply both start from properties, whose list tells which values are stored; backdropImages picks
 * the picture properties out of it, and styleOf names the style that belongs to each. apply either
 * puts back values recorded earlier or compares each backdrop with what is wanted and stores the
 * differences. The list is taken once per call, so during apply it describes the state before
 * anything was stored.
 */
#include "desktop/linux/XfceDesktop.h"

#include "base/PlatformError.h"
#include "desktop/linux/BeforeRecord.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace velmora {

namespace {
const QString kTool = QStringLiteral("xfconf-query");
const QString kChannel = QStringLiteral("xfce4-desktop");
const QString kImage = QStringLiteral("/last-image");
const QString kStyle = QStringLiteral("/image-style");

// 1 centered, 2 tiled, 3 stretched, 4 scaled, 5 zoomed (xfdesktop's default), 6 spanning.
constexpr LayoutName<int> kStyles[] = {
    {DesktopLayout::Centred, 1}, {DesktopLayout::Tiled, 2}, {DesktopLayout::Stretched, 3},
    {DesktopLayout::Fit, 4},     {DesktopLayout::Fill, 5},  {DesktopLayout::Span, 6},
};

// The argument must end in kImage, as the names from backdropImages do: those 11 characters are
// cut off, so .../workspace0/last-image becomes .../workspace0/image-style.
QString styleOf(const QString& imageProperty) {
    return imageProperty.chopped(kImage.size()) + kStyle;
}
} // namespace

int XfceDesktop::imageStyle(DesktopLayout layout) {
    return nativeOf(kStyles, layout, 5);
}

// Style 0 has no row in kStyles, so read and apply deal with it before they ask here.
DesktopLayout XfceDesktop::layoutOfStyle(int style) {
    return layoutOfNative(kStyles, style, DesktopLayout::Fill);
}

QStringList XfceDesktop::properties(const QString& what) {
    const QString listed =
        runDesktopTool(name(), what, kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-l")});
    QStringList all;
    for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts))
        all << line.trimmed();
    return all;
}

QStringList XfceDesktop::backdropImages(const QStringList& properties) {
    QStringList images;
    for (const QString& property : properties) {
        // xfdesktop reads one backdrop per workspace; the older per-monitor values that
        // Debian's defaults still carry are not shown.
        if (property.startsWith(QLatin1String("/backdrop/")) &&
            property.contains(QLatin1String("/workspace")) && property.endsWith(kImage))
            images << property;
    }
    // read takes the first entry, so the order must not depend on how the tool happens to list its
    // properties.
    images.sort();
    return images;
}

QString XfceDesktop::query(const QString& what, const QString& property) {
    QString value = runDesktopTool(
        name(), what, kTool, {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property});
    // Drops just the line end after the value; spaces belonging to a file name stay. Callers that
    // want a number trim the rest themselves.
    if (value.endsWith(u'\n'))
        value.chop(1);
    return value;
}

void XfceDesktop::store(const QString& property, const QString& type, const QString& value) {
    // "--set=" keeps a value that starts with "-" from reading as an option.
    runDesktopTool(name(), setFailure(), kTool,
                   {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), property,
                    QStringLiteral("-n"), QStringLiteral("-t"), type,
                    QStringLiteral("--set=") + value});
}

std::optional<LiveWallpaper> XfceDesktop::read() {
    const QStringList all = properties(readFailure());
    const QStringList images = backdropImages(all);
    if (images.isEmpty())
        return std::nullopt;
    const QString& image = images.front();
    int style = -1; // nothing stored: xfdesktop's own default, zoomed
    if (all.contains(styleOf(image))) {
        bool ok = false;
        // Text that is not a number leaves style at -1, the same as no stored style.
        const int value = query(readFailure(), styleOf(image)).trimmed().toInt(&ok);
        if (ok)
            style = value;
    }
    // 0 shows no picture, whatever file is still named.
    if (style == 0)
        return liveWallpaper(QString(), DesktopLayout::Stretched);
    return liveWallpaper(pictureAskedFor(query(readFailure(), image)), layoutOfStyle(style));
}

// A style goes in only when it is stored; its missing key is how putBack knows that there was
// none.
QJsonObject XfceDesktop::backdropValues(const QStringList& all) {
    QJsonObject values;
    for (const QString& image : backdropImages(all)) {
        values.insert(image, query(setFailure(), image));
        if (all.contains(styleOf(image)))
            values.insert(styleOf(image), query(setFailure(), styleOf(image)));
    }
    return values;
}

void XfceDesktop::putBack(const QStringList& all, const QJsonObject& kept) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // Styles were kept as text too, so the xfconf type is worked out from the property's name.
        const QString value = it.value().toString();
        // The list is checked first: a property that has gone is stored again without being
        // queried, and one that already holds the value is left alone.
        if (!all.contains(it.key()) || query(setFailure(), it.key()) != value)
            store(it.key(),
                  it.key().endsWith(kImage) ? QStringLiteral("string") : QStringLiteral("int"),
                  value);
    }
    // These backdrops had no style when the values were kept. Resetting the property with -r lets
    // xfdesktop's default apply again.
    for (const QString& image : backdropImages(all))
        if (all.contains(styleOf(image)) && !kept.contains(styleOf(image)))
            runDesktopTool(name(), setFailure(), kTool,
                           {QStringLiteral("-c"), kChannel, QStringLiteral("-p"), styleOf(image),
                            QStringLiteral("-r")});
}

void XfceDesktop::apply(const LiveWallpaper& wallpaper) {
    const QStringList all = properties(setFailure());
    QStringList images = backdropImages(all);
    // Backdrops that showed different pictures each get their own back.
    const QString record = beforeRecordFile(QStringLiteral("xfce-before.json"));
    const QJsonValue before = takeBefore(record, wallpaper);
    // Kept values replace the normal path entirely; nothing below runs.
    if (before.isObject())
        return putBack(all, before.toObject());
    // Has to come before the first store, while the backdrops still hold their old values.
    if (!images.isEmpty())
        keepBefore(
            record, wallpaper, [&] { return read(); }, [&] { return backdropValues(all); });
    if (images.isEmpty()) {
        // Nothing stored yet: xfdesktop names its backdrops after the screens' outputs.
        const auto screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen*>();
        // An output called HDMI-1 gives /backdrop/screen0/monitorHDMI-1/workspace0/last-image.
        // Such names are not in all, so the loop below stores the picture without querying them
        // first.
        for (const QScreen* screen : screens)
            images << QStringLiteral("/backdrop/screen0/monitor%1/workspace0").arg(screen->name()) +
                          kImage;
        if (images.isEmpty())
            throw PlatformError(QStringLiteral("%1: %2: no backdrop found in %3")
                                    .arg(name(), setFailure(), kChannel));
    }
    // An empty path stands for no picture and must stay empty. A relative one is made absolute
    // because xfdesktop has a working directory of its own.
    const QString wanted =
        wallpaper.path.isEmpty() ? QString() : QFileInfo(wallpaper.path).absoluteFilePath();
    const DesktopLayout layout = layoutOf(wallpaper);
    // Each backdrop keeps every value that already means what is wanted.
    for (const QString& image : std::as_const(images)) {
        int style = -1;
        if (all.contains(styleOf(image))) {
            bool ok = false;
            const int value = query(setFailure(), styleOf(image)).trimmed().toInt(&ok);
            style = ok ? value : -2;
        }
        const QString shown = all.contains(image) ? query(setFailure(), image) : QString();
        // A backdrop with style 0 needs a new style only when there is a picture to show. With no
        // style stored it counts as Fill: asking for Fill writes nothing, asking for Tiled stores
        // 2.
        if (style == 0 ? !wanted.isEmpty() : layoutOfStyle(style) != layout)
            store(styleOf(image), QStringLiteral("int"), QString::number(imageStyle(layout)));
        if (!all.contains(image) || mustTell(wanted, shown))
            store(image, QStringLiteral("string"), pictureToShow(wanted, {shown}));
    }
}

} // namespace velmora
