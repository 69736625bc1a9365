#include "compose/loaders/LoaderSupport.h"
#include "compose/loaders/linux/MetafileBudget.h"

#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::loaders {

namespace {

// Windows draws metafiles at the screen's 96 dots per inch.
constexpr double Dpi = 96.0;

const char* describe(wmf_error_t error) {
    switch (error) {
    case wmf_E_InsMem:
        return "not enough memory";
    case wmf_E_EOF:
        return "unexpected end of file";
    case wmf_E_BadFormat:
    case wmf_E_BadFile:
        return "not a Windows metafile";
    default:
        return "cannot render the metafile";
    }
}

// Calls f(at, function, words) for each record after the headers, while records are whole.
template <typename F> void forEachRecord(const QByteArray& bytes, bool placeable, F f) {
    constexpr qsizetype PlaceableSize = 22, HeaderSize = 18;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype at = (placeable ? PlaceableSize : 0) + HeaderSize;
    while (at + 6 <= bytes.size()) {
        const quint32 words = qFromLittleEndian<quint32>(p + at);
        const quint16 function = qFromLittleEndian<quint16>(p + at + 4);
        // libwmf ends at the end record (function 0 of three words) only, and plays past a
        // record of function 0 of any other size.
        if (words < 3 || qint64(words) * 2 > bytes.size() - at || (function == 0 && words == 3)) {
            break;
        }
        if (!f(at, function, words)) {
            break;
        }
        at += qsizetype(words) * 2;
    }
}

bool isPlaceable(const QByteArray& bytes) {
    return bytes.size() >= 22 && qFromLittleEndian<quint32>(bytes.constData()) == 0x9AC6CDD7u;
}

// The point (y, then x) the first record of that function sets, before anything is drawn.
std::optional<QPointF> firstPoint(const QByteArray& bytes, quint16 wanted) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    std::optional<QPointF> point;
    forEachRecord(bytes, isPlaceable(bytes), [&](qsizetype at, quint16 function, quint32 words) {
        if (function == wanted && words >= 5) {
            point = QPointF(qFromLittleEndian<qint16>(p + at + 8),
                            qFromLittleEndian<qint16>(p + at + 6));
            return false;
        }
        return true;
    });
    return point;
}

// The window origin the records set first; libwmf measures its device coordinates from it.
QPointF firstWindowOrigin(const QByteArray& bytes) {
    return firstPoint(bytes, 0x020B).value_or(QPointF(0, 0)); // SETWINDOWORG
}

// The size of the records' own units the frame spans: the window extent the records set first,
// else the placeable header's box; zero where neither says.
QPointF windowExtent(const QByteArray& bytes) {
    if (const auto extent = firstPoint(bytes, 0x020C)) { // SETWINDOWEXT
        return *extent;
    }
    if (!isPlaceable(bytes)) {
        return QPointF(0, 0);
    }
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    return QPointF(qFromLittleEndian<qint16>(p + 10) - qFromLittleEndian<qint16>(p + 6),
                   qFromLittleEndian<qint16>(p + 12) - qFromLittleEndian<qint16>(p + 8));
}

// libwmf draws a wide pen by stamping a pen-sized square at every point of a line, which takes
// time and memory by the square of the width. A pen wider than the picture's frame shows no
// more than one as wide as the frame, so wider pens are narrowed to that in the bytes.
void clampPens(QByteArray& bytes) {
    const bool placeable = isPlaceable(bytes);
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    qint64 frame = 0;
    if (placeable) {
        const qint64 w = qFromLittleEndian<qint16>(p + 10) - qFromLittleEndian<qint16>(p + 6);
        const qint64 h = qFromLittleEndian<qint16>(p + 12) - qFromLittleEndian<qint16>(p + 8);
        frame = std::max(std::abs(w), std::abs(h));
    }
    forEachRecord(bytes, placeable, [&](qsizetype at, quint16 function, quint32 words) {
        if (function == 0x020C && words >= 5 && frame == 0) { // SETWINDOWEXT: y, then x
            frame = std::max(std::abs(qint64(qFromLittleEndian<qint16>(p + at + 6))),
                             std::abs(qint64(qFromLittleEndian<qint16>(p + at + 8))));
        }
        if (function == 0x02FA && words >= 6 && frame > 0) { // CREATEPENINDIRECT: style, width
            const qint64 width = qFromLittleEndian<quint16>(p + at + 8);
            if (width > frame) {
                qToLittleEndian<quint16>(static_cast<quint16>(std::min<qint64>(frame, 32767)),
                                         p + at + 8);
            }
        }
        return true;
    });
}

