#include "compose/loaders/LoaderSupport.h"
#include "compose/loaders/RowShrinker.h"
#include "desktop/FileAccess.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

namespace velmora::loaders {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// A picture cut short is an error, not grey rows; other warnings keep libjpeg's lenient
// decoding and say nothing.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        onError(cinfo);
    }
}

// Real progressive pictures have about ten scans, and each scan is a pass over the whole
// picture: a file of thousands of tiny scans would keep the program busy for minutes. The
// cap allows 100 scans on pictures up to 2^28 / 100 pixels and fewer on larger ones, never
// below 12 (more than any encoder's standard progression uses).
int maxScans(const jpeg_decompress_struct& cinfo) {
    constexpr double Work = double(1 << 28); // pixels times scans
    const double pixels = double(cinfo.image_width) * cinfo.image_height;
    return static_cast<int>(std::clamp(Work / std::max(pixels, 1.0), 12.0, 100.0));
}

// libjpeg's working memory. A progressive picture keeps all its coefficients, 2 to 6 bytes a
// pixel; past this the picture is refused as too large rather than taking gigabytes.
constexpr long MaxWorkingMemory = 256L * 1024 * 1024;

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > maxScans(*d)) {
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 2);
    }
}

// Rows handed to libjpeg per call, and the band a shrunk picture is decoded in.
constexpr int BandRows = 16;

// Destroys the decompressor on every way out: normal return, thrown error or longjmp.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    Decompressor() { std::memset(&cinfo, 0, sizeof cinfo); }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// The smallest eighth that still shows the view's source at least at the view's size.
void chooseScale(jpeg_decompress_struct& cinfo, const PictureView& view) {
    const QSize source = view.source.size();
    if (view.size.width() >= source.width() && view.size.height() >= source.height()) {
        return;
    }
    for (unsigned int num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (qint64(source.width()) * num / 8 >= view.size.width() &&
            qint64(source.height()) * num / 8 >= view.size.height()) {
            return;
        }
    }
}

// Feeds libjpeg the file a megabyte at a time and gives the pages already read back to the
// kernel, so a large file does not stay resident while it is decoded. The end of the data is
// a truncation, reported like jpeg_mem_src does.
struct ChunkedSource {
    jpeg_source_mgr pub;
    PictureBytes file;
    qint64 pos = 0;
    qint64 released = 0;
};

constexpr qint64 Chunk = qint64(1) << 20;

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<ChunkedSource*>(cinfo->src);
    if (s->file.mapped) {
        s->released = releaseMappedPages(s->file.data, s->released, s->pos);
    }
    if (s->file.size == 0) {
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    if (s->pos >= s->file.size) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
        s->pub.next_input_byte = eoi;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const qint64 n = std::min(Chunk, s->file.size - s->pos);
    s->pub.next_input_byte = s->file.data + s->pos;
    s->pub.bytes_in_buffer = std::size_t(n);
    s->pos += n;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    auto* s = reinterpret_cast<ChunkedSource*>(cinfo->src);
    while (count > long(s->pub.bytes_in_buffer)) {
        count -= long(s->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    s->pub.next_input_byte += count;
    s->pub.bytes_in_buffer -= std::size_t(count);
}

// Adobe writes CMYK inverted (0 means full ink); plain CMYK has 0 as no ink.
void cmykToRgb(const uchar* in, uchar* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uchar>((c * k + 127) / 255);
        out[1] = static_cast<uchar>((m * k + 127) / 255);
        out[2] = static_cast<uchar>((y * k + 127) / 255);
    }
}

} // namespace

