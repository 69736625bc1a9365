#include "desktop/linux/GnomeDesktop.h"

#include <QFileInfo>
#include <QUrl>

namespace velmora {

namespace {
const QString kTool = QStringLiteral("gsettings");
const QString kOptions = QStringLiteral("picture-options");
const QString kDark = QStringLiteral("picture-uri-dark");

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

QString GnomeDesktop::pictureOption(WallpaperLayout layout) {
    switch (layout) {
    case WallpaperLayout::Tiled:
        return QStringLiteral("wallpaper");
    case WallpaperLayout::Centred:
        return QStringLiteral("centered");
    case WallpaperLayout::Stretched:
        break;
    }
    return QStringLiteral("stretched");
}

WallpaperLayout GnomeDesktop::layoutOfOption(const QString& option) {
    if (option == QLatin1String("wallpaper"))
        return WallpaperLayout::Tiled;
    if (option == QLatin1String("centered"))
        return WallpaperLayout::Centred;
    return WallpaperLayout::Stretched;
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
    const QString s = printed.trimmed();
    if (s.size() < 2 || (s.front() != u'\'' && s.front() != u'"') || s.back() != s.front())
        return s;
    QString out;
    const qsizetype end = s.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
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
    if (!m_hasDark) {
        const QString keys =
            runDesktopTool(name(), what, kTool, {QStringLiteral("list-keys"), schema()});
        m_hasDark = keys.split(u'\n').contains(kDark);
    }
    return *m_hasDark;
}

QString GnomeDesktop::pictureValue(const QString& path) const {
    if (path.isEmpty() || m_flavour == Flavour::Mate)
        return path;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString GnomeDesktop::pathOfValue(const QString& value) const {
    if (m_flavour == Flavour::Mate)
        return value;
    const QUrl url(value);
    return url.isLocalFile() ? url.toLocalFile() : value;
}

std::optional<LiveWallpaper> GnomeDesktop::read() {
    const QString option = get(readFailure(), schema(), kOptions);
    QString key = pictureKey();
    if (hasDarkPicture(readFailure()) &&
        get(readFailure(), QStringLiteral("org.gnome.desktop.interface"),
            QStringLiteral("color-scheme")) == QLatin1String("prefer-dark"))
        key = kDark;
    // "none" shows the background colour alone, whatever file is still named.
    const QString path = option == QLatin1String("none")
                             ? QString()
                             : pictureAskedFor(pathOfValue(get(readFailure(), schema(), key)));
    return liveWallpaper(path, layoutOfOption(option));
}

void GnomeDesktop::apply(const LiveWallpaper& wallpaper) {
    QStringList keys{pictureKey()};
    if (hasDarkPicture(setFailure()))
        keys << kDark;
    QStringList shown;
    for (const QString& key : keys)
        shown << pathOfValue(get(setFailure(), schema(), key));
    const QString path =
        wallpaper.path.isEmpty() ? QString() : QFileInfo(wallpaper.path).absoluteFilePath();
    const QString value = pictureValue(pictureToShow(path, shown));
    set(kOptions, pictureOption(layoutOf(wallpaper)));
    for (const QString& key : keys)
        set(key, value);
}

} // namespace velmora
