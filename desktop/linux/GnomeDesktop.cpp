/*
 * Reads and sets the wallpaper of the desktops that use GSettings by running the gsettings tool
 * once for each value. The flavour chooses the schema and the picture key, and the colour scheme
 * may switch to the dark key. Values pass through textOfVariant on the way in and variantText on
 * the way out, and pathOfValue and pictureValue translate between URIs and paths. Setting a
 * picture first looks for a kept earlier state to put back, then keeps the present one if needed,
 * and only then writes what differs.
 */
#include "desktop/linux/GnomeDesktop.h"

#include "desktop/linux/BeforeRecord.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

namespace velmora {

namespace {
const QString kTool = QStringLiteral("gsettings");
const QString kOptions = QStringLiteral("picture-options");
const QString kDark = QStringLiteral("picture-uri-dark");
const QString kNone = QStringLiteral("none");

constexpr LayoutName<QStringView> kOptionTable[] = {
    {DesktopLayout::Tiled, u"wallpaper"},     {DesktopLayout::Centred, u"centered"},
    {DesktopLayout::Stretched, u"stretched"}, {DesktopLayout::Fill, u"zoom"},
    {DesktopLayout::Fit, u"scaled"},          {DesktopLayout::Span, u"spanned"},
};

} // namespace

GnomeDesktop::GnomeDesktop(Flavour flavour) : m_flavour(flavour) {}

QString GnomeDesktop::name() const {
    switch (m_flavour) {
    case Flavour::Gnome:
        return QStringLiteral("GNOME");
    case Flavour::Unity:
        return QStringLiteral("Unity");
    case Flavour::Budgie:
        return QStringLiteral("Budgie");
    case Flavour::Pantheon:
        return QStringLiteral("Pantheon");
    case Flavour::Cinnamon:
        return QStringLiteral("Cinnamon");
    case Flavour::Mate:
        return QStringLiteral("MATE");
    }
    return {};
}

QString GnomeDesktop::schema() const {
    switch (m_flavour) {
    case Flavour::Cinnamon:
        return QStringLiteral("org.cinnamon.desktop.background");
    case Flavour::Mate:
        return QStringLiteral("org.mate.background");
    default:
        return QStringLiteral("org.gnome.desktop.background");
    }
}

QString GnomeDesktop::pictureKey() const {
    return m_flavour == Flavour::Mate ? QStringLiteral("picture-filename")
                                      : QStringLiteral("picture-uri");
}

// Each layout has a row in the table, so the fallback serves only a value outside the enum.
QString GnomeDesktop::pictureOption(DesktopLayout layout) {
    return nativeOf(kOptionTable, layout, u"stretched").toString();
}

// An option without a row, "none" among them, reads as stretched; callers that care about "none"
// test for it before.
DesktopLayout GnomeDesktop::layoutOfOption(const QString& option) {
    return layoutOfNative(kOptionTable, QStringView(option), DesktopLayout::Stretched);
}

QString GnomeDesktop::variantText(const QString& text) {
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('\'');
}

QString GnomeDesktop::textOfVariant(const QString& printed) {
    QString s = printed.trimmed();
    // Values that are not quoted strings come back trimmed but otherwise as printed. Both quote
    // marks are accepted because GVariant prints a text that holds a single quote between double
    // quotes.
    if (s.size() < 2 || (s.front() != u'\'' && s.front() != u'"') || s.back() != s.front())
        return s;
    QString out;
    const qsizetype end = s.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        // A backslash directly before the closing quote has nothing to escape and is kept as a
        // character.
        if (s[i] != u'\\' || i + 1 >= end) {
            out += s[i];
            continue;
        }
        const QChar e = s[++i];
        const auto hex = [&](int digits) {
            bool ok = false;
            const uint code = s.mid(i + 1, digits).toUInt(&ok, 16);
            if (!ok)
                return;
            const char32_t c32 = code;
            out += QString::fromUcs4(&c32, 1);
            i += digits;
        };
        switch (e.unicode()) {
        case 'a':
            out += QChar(7);
            break;
        case 'b':
            out += QChar(8);
            break;
        case 'f':
            out += QChar(12);
            break;
        case 'n':
            out += QChar(10);
            break;
        case 'r':
            out += QChar(13);
            break;
        case 't':
            out += QChar(9);
            break;
        case 'v':
            out += QChar(11);
            break;
        case 'u':
            hex(4);
            break;
        case 'U':
            hex(8);
            break;
        default:
            out += e;
        }
    }
    return out;
}

// The schema is a parameter because the colour scheme is kept in another schema than the picture.
QString GnomeDesktop::get(const QString& what, const QString& schema, const QString& key) {
    return textOfVariant(runDesktopTool(name(), what, kTool, {QStringLiteral("get"), schema, key}));
}

void GnomeDesktop::set(const QString& key, const QString& value) {
    runDesktopTool(name(), setFailure(), kTool,
                   {QStringLiteral("set"), schema(), key, variantText(value)});
}

bool GnomeDesktop::hasDarkPicture(const QString& what) {
    if (schema() != QLatin1String("org.gnome.desktop.background"))
        return false;
    // The key list is asked for once per object and then remembered. If the tool fails, the
    // exception leaves the member empty and the next call asks again.
    if (!m_hasDark) {
        const QString keys =
            runDesktopTool(name(), what, kTool, {QStringLiteral("list-keys"), schema()});
        m_hasDark = keys.split(u'\n').contains(kDark);
    }
    return *m_hasDark;
}

// The colour scheme is asked for only after the dark key is known to exist, since gsettings fails
// on a schema or key that is not installed.
QString GnomeDesktop::shownKey(const QString& what) {
    if (hasDarkPicture(what) && get(what, QStringLiteral("org.gnome.desktop.interface"),
                                    QStringLiteral("color-scheme")) == QLatin1String("prefer-dark"))
        return kDark;
    return pictureKey();
}

