/*
 * Shows and reads the wallpaper of a plain X11 session, where the picture is a pixmap set as the
 * root window's background. apply paints the whole screen into an image, uploads it to a new
 * pixmap, then points the root's background and properties at it; the pixmap stays after the
 * connection closes. A text record beside it stores the wallpaper settings with the pixmap's id,
 * so read can tell our picture from another program's, whose pixels it saves to a file instead.
 * Each call opens its own connection, and failures in apply surface as PlatformError.
 */
#include "desktop/linux/X11RootDesktop.h"

#include "base/PlatformError.h"
#include "desktop/DesktopWallpaper.h"
#include "desktop/SystemColors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>
#include <cstdlib>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace velmora {

namespace {

// Both hooks are shared by every X11RootDesktop. An empty loader means defaultLoad; an empty
// renderer means apply paints through render.
X11RootDesktop::PictureLoader g_loader;
DesktopPictureRenderer g_renderer;

[[noreturn]] void fail(const QString& what) {
    throw PlatformError(QStringLiteral("X11: ") + what);
}

// Ignores the size hint and returns the picture at full size. The format is taken from the
// content, so a PNG named .jpg still loads.
QImage defaultLoad(const QString& path, QSize) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        fail(
            QStringLiteral("cannot load the wallpaper \"%1\": %2").arg(path, reader.errorString()));
    return image;
}

// The picture the wallpaper names, for render; null when it names none.
QImage loadPicture(const LiveWallpaper& wallpaper, QSize rootSize) {
    if (wallpaper.path.isEmpty())
        return QImage();
    // Only a stretched picture may be loaded smaller, since it is scaled to the screen anyway.
    // Tiled and centred pictures are drawn pixel for pixel, so they get an invalid size, meaning
    // no shrinking.
    const bool stretched = wallpaper.tileWallpaper != QLatin1String("1") &&
                           wallpaper.wallpaperStyle != QLatin1String("0");
    const QSize shrinkTo = stretched ? rootSize : QSize();
    QImage picture =
        g_loader ? g_loader(wallpaper.path, shrinkTo) : defaultLoad(wallpaper.path, shrinkTo);
    // defaultLoad throws by itself; this catches a custom loader that returns a null image.
    if (picture.isNull())
        fail(QStringLiteral("cannot load the wallpaper \"%1\"").arg(wallpaper.path));
    return picture;
}

class Connection {
public:
    explicit Connection(const QByteArray& display) {
        // xcb_connect returns an object even when it fails, so success is asked through ok(), and
        // the destructor must disconnect in both cases. An empty name makes xcb use DISPLAY; the
        // screen number comes from the name, 1 for ":0.1".
        m_conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &m_screenNumber);
    }
    ~Connection() { xcb_disconnect(m_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return xcb_connection_has_error(m_conn) == 0; }
    xcb_connection_t* get() const { return m_conn; }
    // Call only after ok(). Null when the display name asks for a screen the server does not have.
    xcb_screen_t* screen() const {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
            if (i == m_screenNumber)
                return it.data;
        return nullptr;
    }

private:
    xcb_connection_t* m_conn = nullptr;
    int m_screenNumber = 0;
};

QString displayText(const QByteArray& display) {
    return QString::fromLocal8Bit(display.isEmpty() ? qgetenv("DISPLAY") : display);
}

// xcb hands out replies from malloc, and free accepts the null of a failed request. Not to be
// copied, as both copies would free the same reply.
template <typename Reply> struct Freed {
    Reply* p;
    ~Freed() { std::free(p); }
};

// Creates the atom if the server does not know it yet; XCB_ATOM_NONE when the request fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(c, cookie, nullptr)};
    return reply.p ? reply.p->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t rootPixmap, esetroot, own, utf8;
    explicit Atoms(xcb_connection_t* c)
        : rootPixmap(atom(c, "_XROOTPMAP_ID")), esetroot(atom(c, "ESETROOT_PMAP_ID")),
          own(atom(c, X11RootDesktop::kOwnProperty)), utf8(atom(c, "UTF8_STRING")) {}
};

