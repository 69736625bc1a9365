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
        if (words < 3 || qint64(words) * 2 > bytes.size() - at || function == 0) {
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

// The window origin the records set first, before anything is drawn; libwmf measures its
// device coordinates from it.
QPointF firstWindowOrigin(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    QPointF origin(0, 0);
    forEachRecord(bytes, true, [&](qsizetype at, quint16 function, quint32 words) {
        if (function == 0x020B && words >= 5) { // SETWINDOWORG: y, then x
            origin = QPointF(qFromLittleEndian<qint16>(p + at + 8),
                             qFromLittleEndian<qint16>(p + at + 6));
            return false;
        }
        return true;
    });
    return origin;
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
// record; the header is set to the largest record the file really holds. libwmf reads every
// record three times (its scan and two plays), byte by byte: that is charged first.
void fitMaxRecord(QByteArray& bytes, MetafileBudget& budget) {
    const bool placeable = isPlaceable(bytes);
    const qsizetype header = placeable ? 22 : 0;
    if (bytes.size() < header + 18) {
        return;
    }
    quint32 largest = 3;
    qint64 records = 0;
    forEachRecord(bytes, placeable, [&](qsizetype, quint16, quint32 words) {
        largest = std::max(largest, words);
        ++records;
        return true;
    });
    budget.charge(3 * (records * MetafileBudget::RecordCost + bytes.size()));
    auto* maxRecord = reinterpret_cast<uchar*>(bytes.data()) + header + 12;
    if (qFromLittleEndian<quint32>(maxRecord) > largest) {
        qToLittleEndian<quint32>(largest, maxRecord);
    }
}

struct Api {
    wmfAPI* api = nullptr;
    ~Api() {
        if (api) {
            wmf_api_destroy(api);
        }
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

// Plays the metafile onto a page of the given colour and decodes the PNG libwmf makes of it
// into an image of that format.
QImage play(wmfAPI* api, wmfD_Rect frame, unsigned int width, unsigned int height,
            QImage::Format format) {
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
    if (wmf_play(api, 0, &frame) != wmf_E_None) {
        return QImage();
    }
    QImage image = decodeRendered(png);
    png.clear();
    return image.convertToFormat(format);
}

// What the page showed through, from the same drawing on white and on black: a pixel drawn
// opaque is the same on both; the page's share of it is the difference. Anti-aliased and
// blended edges keep their partial cover.
// onWhite is kept in 24 bits while the second page is played, to hold less at once.
QImage matte(const QImage& onWhite, QImage onBlack) {
    onBlack.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < onBlack.height(); ++y) {
        const uchar* w = onWhite.constScanLine(y);
        auto* b = reinterpret_cast<QRgb*>(onBlack.scanLine(y));
        for (int x = 0; x < onBlack.width(); ++x, w += 3) {
            const int shown =
                std::max({w[0] - qRed(b[x]), w[1] - qGreen(b[x]), w[2] - qBlue(b[x]), 0});
            const int alpha = 255 - shown;
            // Premultiplied: the colour on black is the drawing times its cover.
            b[x] = qRgba(std::min(qRed(b[x]), alpha), std::min(qGreen(b[x]), alpha),
                         std::min(qBlue(b[x]), alpha), alpha);
        }
    }
    return onBlack;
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
    fitMaxRecord(bytes, budget);

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    Api a;
    wmf_error_t err = wmf_api_create(
        &a.api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
        &options);
    if (err != wmf_E_None) {
        a.api = nullptr; // wmf_api_create cleans up after itself on failure
        fail(err);
    }
    err = wmf_mem_open(a.api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (err != wmf_E_None) {
        fail(err);
    }
    wmfD_Rect bbox{};
    err = wmf_scan(a.api, 0, &bbox);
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
    // The two pages, their PNGs and the matte: a few passes over the shown pixels.
    budget.charge(qint64(shown.width()) * shown.height());
    wmf_status_function(a.api, &budget, chargeRecord);

    auto* functions = static_cast<wmfFunctionReference*>(a.api->function_reference);
    PageStart page{functions->device_begin, false};
    a.api->user_data = &page;
    functions->device_begin = beginPage;
    const auto w = static_cast<unsigned int>(shown.width());
    const auto h = static_cast<unsigned int>(shown.height());
    const QImage onWhite = play(a.api, frame, w, h, QImage::Format_RGB888);
    if (onWhite.size() != shown) {
        fail(a.api->err != wmf_E_None ? a.api->err : wmf_E_DeviceError);
    }
    page.black = true;
    const QImage onBlack = play(a.api, frame, w, h, QImage::Format_RGB32);
    if (onBlack.size() != shown) {
        fail(a.api->err != wmf_E_None ? a.api->err : wmf_E_DeviceError);
    }
    QImage image = matte(onWhite, onBlack);
    wmf_mem_close(a.api);
    return {std::move(image), natural, QRectF(v.source)};
}

} // namespace velmora::loaders