QString GnomeDesktop::pictureValue(const QString& path) const {
    // Only an absolute path becomes a file URI; a value kept as the desktop had it goes back so.
    if (!path.startsWith(u'/') || m_flavour == Flavour::Mate)
        return path;
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString GnomeDesktop::pathOfValue(const QString& value) const {
    if (m_flavour == Flavour::Mate)
        return value;
    // A file URI becomes its path only when the path gives back the same bytes; any other value
    // is kept as it is, so it can be written back unchanged.
    const QUrl url(value);
    if (!url.isLocalFile())
        return value;
    const QString path = url.toLocalFile();
    return pictureValue(path) == value ? path : value;
}

QString GnomeDesktop::defaultValue(const QString& what, const QString& key) {
    // Starts from the full system environment because an environment given to runDesktopTool
    // replaces the inherited one; with the one variable alone the tool would lose the rest of its
    // settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The memory backend holds no user values: it answers with the defaults.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    return textOfVariant(
        runDesktopTool(name(), what, kTool, {QStringLiteral("get"), schema(), key}, environment));
}

QString GnomeDesktop::shownPicture(const QString& what, const QString& option, const QString& key) {
    // "none" shows the background colour alone, whatever file is still named.
    if (option == kNone)
        return {};
    // Both forms are needed: the path to look for the file, and the raw value to compare with the
    // default. The default costs another run of the tool, so it is asked for last, when a named
    // file is missing.
    const QString value = get(what, schema(), key);
    QString path = pathOfValue(value);
    // A first login's own setting may name a file no installed package brings (Cinnamon's
    // GNOME slideshow, MATE's unexpanded ${prefix}): the desktop shows its colours there. A
    // missing picture the user chose stays named, so its loading error is shown.
    if (!path.isEmpty() && !QFileInfo::exists(path) && value == defaultValue(what, key))
        return {};
    return path;
}

// With "none" the path is empty and the layout reads as stretched. Our own picture comes back in
// its plain spelling, whichever one the desktop holds.
std::optional<LiveWallpaper> GnomeDesktop::read() {
    const QString option = get(readFailure(), schema(), kOptions);
    const QString path =
        pictureAskedFor(shownPicture(readFailure(), option, shownKey(readFailure())));
    return liveWallpaper(path, layoutOfOption(option));
}

std::optional<DesktopBackground> GnomeDesktop::background() {
    const QColor primary(get(readFailure(), schema(), QStringLiteral("primary-color")));
    const QColor secondary(get(readFailure(), schema(), QStringLiteral("secondary-color")));
    const QString shading = get(readFailure(), schema(), QStringLiteral("color-shading-type"));
    // Without a valid primary colour there is nothing to show. An invalid secondary colour or
    // another kind of shading only drops the gradient and leaves the primary colour alone.
    if (!primary.isValid())
        return std::nullopt;
    if (shading == QLatin1String("vertical-gradient") && secondary.isValid())
        return DesktopBackground(primary, secondary, DesktopBackground::Shading::Vertical);
    if (shading == QLatin1String("horizontal-gradient") && secondary.isValid())
        return DesktopBackground(primary, secondary, DesktopBackground::Shading::Horizontal);
    return DesktopBackground(primary);
}

void GnomeDesktop::apply(const LiveWallpaper& wallpaper) {
    // Only what differs is written, and only the key the desktop shows now, so every value
    // read from the desktop goes back byte for byte.
    const QString key = shownKey(setFailure());
    const QString option = get(setFailure(), schema(), kOptions);
    // Our own file also replaces a picture that "none" hides; both come back together.
    const QString record = beforeRecordFile(schema() + QStringLiteral("-before.json"));
    // An empty object means there is nothing to put back, and the ordinary path below is taken.
    const QJsonObject before = takeBefore(record, wallpaper).toObject();
    if (!before.isEmpty()) {
        const QString keptKey = before.value(QStringLiteral("key")).toString();
        const QString keptOption = before.value(kOptions).toString();
        const QString keptPicture = before.value(QStringLiteral("picture")).toString();
        if (option != keptOption)
            set(kOptions, keptOption);
        // The kept key is compared and written, not the one shown now, because the colour scheme
        // may have changed since the record was made.
        if (get(setFailure(), schema(), keptKey) != keptPicture)
            set(keptKey, keptPicture);
        return;
    }
    // Must come before the first write below, as both functions given here read the desktop's
    // present values and would otherwise record the new ones.
    keepBefore(
        record, wallpaper, [&] { return read(); },
        [&] {
            return QJsonObject{{QStringLiteral("key"), key},
                               {kOptions, option},
                               {QStringLiteral("picture"), get(setFailure(), schema(), key)}};
        });
    const QString shown = shownPicture(setFailure(), option, key);
    const bool asIs = wallpaper.path.isEmpty() || wallpaper.path.startsWith(u'/') ||
                      wallpaper.path.contains(QLatin1String(":/"));
    const QString wanted = asIs ? wallpaper.path : QFileInfo(wallpaper.path).absoluteFilePath();
    const DesktopLayout layout = layoutOf(wallpaper);
    // Under "none" the option is written only when there is a picture to show, so asking for no
    // picture leaves it alone. Otherwise an option that already means the wanted layout stays,
    // even if its spelling is one the table does not know.
    if (option == kNone ? !wanted.isEmpty() : layoutOfOption(option) != layout)
        set(kOptions, pictureOption(layout));
    if (mustTell(wanted, shown))
        set(key, pictureValue(pictureToShow(wanted, {shown})));
}

} // namespace velmora
