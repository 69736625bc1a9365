#include "compose/loaders/LoaderSupport.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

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

// Warnings (a truncated scan, for instance) keep libjpeg's lenient decoding, and say nothing.
void onMessage(j_common_ptr) {}

// Destroys the decompressor on every way out: normal return, thrown error or longjmp.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    Decompressor() { std::memset(&cinfo, 0, sizeof cinfo); }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// The smallest eighth that still covers shrinkTo in both directions.
void chooseScale(jpeg_decompress_struct& cinfo, QSize shrinkTo) {
    if (!shrinkTo.isValid() || (shrinkTo.width() >= static_cast<int>(cinfo.image_width) &&
                                shrinkTo.height() >= static_cast<int>(cinfo.image_height))) {
        return;
    }
    for (unsigned int num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (static_cast<int>(cinfo.output_width) >= shrinkTo.width() &&
            static_cast<int>(cinfo.output_height) >= shrinkTo.height()) {
            return;
        }
    }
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

QImage loadJpeg(const PictureBytes& file, QSize shrinkTo) {
    Decompressor d;
    ErrorManager err;
    d.cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    QImage image;
    QByteArray cmykRow;

    if (setjmp(err.jump)) {
        throwError(QStringLiteral("JPEG error #%1").arg(err.pub.msg_code));
    }
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, file.data, static_cast<unsigned long>(file.size));
    jpeg_read_header(&d.cinfo, TRUE);
    // The stored size bounds libjpeg's own buffers too (a progressive scan keeps all of it).
    checkPictureSize(file.path, d.cinfo.image_width, d.cinfo.image_height);

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    chooseScale(d.cinfo, shrinkTo);
    jpeg_start_decompress(&d.cinfo);

    const int width = static_cast<int>(d.cinfo.output_width);
    image = allocateImage(file.path, width, static_cast<int>(d.cinfo.output_height),
                          QImage::Format_RGB888);
    if (cmyk) {
        cmykRow.resize(qsizetype(width) * 4);
    }
    const bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        uchar* line = image.scanLine(static_cast<int>(d.cinfo.output_scanline));
        if (cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(cmykRow.data());
            jpeg_read_scanlines(&d.cinfo, &row, 1);
            cmykToRgb(row, line, width, inverted);
        } else {
            // Several rows per call: libjpeg's upsampler hands out its row group at once.
            JSAMPROW rows[16];
            const int left = static_cast<int>(d.cinfo.output_height - d.cinfo.output_scanline);
            const int count = std::min(left, 16);
            for (int i = 0; i < count; ++i) {
                rows[i] = line + qsizetype(i) * image.bytesPerLine();
            }
            jpeg_read_scanlines(&d.cinfo, rows, static_cast<JDIMENSION>(count));
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return image;
}

} // namespace velmora::loaders
