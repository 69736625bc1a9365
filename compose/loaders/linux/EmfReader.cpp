#include "compose/loaders/linux/EmfReader.h"

#include "desktop/FileAccess.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace velmora::loaders {

EmfReader::EmfReader(const PictureBytes& file) : m_file(file) {}

const uchar* EmfReader::read(qint64 at, qint64 size) {
    // Where there is no file to read (the bytes were copied into memory), they are used in place.
    if (m_file.fd < 0) {
        return m_file.data + at;
    }
    if (m_inMapping) {
        m_released = releaseMappedPages(m_file.data, m_released, at);
        m_inMapping = false;
    }
    if (size > Window) {
        m_inMapping = true;
        static const qint64 page = ::sysconf(_SC_PAGESIZE);
        m_released = std::max(m_released, at / page * page);
        return m_file.data + at;
    }
    if (at >= m_start && at + size <= m_start + m_length) {
        return reinterpret_cast<const uchar*>(m_window.constData()) + (at - m_start);
    }
    // Refilled from the record's own start, so records stay aligned as they are in the file.
    if (m_window.isEmpty()) {
        m_window.resize(Window);
    }
    m_start = at;
    m_length = 0;
    const qint64 wanted = std::min(Window, m_file.size - at);
    while (m_length < wanted) {
        const ssize_t got = ::pread(m_file.fd, m_window.data() + m_length,
                                    std::size_t(wanted - m_length), off_t(at + m_length));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        m_length += got;
    }
    return m_length >= size ? reinterpret_cast<const uchar*>(m_window.constData()) : nullptr;
}

} // namespace velmora::loaders
