#pragma once

#include "compose/loaders/LoaderSupport.h"

#include <QByteArray>

namespace velmora::loaders {

// Reads an enhanced metafile's records in order through a small window that is read again
// and again, so a file of many small records costs the window, not the file: touching a
// mapping brings in more of the file than one record, and it all stays resident. A record
// larger than the window is read where the file is mapped, and its pages given back once
// the next record is read.
class EmfReader {
public:
    static constexpr qint64 Window = qint64(64) << 10;

    explicit EmfReader(const PictureBytes& file);
    EmfReader(const EmfReader&) = delete;
    EmfReader& operator=(const EmfReader&) = delete;

    // The bytes from at to at + size, inside the file; valid until the next call. Null when the
    // file no longer holds them (it shrank while being read).
    const uchar* read(qint64 at, qint64 size);

private:
    const PictureBytes& m_file;
    QByteArray m_window;
    qint64 m_start = 0;
    qint64 m_length = 0;
    qint64 m_released = 0;
    bool m_inMapping = false;
};

} // namespace velmora::loaders
