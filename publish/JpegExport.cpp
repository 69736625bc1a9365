#include "publish/JpegExport.h"

#include "base/PlatformError.h"
#include "publish/SafeFileWrite.h"

#include <QIODevice>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace velmora {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {} // warnings are not shown

// Collects the output in a QByteArray owned by the caller. Unlike jpeg_mem_dest it leaves
// no buffer to guess about when the encoder stops half-way.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    QByteArray* out;
};

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
    dest->pub.free_in_buffer = size_t(dest->out->size());
}

boolean growDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const qsizetype used = dest->out->size();
    dest->out->resize(used * 2);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data()) + used;
    dest->pub.free_in_buffer = size_t(used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - qsizetype(dest->pub.free_in_buffer));
}

// Plain C-style work between setjmp and the end: no object with a destructor lives here,
// so a longjmp out of libjpeg skips nothing. Returns 0 or the libjpeg message code.
int compress(const QImage& rgb, QByteArray* out) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = growDestination;
    dest.pub.term_destination = termDestination;
    dest.out = out;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    if (setjmp(err.jump)) {
        const int code = err.pub.msg_code;
        jpeg_destroy_compress(&cinfo);
        return code ? code : -1;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegExportQuality, TRUE);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // RGB888 scan lines are red, green, blue bytes: exactly JCS_RGB, no copy needed.
    JSAMPROW rows[64];
    while (cinfo.next_scanline < cinfo.image_height) {
        JDIMENSION n = 0;
        for (; n < 64 && cinfo.next_scanline + n < cinfo.image_height; ++n)
            rows[n] = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline + n)));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

} // namespace

QByteArray encodeJpeg(const QImage& canvas) {
    if (canvas.isNull())
        throw PlatformError(QStringLiteral("Bitmap image is not valid"));
    const QImage rgb = canvas.format() == QImage::Format_RGB888
                           ? canvas
                           : canvas.convertToFormat(QImage::Format_RGB888);
    // A first guess at the size; the destination doubles it when needed.
    QByteArray data(qMax<qsizetype>(1 << 16, qsizetype(rgb.width()) * rgb.height() / 2),
                    Qt::Uninitialized);
    const int code = compress(rgb, &data);
    if (code != 0)
        throw PlatformError(QStringLiteral("JPEG error #%1").arg(code));
    return data;
}

void exportJpeg(const QImage& canvas, const QString& path) {
    const QByteArray data = encodeJpeg(canvas); // before the file is touched
    writeFileAtomically(path, [&](QIODevice& file) { file.write(data); });
}

} // namespace velmora