// Reads one 32-bit id. A property that is absent, of another type or of another length gives
// XCB_NONE, so callers need not tell these cases apart.
xcb_pixmap_t pixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    const auto cookie = xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1);
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
    if (!reply.p || reply.p->type != XCB_ATOM_PIXMAP || reply.p->format != 32 ||
        xcb_get_property_value_length(reply.p) != 4)
        return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.p));
}

// The length is counted in 4-byte units, so up to 256 KiB is read. A missing property gives an
// empty array, which parseRecord turns down because it has fewer than four lines.
QByteArray textProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property,
                        xcb_atom_t type) {
    const auto cookie = xcb_get_property(c, 0, root, property, type, 0, 1 << 16);
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
    if (!reply.p || reply.p->type != type || reply.p->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.p)),
                      xcb_get_property_value_length(reply.p));
}

// Our record on the root window: pixmap id, tile, style and path, one per line.
QByteArray ownRecord(xcb_pixmap_t pixmap, const LiveWallpaper& w) {
    // The path goes last because it alone may contain a line break; parseRecord relies on this
    // order and on the hexadecimal id.
    return QByteArray::number(pixmap, 16) + '\n' + w.tileWallpaper.toUtf8() + '\n' +
           w.wallpaperStyle.toUtf8() + '\n' + w.path.toUtf8();
}

std::optional<std::pair<xcb_pixmap_t, LiveWallpaper>> parseRecord(const QByteArray& text) {
    const QList<QByteArray> parts = text.split('\n');
    if (parts.size() < 4)
        return std::nullopt;
    bool ok = false;
    const auto pixmap = xcb_pixmap_t(parts[0].toULong(&ok, 16));
    if (!ok)
        return std::nullopt;
    LiveWallpaper w;
    w.tileWallpaper = QString::fromUtf8(parts[1]);
    w.wallpaperStyle = QString::fromUtf8(parts[2]);
    // Everything after the third line break is the path, its own line breaks included. For
    // "1a\n0\n10\n/p" the offset is 2 + 1 + 2 + 3 = 8, where "/p" starts. Taking parts[3] would
    // cut such a path short.
    w.path = QString::fromUtf8(text.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
    return std::pair{pixmap, w};
}

// The root window must take 32-bit pixels with 8-bit red, green, blue masks: what every
// X server of this century gives at depth 24 or 32.
void checkPixelFormat(xcb_connection_t* c, const xcb_screen_t* screen) {
    // Two things must hold: pixels of the root's depth take 32 bits each, and the root's visual
    // orders the colours as QImage's Format_RGB32 does. Then image rows and pixmap rows have the
    // same layout and can be copied without conversion, apart from byte order.
    const xcb_setup_t* setup = xcb_get_setup(c);
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth && it.data->bits_per_pixel == 32)
            bpp32 = true;
    bool masks = false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                masks = v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                        v.data->blue_mask == 0xff;
    if (!bpp32 || !masks || (screen->root_depth != 24 && screen->root_depth != 32))
        fail(QStringLiteral("the root window's pixel format (depth %1) is not supported")
                 .arg(screen->root_depth));
}

// The first error among the checked requests, or an empty text.
QString firstError(xcb_connection_t* c, const std::vector<xcb_void_cookie_t>& cookies,
                   const char* what) {
    QString message;
    // Each check waits for the server's verdict on that request, so once this returns all of them
    // have been carried out or refused. The loop goes on after the first error, so the later
    // errors are collected and freed too.
    for (const auto& cookie : cookies)
        if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
            if (message.isEmpty())
                message = QStringLiteral("%1 failed (X error %2)")
                              .arg(QLatin1String(what))
                              .arg(e->error_code);
            std::free(e);
        }
    return message;
}