// How the records' units land on the page: pixels per unit, and per point (libwmf draws no
// pen thinner than a point).
struct PageScale {
    double unitX = 1, unitY = 1;
    double pointX = 1, pointY = 1;
};

// The stroking one play of the records costs: libwmf stamps the pen at every point of an
// outline, all along it however far it reaches past the page, so a shape's outline in page
// pixels times the pen's area in pixels, the widest pen made so far.
double strokeWork(const QByteArray& bytes, const PageScale& page) {
    const bool placeable = isPlaceable(bytes);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    auto param = [&](qsizetype at, quint32 i) {
        return double(qFromLittleEndian<qint16>(p + at + 6 + qsizetype(2) * i));
    };
    double pen = 0, work = 0;
    forEachRecord(bytes, placeable, [&](qsizetype at, quint16 function, quint32 words) {
        const quint32 params = words - 3;
        double outline = 0;
        switch (function) {
        case 0x02FA: // CREATEPENINDIRECT: style, width
            if (params >= 2) {
                pen = std::max(pen, std::abs(param(at, 1)));
            }
            break;
        case 0x041B: // RECTANGLE, ELLIPSE, ROUNDRECT, ARC, PIE, CHORD: the box is last
        case 0x0418:
        case 0x061C:
        case 0x0817:
        case 0x081A:
        case 0x0830:
            if (params >= 4) {
                outline =
                    2 * (std::abs(param(at, params - 3) - param(at, params - 1)) * page.unitX +
                         std::abs(param(at, params - 4) - param(at, params - 2)) * page.unitY);
            }
            break;
        case 0x0325: // POLYLINE, POLYGON: count, then x, y
        case 0x0324:
            if (params >= 1) {
                const quint32 count = std::min<quint32>(quint16(param(at, 0)), (params - 1) / 2);
                for (quint32 i = 1; i < count; ++i) {
                    outline += std::abs(param(at, 2 * i + 1) - param(at, 2 * i - 1)) * page.unitX +
                               std::abs(param(at, 2 * i + 2) - param(at, 2 * i)) * page.unitY;
                }
            }
            break;
        default:
            break;
        }
        const double stamp = std::max({pen * page.unitX, page.pointX, 1.0}) *
                             std::max({pen * page.unitY, page.pointY, 1.0});
        work += outline * stamp;
        return true;
    });
    return work;
}

// The PNG libwmf rendered, of a size already checked against the limit: Qt's reader would
// refuse anything over its own default of 128 MB, so the limit is raised for this one read.
QImage decodeRendered(QByteArray& png) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const int defaultLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(static_cast<int>((MaxPictureSide * MaxPictureSide * 4) >> 20) +
                                     1);
    QImage image = reader.read();
    QImageReader::setAllocationLimit(defaultLimit);
    return image;
}

// libwmf allocates a buffer of the largest record size the header claims before reading any
// record; the header is set to the largest record the file really holds. Returns the work of
// one pass of libwmf over the records (it reads them byte by byte).
qint64 fitMaxRecord(QByteArray& bytes) {
    const bool placeable = isPlaceable(bytes);
    const qsizetype header = placeable ? 22 : 0;
    if (bytes.size() < header + 18) {
        return 0;
    }
    quint32 largest = 3;
    qint64 records = 0;
    forEachRecord(bytes, placeable, [&](qsizetype, quint16, quint32 words) {
        largest = std::max(largest, words);
        ++records;
        return true;
    });
    auto* maxRecord = reinterpret_cast<uchar*>(bytes.data()) + header + 12;
    if (qFromLittleEndian<quint32>(maxRecord) > largest) {
        qToLittleEndian<quint32>(largest, maxRecord);
    }
    return records * MetafileBudget::RecordCost + bytes.size();
}

