/*
 * Turns the bytes of an enhanced metafile into an image of the part that is shown. The header is
 * checked first and gives the natural size; then the view fixes the image's size and the transform
 * that the player draws through. After that the records are walked in file order: EmfReader
 * supplies their bytes, the size and library checks run, and EmfPlayer plays them onto the
 * painter. One MetafileBudget is shared by the loop and the player, so reading and drawing count
 * against the same limits. A malformed record ends the load with an error that gives its number,
 * not with a partial picture.
 */
#include "compose/loaders/LoaderSupport.h"
#include "compose/loaders/linux/EmfPlayer.h"
#include "compose/loaders/linux/EmfReader.h"
#include "compose/loaders/linux/MetafileBudget.h"

#include <QPainter>

#include <cmath>
#include <cstring>

#include <uemf.h>
#include <uemf_safe.h>

namespace velmora::loaders {

namespace {

// The header up to szlMillimeters; later fields are optional.
constexpr quint32 MinHeaderSize = 88;

[[noreturn]] void invalid(const QString& path, const QString& reason) {
    throwError(QStringLiteral("Metafile \"%1\" is not valid: %2").arg(path, reason));
}

} // namespace

Picture loadEmf(const PictureBytes& file, const ViewOf& view) {
    MetafileBudget budget(file.path);
    if (file.size < MinHeaderSize) {
        invalid(file.path, QStringLiteral("the header is incomplete"));
    }
    EmfReader reader(file);
    U_EMRHEADER h{};
    const uchar* head = reader.read(0, MinHeaderSize);
    if (!head) {
        invalid(file.path, QStringLiteral("the header is incomplete"));
    }
    // Copies the required fields into a zeroed struct, so the optional ones after them read as
    // zero whatever the file holds there.
    std::memcpy(&h, head, MinHeaderSize);
    if (h.emr.iType != U_EMR_HEADER || h.dSignature != U_ENHMETA_SIGNATURE ||
        h.emr.nSize < MinHeaderSize || h.emr.nSize % 4 != 0 || h.emr.nSize > file.size) {
        invalid(file.path, QStringLiteral("not an enhanced metafile"));
    }

    // The frame (0.01 mm) in pixels of the reference device the picture was made on.
    QPointF dotsPerMm(96 / 25.4, 96 / 25.4);
    if (h.szlDevice.cx > 0 && h.szlDevice.cy > 0 && h.szlMillimeters.cx > 0 &&
        h.szlMillimeters.cy > 0) {
        dotsPerMm = QPointF(double(h.szlDevice.cx) / h.szlMillimeters.cx,
                            double(h.szlDevice.cy) / h.szlMillimeters.cy);
    }
    // rclFrame is in hundredths of a millimetre. A device of 1920 pixels over 508 mm has about
    // 3.78 dots per mm, so a frame 10000 wide is 100 mm, or 378 pixels.
    QRectF device(
        QPointF(h.rclFrame.left * dotsPerMm.x() / 100, h.rclFrame.top * dotsPerMm.y() / 100),
        QPointF(h.rclFrame.right * dotsPerMm.x() / 100, h.rclFrame.bottom * dotsPerMm.y() / 100));
    // An empty or reversed frame falls back to the bounds, whose right and bottom pixels are
    // included: 0 to 99 is 100 wide.
    if (device.width() <= 0 || device.height() <= 0) {
        device = QRectF(QPointF(h.rclBounds.left, h.rclBounds.top),
                        QPointF(double(h.rclBounds.right) + 1, double(h.rclBounds.bottom) + 1));
    }
    const double w = std::round(device.width()), hgt = std::round(device.height());
    // Clamped before the cast, since converting a double beyond the integer's range is undefined.
    const auto width = static_cast<qint64>(std::clamp(w, -1e12, 1e12));
    const auto height = static_cast<qint64>(std::clamp(hgt, -1e12, 1e12));
    checkPictureSize(file.path, width, height);
    if (h.nBytes > file.size) {
        throwTruncated(file.path, width, height);
    }

    // Played straight at the size it is shown, only the part that shows: the records' own
    // mapping is scaled to it, never drawn at the declared size first.
    const QSize natural(static_cast<int>(width), static_cast<int>(height));
    const PictureView v = checkedView(file, natural, view);
    if (v.source.isEmpty()) {
        return {QImage(), natural, QRectF()};
    }
    const QSize shown = v.size.isEmpty() ? v.source.size() : v.size;
    budget.setShown(shown);
    QImage image = allocateImage(file.path, shown.width(), shown.height(),
                                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent); // what the records leave undrawn shows the desktop colour
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // Applied from top to bottom: the frame's corner moves to the origin, the size is stretched to
    // whole pixels, the source's corner moves to the origin and the source is scaled to the shown
    // size. With a source starting at 100, 200 wide and shown 100 wide, natural pixel 150 lands on
    // 25.
    const QTransform deviceToImage =
        QTransform::fromTranslate(-device.left(), -device.top()) *
        QTransform::fromScale(double(width) / device.width(), double(height) / device.height()) *
        QTransform::fromTranslate(-v.source.left(), -v.source.top()) *
        QTransform::fromScale(double(shown.width()) / v.source.width(),
                              double(shown.height()) / v.source.height());
    EmfPlayer player(painter, deviceToImage, dotsPerMm, h.nHandles, file.path, budget);

    const qint64 end = h.nBytes >= MinHeaderSize ? qint64(h.nBytes) : file.size;
    // The header is record 1 and is not played, so the walk starts behind it.
    qint64 at = h.emr.nSize;
    int number = 1;
    while (at < end) {
        ++number;
        if (end - at < 8) {
            invalid(file.path, QStringLiteral("record %1 is cut short").arg(number));
        }
        const uchar* start = reader.read(at, 8);
        if (!start) {
            invalid(file.path, QStringLiteral("record %1 is cut short").arg(number));
        }
        U_EMR emr;
        std::memcpy(&emr, start, sizeof emr);
        // A size of 0 would keep the loop on the same record for good, and one beyond the end
        // would reach past the metafile.
        if (emr.nSize < 8 || emr.nSize % 4 != 0 || emr.nSize > end - at) {
            invalid(file.path, QStringLiteral("record %1 has a bad size").arg(number));
        }
        budget.charge(MetafileBudget::RecordCost);
        if (emr.iType >= U_EMR_MIN && emr.iType <= U_EMR_MAX) {
            if (emr.iType == U_EMR_EOF) {
                break;
            }
            if (emr.nSize > EmfReader::Window) {
                player.checkAhead(reader.read(at, EmfReader::Window), emr.iType,
                                  quint32(EmfReader::Window));
            }
            const uchar* record = reader.read(at, emr.nSize);
            if (!record) {
                invalid(file.path, QStringLiteral("record %1 is cut short").arg(number));
            }
            if (!U_emf_record_safe(reinterpret_cast<const char*>(record))) {
                invalid(file.path, QStringLiteral("record %1 is damaged").arg(number));
            }
            try {
                player.play(record, emr.iType, emr.nSize);
            } catch (const EmfPlayer::Damaged&) {
                invalid(file.path, QStringLiteral("record %1 is damaged").arg(number));
            }
        }
        at += emr.nSize;
    }
    painter.end();
    return {std::move(image), natural, QRectF(v.source)};
}

} // namespace velmora::loaders