// Lets read answer "no wallpaper" where apply would throw for the same screen.
bool supportedPixels(xcb_connection_t* c, const xcb_screen_t* screen) {
    try {
        checkPixelFormat(c, screen);
        return true;
    } catch (const PlatformError&) {
        return false;
    }
}

// The pixmap's pixels in a lossless file under the copied-pictures folder, named after its
// contents so that one picture gives one file; empty when it cannot be read or saved.
QString copyPixmap(xcb_connection_t* c, const xcb_screen_t* screen, xcb_pixmap_t pixmap) {
    if (!supportedPixels(c, screen))
        return {};
    // The id comes from a property and may name a pixmap that no longer exists; the server then
    // answers with an error and the reply is null.
    Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr)};
    if (!geometry.p || geometry.p->depth != screen->root_depth || geometry.p->width == 0 ||
        geometry.p->height == 0)
        return {};
    const int w = geometry.p->width, h = geometry.p->height;
    Freed<xcb_get_image_reply_t> reply{xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(w), uint16_t(h), ~0u),
        nullptr)};
    // Four bytes per pixel are expected; a shorter reply would let the loop below read past its
    // end.
    if (!reply.p || xcb_get_image_data_length(reply.p) < w * h * 4)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    const auto* data = reinterpret_cast<const quint32*>(xcb_get_image_data(reply.p));
    const bool msb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 px = data[qsizetype(y) * w + x];
            // The top byte of a server pixel carries no colour and may hold anything. Forcing it
            // to ff keeps equal pictures equal byte for byte, so the digest below gives them the
            // same name. The swap is needed when the server sends the highest byte first.
            line[x] = 0xff000000u | ((msb ? qFromBigEndian(px) : px) & 0xffffffu);
        }
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha256);
    const QString folder = copiedPicturesFolder();
    QString path = folder + QStringLiteral("/root-") +
                   QString::fromLatin1(digest.toHex().left(24)) + QStringLiteral(".bmp");
    // The name stands for the pixels, so an existing file already holds this picture. It is
    // complete as well, because QSaveFile puts a file under its final name only on commit.
    if (QFileInfo::exists(path))
        return path;
    QSaveFile file(path);
    // The order matters: the folder must exist before the temporary file is opened in it, and a
    // failure at any step leaves no file under the final name.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        !image.convertToFormat(QImage::Format_RGB888).save(&file, "BMP") || !file.commit())
        return {};
    return path;
}

} // namespace

X11RootDesktop::X11RootDesktop(QByteArray displayName) : m_display(std::move(displayName)) {}

bool X11RootDesktop::canConnect(const QByteArray& displayName) {
    // With neither a name nor DISPLAY there is nothing to connect to, so no attempt is made.
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    Connection c(displayName);
    return c.ok() && c.screen();
}

X11RootDesktop::PictureLoader X11RootDesktop::setPictureLoader(PictureLoader loader) {
    // Hands back the loader used until now, so a caller can put it back later.
    return std::exchange(g_loader, std::move(loader));
}

void X11RootDesktop::setPictureRenderer(DesktopPictureRenderer renderer) {
    g_renderer = std::move(renderer);
}

QImage X11RootDesktop::render(const QImage& picture, QSize rootSize, const LiveWallpaper& layout,
                              const QColor& background) {
    QImage out(rootSize, QImage::Format_RGB32);
    out.fill(background);
    // A null picture leaves the plain background, which apply uses for "no picture" and for one
    // that fails to load. It also keeps zero sizes out of the tiling loops, whose steps would
    // never advance.
    if (picture.isNull())
        return out;
    QPainter p(&out);
    // Tiling wins over the style, so "1" with any style tiles. Style "0" then centres at the
    // original size, and every other style stretches to the whole screen without keeping the
    // proportions. loadPicture sorts the cases the same way when it chooses the size hint, so the
    // two must change together.
    if (layout.tileWallpaper == QLatin1String("1")) {
        for (int y = 0; y < rootSize.height(); y += picture.height())
            for (int x = 0; x < rootSize.width(); x += picture.width())
                p.drawImage(x, y, picture);
    } else if (layout.wallpaperStyle == QLatin1String("0")) {
        // integer division truncates toward zero: a larger picture is cropped evenly
        p.drawImage((rootSize.width() - picture.width()) / 2,
                    (rootSize.height() - picture.height()) / 2, picture);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), rootSize), picture);
    }
    return out;
}

