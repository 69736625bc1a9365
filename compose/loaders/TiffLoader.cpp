/*
 * Decodes a TIFF already in memory into a QImage through libtiff's client I/O. loadTiff hands
 * libtiff one Source, which the read, seek, size and map callbacks use to reach the bytes and the
 * error handler uses to keep its message. The size is checked before the image is allocated, and
 * the pixels are then decoded straight into it. Failures end in an exception that names the file.
 */
#include "compose/loaders/LoaderSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

namespace velmora::loaders {

namespace {

// libtiff reads from the mapped file through these.
struct Source {
    const PictureBytes* file;
    // May lie past the end after a seek; readProc then returns 0 bytes.
    toff_t pos = 0;
    QString firstError;
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    auto* s = static_cast<Source*>(h);
    const auto total = static_cast<toff_t>(s->file->size);
    // The end test comes first because total - pos is unsigned and would wrap. With 100 bytes, a
    // read of 20 at 90 gives 10.
    const toff_t n =
        s->pos >= total ? 0 : std::min<toff_t>(static_cast<toff_t>(size), total - s->pos);
    if (n > 0) {
        std::memcpy(buf, s->file->data + s->pos, n);
    }
    s->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Source*>(h);
    const auto total = static_cast<toff_t>(s->file->size);
    switch (whence) {
    case SEEK_SET:
        s->pos = off;
        break;
    case SEEK_CUR:
        // A backward step arrives as a wrapped unsigned value, and the addition wraps back: at 10,
        // a step of -4 gives 6.
        s->pos += off;
        break;
    case SEEK_END:
        s->pos = total + off;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    return s->pos;
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t h) {
    return static_cast<toff_t>(static_cast<Source*>(h)->file->size);
}

// Returning 1 lets libtiff take data straight from memory; with null data it returns 0 and libtiff
// falls back to readProc.
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<Source*>(h);
    *base = const_cast<uchar*>(s->file->data);
    *size = static_cast<toff_t>(s->file->size);
    return *base != nullptr;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the first error libtiff reports; returning 1 keeps it off stderr.
int onError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* s = static_cast<Source*>(user);
    if (s->firstError.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        s->firstError = QString::fromLocal8Bit(text);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Prefers libtiff's own message; fallback serves when the handler received none.
[[noreturn]] void fail(const Source& s, const char* fallback) {
    const QString reason = s.firstError.isEmpty() ? QString::fromLatin1(fallback) : s.firstError;
    throwError(QStringLiteral("TIFF error in \"%1\": %2").arg(s.file->path, reason));
}

} // namespace

QImage loadTiff(const PictureBytes& file) {
    // Declared before tif, so it outlives the handle: TIFFClose still calls back with its address.
    Source src{&file, 0, QString()};
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                      &TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), &onError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), &onWarning, &src);
    // No single buffer beyond what the largest allowed picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), MaxPictureSide * MaxPictureSide * 4);

    const QByteArray name = file.path.toLocal8Bit();
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
        TIFFClientOpenExt(name.constData(), "r", &src, &readProc, &writeProc, &seekProc, &closeProc,
                          &sizeProc, &mapProc, &unmapProc, opts.get()),
        &TIFFClose);
    if (!tif) {
        fail(src, "not a TIFF file");
    }
    // Zero stands for a missing tag, so the size check never sees an uninitialised value.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    checkPictureSize(file.path, width, height);

    // libtiff writes its refusal into this buffer, not through onError, so fail() would miss it;
    // 1024 bytes is the size it requires.
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), reason)) {
        throwError(QStringLiteral("TIFF error in \"%1\": %2")
                       .arg(file.path, QString::fromLocal8Bit(reason)));
    }
    // Four-byte pixels leave no padding between rows, matching the continuous raster libtiff
    // fills.
    QImage image = allocateImage(file.path, static_cast<int>(width), static_cast<int>(height),
                                 QImage::Format_RGBA8888_Premultiplied);
    // ABGR words in memory order R, G, B, A; libtiff premultiplies unassociated alpha.
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height,
                                   reinterpret_cast<uint32_t*>(image.bits()), ORIENTATION_TOPLEFT,
                                   1)) {
        // The last argument above makes libtiff stop at the first error, so a partly decoded
        // picture is not returned.
        fail(src, "cannot read the picture data");
    }
    uint16_t extraSamples = 0;
    uint16_t* extraKinds = nullptr;
    // Only the count matters here: an extra sample of whatever kind keeps the alpha format.
    if (!TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds) ||
        extraSamples == 0) {
        image.convertTo(QImage::Format_RGB32); // no alpha in the file
    }
    return image;
}

} // namespace velmora::loaders
