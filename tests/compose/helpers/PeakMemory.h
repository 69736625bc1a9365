#pragma once

#include <QFile>
#include <QtGlobal>

// The peak resident memory of this process since the mark, in bytes, from Linux's own count:
// the mark resets the peak to what is resident now (clear_refs 5).
class PeakMemory {
public:
    PeakMemory() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_start = field("VmRSS:");
    }
    bool valid() const { return m_reset && m_start > 0; }
    qint64 grownBy() const { return field("VmHWM:") - m_start; }

private:
    static qint64 field(const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }
    bool m_reset = false;
    qint64 m_start = 0;
};