std::optional<LiveWallpaper> X11RootDesktop::read() {
    Connection c(m_display);
    const xcb_screen_t* screen = c.ok() ? c.screen() : nullptr;
    if (!screen)
        return std::nullopt;
    const Atoms atoms(c.get());
    const xcb_pixmap_t shown = pixmapProperty(c.get(), screen->root, atoms.rootPixmap);
    if (shown == XCB_NONE)
        return std::nullopt; // nobody has set a picture: nothing to tell
    // The record alone proves nothing, since another setter replaces the pixmap property but
    // leaves our record standing. With a record starting "1a00003" and a property now naming
    // 0x2200001, the ids differ, so the record is passed over and the shown pixmap is copied.
    const auto record = parseRecord(textProperty(c.get(), screen->root, atoms.own, atoms.utf8));
    if (record && record->first == shown)
        return record->second;
    // Another setter's picture is the one the user chose: keep its pixels as a file of ours.
    // The server repeats a background pixmap from the root's corner, which is tiling.
    const QString copy = copyPixmap(c.get(), screen, shown);
    if (copy.isEmpty())
        return std::nullopt;
    return LiveWallpaper{copy, QStringLiteral("1"), QStringLiteral("0")};
}

void X11RootDesktop::apply(const LiveWallpaper& wallpaper) {
    // A connection of its own: with RetainPermanent its pixmap outlives it, and the next
    // setter frees it by killing this client.
    Connection c(m_display);
    xcb_screen_t* screen = c.ok() ? c.screen() : nullptr;
    if (!screen)
        fail(QStringLiteral("cannot connect to display \"%1\"").arg(displayText(m_display)));
    xcb_connection_t* conn = c.get();
    // Checked before any drawing, so an unsupported screen fails with nothing changed.
    checkPixelFormat(conn, screen);
    const QSize size(screen->width_in_pixels, screen->height_in_pixels);

    // A picture that cannot be shown leaves the plain colour, as a desktop does with a
    // missing file; the refresh reports the load error itself. The name is still recorded,
    // so what the store says stays what the desktop says.
    QImage image;
    try {
        image =
            g_renderer && !wallpaper.path.isEmpty()
                ? g_renderer(wallpaper, size, desktopBackgroundColor())
                      .convertToFormat(QImage::Format_RGB32)
                : render(loadPicture(wallpaper, size), size, wallpaper, desktopBackgroundColor());
    } catch (const PlatformError&) {
        // Reached when loading or rendering throws PlatformError; the null picture gives just the
        // background colour.
        image = render(QImage(), size, wallpaper, desktopBackgroundColor());
    }
    // The pixels are uploaded as raw bytes, so they must be in the server's order, which can
    // differ from this machine's when the display is remote.
    if (xcb_get_setup(conn)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) {
        for (int y = 0; y < image.height(); ++y) {
            auto* px = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                px[x] = qToBigEndian(px[x]);
        }
    }

    // Build the new pixmap completely before the root is touched: a failure here leaves
    // the desktop as it was (the pixmap goes with the connection).
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    std::vector<xcb_void_cookie_t> build;
    build.push_back(xcb_create_pixmap_checked(conn, screen->root_depth, pixmap, screen->root,
                                              uint16_t(size.width()), uint16_t(size.height())));
    build.push_back(xcb_create_gc_checked(conn, gc, pixmap, 0, nullptr));
    const qsizetype stride = image.bytesPerLine();
    const qsizetype maxRequest = qsizetype(xcb_get_maximum_request_length(conn)) * 4;
    // The server limits the size of one request, so the image goes up in bands; the 64 bytes leave
    // room for the request's header. With a limit of 262140 bytes and a screen 1920 pixels wide, a
    // row takes 7680 bytes, so 262076 / 7680 gives 34 rows and a height of 1080 takes 32 requests.
    // The lower bound of 1 keeps the loop advancing.
    const int rowsPerRequest =
        int(qBound<qsizetype>(1, (maxRequest - 64) / stride, qsizetype(size.height())));
    for (int y = 0; y < size.height(); y += rowsPerRequest) {
        const int rows = qMin(rowsPerRequest, size.height() - y);
        build.push_back(xcb_put_image_checked(
            conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(size.width()), uint16_t(rows), 0,
            int16_t(y), 0, screen->root_depth, uint32_t(stride * rows), image.constScanLine(y)));
    }
    // Everything this connection still holds at the end is retained with the pixmap, so the
    // drawing context is given back here.
    build.push_back(xcb_free_gc_checked(conn, gc));
    if (const QString err = firstError(conn, build, "drawing the wallpaper"); !err.isEmpty())
        fail(err);

    const Atoms atoms(conn);
    const xcb_window_t root = screen->root;
    // The convention of the root setters: when both properties name the same pixmap, its
    // owner is a retained setter connection and may be killed to free it.
    const xcb_pixmap_t oldRoot = pixmapProperty(conn, root, atoms.rootPixmap);
    const xcb_pixmap_t oldEsetroot = pixmapProperty(conn, root, atoms.esetroot);
    if (oldRoot != XCB_NONE && oldRoot == oldEsetroot) {
        // This also frees the pixmap of our own previous apply, since that call set both
        // properties and left its connection retained. Without it each change of wallpaper would
        // leave one more screen-sized pixmap in the server.
        const auto cookie = xcb_kill_client_checked(conn, oldRoot);
        std::free(xcb_request_check(conn, cookie)); // already gone is fine
    }

    const QByteArray record = ownRecord(pixmap, wallpaper);
    std::vector<xcb_void_cookie_t> install;
    install.push_back(xcb_change_property_checked(
        conn, XCB_PROP_MODE_REPLACE, root, atoms.rootPixmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap));
    // Same id as in the property above: that match tells the next setter it may kill this client
    // to free the pixmap.
    install.push_back(xcb_change_property_checked(conn, XCB_PROP_MODE_REPLACE, root, atoms.esetroot,
                                                  XCB_ATOM_PIXMAP, 32, 1, &pixmap));
    // Carries the new pixmap's id, so it is valid only as long as the root property names that
    // pixmap. The wallpaper is recorded as asked for, even when its picture could not be loaded.
    install.push_back(xcb_change_property_checked(conn, XCB_PROP_MODE_REPLACE, root, atoms.own,
                                                  atoms.utf8, 8, uint32_t(record.size()),
                                                  record.constData()));
    install.push_back(
        xcb_change_window_attributes_checked(conn, root, XCB_CW_BACK_PIXMAP, &pixmap));
    // A new background does not repaint what is on screen; clearing does, and a width and height
    // of 0 reach to the window's far edges.
    install.push_back(xcb_clear_area_checked(conn, 0, root, 0, 0, 0, 0));
    // By default the server destroys a client's resources when it disconnects, which happens as c
    // goes out of scope. The properties would then name a pixmap that is gone, and read could no
    // longer copy it for another program.
    install.push_back(xcb_set_close_down_mode_checked(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT));
    if (const QString err = firstError(conn, install, "setting the root background");
        !err.isEmpty())
        fail(err);
}

} // namespace velmora