// One libwmf instance over the bytes, scanned. Each page is played by an instance of its own:
// libwmf keeps what a play allocates until the instance goes, so one page's memory is given
// back before the next is drawn.
struct Api {
    wmfAPI* api = nullptr;
    Api() = default;
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;
    ~Api() { reset(); }
    void reset() {
        if (api) {
            wmf_mem_close(api);
            wmf_api_destroy(api);
            api = nullptr;
        }
    }
    // Opens and scans bytes; returns the error, wmf_E_None when it went well.
    wmf_error_t open(QByteArray& bytes, wmfD_Rect& bbox) {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        wmf_error_t err = wmf_api_create(
            &api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
            &options);
        if (err != wmf_E_None) {
            api = nullptr; // wmf_api_create cleans up after itself on failure
            return err;
        }
        err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        if (err != wmf_E_None) {
            wmf_api_destroy(api);
            api = nullptr;
            return err;
        }
        return wmf_scan(api, 0, &bbox);
    }
};

// libwmf starts every page white, with no setting for it. Wrapping the device's page start
// lets a second play start on black instead.
struct PageStart {
    void (*begin)(wmfAPI*) = nullptr;
    bool black = false;
};

void beginPage(wmfAPI* api) {
    auto* page = static_cast<PageStart*>(api->user_data);
    page->begin(api);
    if (!page->black || api->err != wmf_E_None) {
        return;
    }
    wmfBrush brush{};
    brush.lbStyle = BS_SOLID;
    wmfDC dc{};
    dc.brush = &brush;
    const wmf_gd_t* gd = WMF_GD_GetData(api);
    wmfROP_Draw_t fill{&dc, gd->bbox.TL, gd->bbox.BR, BLACKNESS, 1.0, 1.0};
    static_cast<wmfFunctionReference*>(api->function_reference)->rop_draw(api, &fill);
}

// Called by libwmf after each record it plays: a record may draw over the whole page.
int chargeRecord(void* budget, float) {
    return static_cast<MetafileBudget*>(budget)->spend(MetafileBudget::DrawCost) ? 0 : 1;
}

// Plays the metafile onto a page of the given colour (black or libwmf's white) and hands back
// the PNG libwmf makes of it; empty when the play failed.
QByteArray play(wmfAPI* api, wmfD_Rect frame, unsigned int width, unsigned int height, bool black) {
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    PageStart page{functions->device_begin, black};
    api->user_data = &page;
    functions->device_begin = beginPage;
    wmf_gd_t* gd = WMF_GD_GetData(api);
    // libwmf frees its gd picture only when it wrote it out itself, so it hands over a PNG
    // through the sink rather than the raw picture (which would leak).
    gd->type = wmf_gd_png;
    gd->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    QByteArray png;
    gd->sink.context = &png;
    gd->sink.function = [](void* context, char* buffer, int length) {
        static_cast<QByteArray*>(context)->append(buffer, length);
        return length;
    };
    gd->bbox = frame;
    gd->width = width;
    gd->height = height;
    const wmf_error_t err = wmf_play(api, 0, &frame);
    functions->device_begin = page.begin;
    api->user_data = nullptr;
    return err == wmf_E_None ? png : QByteArray();
}