Picture loadJpeg(const PictureBytes& file, const ViewOf& view) {
    Decompressor d;
    ErrorManager err;
    jpeg_progress_mgr progress{};
    d.cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    progress.progress_monitor = onProgress;
    // Everything with a destructor lives before setjmp: a longjmp must not skip one.
    QImage image;
    QByteArray cmykRow;
    QByteArray band;
    std::optional<RowShrinker> shrinker;

    if (const int jumped = setjmp(err.jump)) {
        if (jumped == 2) {
            throwError(QStringLiteral("\"%1\": the JPEG picture has more than %2 scans")
                           .arg(file.path)
                           .arg(maxScans(d.cinfo)));
        }
        if (err.pub.msg_code == JERR_NO_BACKING_STORE) {
            throwTooLarge(file.path, d.cinfo.image_width, d.cinfo.image_height);
        }
        throwError(QStringLiteral("JPEG error #%1").arg(err.pub.msg_code));
    }
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.progress = &progress;
    d.cinfo.mem->max_memory_to_use = MaxWorkingMemory;
    ChunkedSource source{};
    source.file = file;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInput;
    source.pub.skip_input_data = skipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    d.cinfo.src = &source.pub;
    jpeg_read_header(&d.cinfo, TRUE);
    // The stored size bounds libjpeg's own buffers too (a progressive scan keeps all of it).
    checkPictureSize(file.path, d.cinfo.image_width, d.cinfo.image_height);
    const QSize natural(static_cast<int>(d.cinfo.image_width),
                        static_cast<int>(d.cinfo.image_height));
    PictureView v = view(natural);
    v.source &= QRect(QPoint(0, 0), natural);
    if (v.source.isEmpty()) {
        return {QImage(), natural, QRectF()};
    }

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    chooseScale(d.cinfo, v);
    jpeg_start_decompress(&d.cinfo);

    // The view's source in output rows and columns; libjpeg widens the columns to whole blocks.
    const double sx = double(d.cinfo.output_width) / natural.width();
    const double sy = double(d.cinfo.output_height) / natural.height();
    auto xOffset = static_cast<JDIMENSION>(std::floor(v.source.left() * sx));
    auto cropWidth = static_cast<JDIMENSION>(std::min<double>(
        std::ceil((v.source.right() + 1) * sx) - xOffset, d.cinfo.output_width - xOffset));
    const auto top = static_cast<JDIMENSION>(std::floor(v.source.top() * sy));
    const auto bottom = static_cast<JDIMENSION>(
        std::min<double>(std::ceil((v.source.bottom() + 1) * sy), d.cinfo.output_height));
    if (cropWidth < d.cinfo.output_width) {
        jpeg_crop_scanline(&d.cinfo, &xOffset, &cropWidth);
    }
    if (top > 0) {
        jpeg_skip_scanlines(&d.cinfo, top);
    }

    const int width = static_cast<int>(d.cinfo.output_width);
    const int rows = static_cast<int>(bottom - top);
    // DCT scaling stops at eighths: what is still larger than the view is shrunk band by band
    // on its way into the result, so the larger picture is never held whole.
    const double perPixelX = double(v.size.width()) / v.source.width() / sx;
    const double perPixelY = double(v.size.height()) / v.source.height() / sy;
    const int outWidth = std::clamp(int(std::lround(width * perPixelX)), 1, width);
    const int outHeight = std::clamp(int(std::lround(rows * perPixelY)), 1, rows);
    const bool shrink = !v.size.isEmpty() && (outWidth < width || outHeight < rows);
    image = allocateImage(file.path, shrink ? outWidth : width, shrink ? outHeight : rows,
                          QImage::Format_RGB888);
    if (shrink) {
        shrinker.emplace(QSize(width, rows), image);
        band.resize(qsizetype(width) * 3 * BandRows);
    }
    if (cmyk) {
        cmykRow.resize(qsizetype(width) * 4);
    }
    const bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < bottom) {
        const int at = static_cast<int>(d.cinfo.output_scanline - top);
        auto target = [&](int i) {
            return shrink ? reinterpret_cast<uchar*>(band.data()) + qsizetype(i) * width * 3
                          : image.scanLine(at + i);
        };
        int count = 1;
        if (cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(cmykRow.data());
            jpeg_read_scanlines(&d.cinfo, &row, 1);
            cmykToRgb(row, target(0), width, inverted);
        } else {
            // Several rows per call: libjpeg's upsampler hands out its row group at once.
            JSAMPROW lines[BandRows];
            count = std::min(static_cast<int>(bottom - d.cinfo.output_scanline), BandRows);
            for (int i = 0; i < count; ++i) {
                lines[i] = target(i);
            }
            count = static_cast<int>(
                jpeg_read_scanlines(&d.cinfo, lines, static_cast<JDIMENSION>(count)));
        }
        for (int i = 0; shrink && i < count; ++i) {
            shrinker->addRow(target(i));
        }
    }
    if (bottom == d.cinfo.output_height) {
        jpeg_finish_decompress(&d.cinfo);
    } else {
        jpeg_abort_decompress(&d.cinfo); // the rows below the view are not needed
    }
    const QRectF shown(xOffset / sx, top / sy, width / sx, rows / sy);
    return {std::move(image), natural, shown};
}

} // namespace velmora::loaders
