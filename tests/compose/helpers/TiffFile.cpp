/*
 * Writes a QImage row by row through libtiff, as one strip of interleaved 8-bit samples, and
 * reports whether every row was written.
 */
#include "TiffFile.h"

#include <QFile>

#include <tiffio.h>

bool writeTiff(const QString& path, const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // Both formats lay bytes out as R, G, B (and A) whatever the machine's byte order, so a scan
    // line can go to libtiff unchanged.
    const QImage rows =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
#ifdef _WIN32
    TIFF* tiff = TIFFOpenW(path.toStdWString().c_str(), "w");
#else
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
#endif
    if (!tiff)
        return false;
    const uint16_t samples = alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rows.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rows.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.height()));
    if (alpha) {
        // Matches RGBA8888, whose colours are not multiplied by alpha.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    bool ok = true;
    // The first failed row ends the loop, but the file is still closed below.
    for (int y = 0; ok && y < rows.height(); ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar*>(rows.constScanLine(y)), uint32_t(y)) == 1;
    TIFFClose(tiff);
    return ok;
}