// What the page showed through, from the same drawing on white and on black: a pixel drawn
// opaque is the same on both; the page's share of it is the difference. Anti-aliased and
// blended edges keep their partial cover. Written into out's rows from top on.
void matte(const QImage& onWhite, const QImage& onBlack, QImage& out, int top) {
    for (int y = 0; y < onBlack.height(); ++y) {
        const uchar* w = onWhite.constScanLine(y);
        const auto* b = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(top + y));
        for (int x = 0; x < onBlack.width(); ++x, w += 3) {
            const int shown =
                std::max({w[0] - qRed(b[x]), w[1] - qGreen(b[x]), w[2] - qBlue(b[x]), 0});
            const int alpha = 255 - shown;
            // Premultiplied: the colour on black is the drawing times its cover.
            o[x] = qRgba(std::min(qRed(b[x]), alpha), std::min(qGreen(b[x]), alpha),
                         std::min(qBlue(b[x]), alpha), alpha);
        }
    }
}

// libwmf's page costs 4 bytes a pixel and its PNG writer a copy of 3 more, beside our own copy
// of the white page: a picture larger than this is drawn in four bands, each a play of its
// own, so the memory is the result and a quarter of the pages.
constexpr qint64 BandFrom = qint64(1) << 18;
// Pen pixels libwmf stamps in one unit of work (about 5 ns each).
constexpr double StampedPixelsPerUnit = 2;
constexpr int Bands = 4;

// One page of the frame played by an instance of its own and decoded: nothing of libwmf's is
// left once it is back. Null when the play failed; err then says why.
QImage playPage(QByteArray& bytes, wmfD_Rect frame, QSize size, bool black, MetafileBudget& budget,
                wmf_error_t& err) {
    Api api;
    wmfD_Rect bbox{};
    err = api.open(bytes, bbox);
    if (err != wmf_E_None) {
        return QImage();
    }
    wmf_status_function(api.api, &budget, chargeRecord);
    QByteArray png = play(api.api, frame, static_cast<unsigned int>(size.width()),
                          static_cast<unsigned int>(size.height()), black);
    err = api.api->err;
    api.reset();
    QImage page = decodeRendered(png);
    png = QByteArray();
    if (page.size() != size) {
        return QImage();
    }
    page.convertTo(black ? QImage::Format_RGB32 : QImage::Format_RGB888);
    return page;
}

// Every page plays all records again: when those played so far show the rest cannot fit in the
// time, the playback ends here rather than after.
void checkPace(const MetafileBudget& budget, int played, int pages) {
    if (played < pages && budget.seconds() / played * pages > budget.maxSeconds()) {
        budget.fail();
    }
}

} // namespace

