#pragma once

// Metafiles of a few bytes that declare far more than a screen shows, or ask for far more
// drawing than their size can show: for the budget tests and the metafile benchmark.

#include "MetafileBytes.h"

// A frame of that many pixels on the reference device of emfFile (4 pixels per millimetre).
inline QByteArray emfOfPixels(const QByteArray& records, int width, int height) {
    return emfFile(records, width * 25, height * 25);
}

// 50 red rectangles, one in each cell of a 10 x 5 grid over the whole frame of 16384 x 16384,
// 300 pixels in from the cell's edges: about 1.3 KB.
inline QByteArray hugeFrameFewRecords() {
    QByteArray records = nullPenRedBrush();
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 10; ++col) {
            const int left = col * 16384 / 10, top = row * 16384 / 5;
            const int right = (col + 1) * 16384 / 10, bottom = (row + 1) * 16384 / 5;
            records += emrRect(43, left + 300, top + 300, right - 300, bottom - 300);
        }
    return emfOfPixels(records, 16384, 16384);
}

// A placeable metafile of 6000 x 6000 pixels (6000 units at 96 to the inch) holding one red
// rectangle over the middle quarter: under a hundred bytes.
inline QByteArray hugeExtents() {
    const QByteArray records = wmr(0x020C, {6000, 6000}) +      // SETWINDOWEXT y, x
                               wmr(0x02FC, {0, 0x00FF, 0, 0}) + // red solid brush
                               wmr(0x012D, {0}) + wmr(0x02FA, {5, 0, 0, 0, 0}) + // null pen
                               wmr(0x012D, {1}) +
                               wmr(0x041B, {4500, 4500, 1500, 1500}); // RECTANGLE b, r, t, l
    return wmfFile(records, QPoint(0, 0), 96, QSize(6000, 6000));
}

// A frame of 10 x 10 pixels holding one line of 500,000 letters.
inline QByteArray tinyFrameHugeRecord() {
    return emfOfPixels(textOut(0, 0, QString(500000, QLatin1Char('W'))), 10, 10);
}

// count red squares of 2 x 2 pixels on an 800 x 600 frame, row after row.
inline QByteArray manySmallRecords(int count) {
    Bytes records;
    records.bytes(nullPenRedBrush());
    for (int i = 0; i < count; ++i) {
        const int x = (i % 200) * 4, y = (i / 200) % 150 * 4;
        records.bytes(emrRect(43, x, y, x + 2, y + 2));
    }
    return emfOfPixels(records.data(), 800, 600);
}