Picture loadWmf(const PictureBytes& file, const ViewOf& view) {
    const QString& path = file.path;
    MetafileBudget budget(path);
    auto fail = [&](wmf_error_t error) {
        if (error == wmf_E_UserExit) {
            budget.fail();
        }
        throwError(QStringLiteral("Metafile \"%1\" is not valid: %2")
                       .arg(path, QLatin1String(describe(error))));
    };
    // libwmf takes a writable buffer, so it gets its own copy.
    QByteArray bytes(reinterpret_cast<const char*>(file.data), static_cast<qsizetype>(file.size));
    clampPens(bytes);
    const qint64 pass = fitMaxRecord(bytes);
    budget.charge(pass); // the scan below

    Api a;
    wmfD_Rect bbox{};
    wmf_error_t err = a.open(bytes, bbox);
    if (err != wmf_E_None) {
        fail(err);
    }
    unsigned int width = 0, height = 0;
    err = wmf_display_size(a.api, &width, &height, Dpi, Dpi);
    if (err != wmf_E_None) {
        fail(err);
    }
    checkPictureSize(path, width, height);

    // A placeable file names its own frame; libwmf's scan only measures what is drawn.
    wmfD_Rect frame = bbox;
    if (a.api->File->placeable && a.api->File->pmh->Inch > 0) {
        const wmfPlaceableMetaHeader& pmh = *a.api->File->pmh;
        const QPointF origin = firstWindowOrigin(bytes);
        const double toPoints = 72.0 / pmh.Inch;
        frame.TL.x = static_cast<float>((std::min(pmh.Left, pmh.Right) - origin.x()) * toPoints);
        frame.TL.y = static_cast<float>((std::min(pmh.Top, pmh.Bottom) - origin.y()) * toPoints);
        frame.BR.x = static_cast<float>((std::max(pmh.Left, pmh.Right) - origin.x()) * toPoints);
        frame.BR.y = static_cast<float>((std::max(pmh.Top, pmh.Bottom) - origin.y()) * toPoints);
    }
    // Played straight at the size it is shown, only the part that shows: libwmf maps the
    // frame's part onto a page of the shown size.
    const QSize natural{int(width), int(height)};
    const PictureView v = checkedView(file, natural, view);
    if (v.source.isEmpty()) {
        return {QImage(), natural, QRectF()};
    }
    const QSize shown = v.size.isEmpty() ? v.source.size() : v.size;
    checkPictureSize(path, shown.width(), shown.height());
    if (v.source != QRect(QPoint(0, 0), natural)) {
        const double sx = double(frame.BR.x - frame.TL.x) / width;
        const double sy = double(frame.BR.y - frame.TL.y) / height;
        const wmfD_Rect whole = frame;
        frame.TL.x = static_cast<float>(whole.TL.x + v.source.left() * sx);
        frame.TL.y = static_cast<float>(whole.TL.y + v.source.top() * sy);
        frame.BR.x = static_cast<float>(whole.TL.x + (v.source.right() + 1) * sx);
        frame.BR.y = static_cast<float>(whole.TL.y + (v.source.bottom() + 1) * sy);
    }
    budget.setShown(shown);
    a.reset();
    const int bandRows = qint64(shown.width()) * shown.height() > BandFrom
                             ? (shown.height() + Bands - 1) / Bands
                             : shown.height();
    const int bands = (shown.height() + bandRows - 1) / bandRows;
    // Each band: two scans and two plays of all records; the pages, their PNGs and the matte
    // are a few passes over the shown pixels.
    budget.charge(double(pass) * 4 * bands + double(shown.width()) * shown.height());
    const QPointF extent = windowExtent(bytes);
    const double unitsWide = std::abs(extent.x()) > 0 ? std::abs(extent.x()) : width;
    const double unitsHigh = std::abs(extent.y()) > 0 ? std::abs(extent.y()) : height;
    PageScale scale;
    scale.unitX = natural.width() * double(shown.width()) / v.source.width() / unitsWide;
    scale.unitY = natural.height() * double(shown.height()) / v.source.height() / unitsHigh;
    scale.pointX = shown.width() / std::max(1e-9, double(frame.BR.x - frame.TL.x));
    scale.pointY = shown.height() / std::max(1e-9, double(frame.BR.y - frame.TL.y));
    budget.charge(strokeWork(bytes, scale) * 2 * bands / StampedPixelsPerUnit);
    QImage image =
        allocateImage(path, shown.width(), shown.height(), QImage::Format_ARGB32_Premultiplied);
    const double rowHeight = double(frame.BR.y - frame.TL.y) / shown.height();
    int pages = 0;
    for (int top = 0; top < shown.height(); top += bandRows) {
        const int rows = std::min(bandRows, shown.height() - top);
        wmfD_Rect band = frame;
        if (bands > 1) {
            band.TL.y = static_cast<float>(frame.TL.y + top * rowHeight);
            band.BR.y = static_cast<float>(frame.TL.y + (top + rows) * rowHeight);
        }
        const QSize size(shown.width(), rows);
        const QImage onWhite = playPage(bytes, band, size, false, budget, err);
        if (onWhite.isNull()) {
            fail(err != wmf_E_None ? err : wmf_E_DeviceError);
        }
        checkPace(budget, ++pages, 2 * bands);
        const QImage onBlack = playPage(bytes, band, size, true, budget, err);
        if (onBlack.isNull()) {
            fail(err != wmf_E_None ? err : wmf_E_DeviceError);
        }
        checkPace(budget, ++pages, 2 * bands);
        matte(onWhite, onBlack, image, top);
    }
    return {std::move(image), natural, QRectF(v.source)};
}

} // namespace velmora::loaders
