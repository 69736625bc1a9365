/*
 * Does the disk work for the store: locking, stamping, reading whole and replacing whole. The lock
 * sits on a separate file because saveTree puts a new inode in place of the store, and a flock on
 * the old inode would not hold back a process that opens the new one. saveTree and readStore do
 * not lock by themselves, so a caller that changes the store must hold StoreLock from the read to
 * the end of the save.
 */
#include "desktop/hive/StoreFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::hive {

namespace {

// Another instance holds the lock only for one read-modify-write; a holder that keeps it
// longer is another program, and the command should not stall the window waiting for it.
constexpr int kLockWaitMs = 1000;
// Far above any real store (100,000 values take about 3 MB); a bigger file is not a store.
constexpr qint64 kMaxStoreBytes = qint64(64) << 20;

// Syncing the folder makes the rename itself last through a power cut; syncing the file covers
// only its contents.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// O_CLOEXEC matters because a child process that inherited the descriptor would keep the lock
// after we close ours. A failed open shows up later as Failed from acquire.
StoreLock::StoreLock(const QString& storePath)
    : m_fd(::open(QFile::encodeName(storePath + QStringLiteral(".lock")).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}

StoreLock::~StoreLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

StoreLock::Result StoreLock::acquire() {
    if (m_fd < 0)
        return Failed;
    QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        // flock has no timeout, so it is tried without blocking every 2 ms until about 1000 ms
        // have passed. The deadline is checked after the attempt, so there is at least one try.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return Held;
        // A held lock and an interrupting signal are worth another try; other errors will not go
        // away by waiting.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Failed;
        if (deadline.hasExpired())
            return Busy;
        ::usleep(2000);
    }
}

Stamp stampOf(const QString& path) {
    Stamp s;
    struct stat st;
    // stat follows links, so the stamp describes the real file. Any failure, not just a missing
    // file, leaves exists false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    // The change time also catches an edit that kept the size and set the modification time back.
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

QString resolvedStore(const QString& path) {
    QFileInfo info(path);
    // The limit of 40 steps ends a loop of links; path itself is then returned.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

bool saveTree(const QString& path, const RegKey& root) {
    const QString target = resolvedStore(path);
    struct stat st;
    // Renaming needs write access to the folder only, so a read-only store has to be checked for
    // here: 0444 & 0222 is 0 and is refused, 0644 & 0222 is 0200 and passes. A missing target
    // passes too and is created.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0))
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = formatRegText(root);
    // The write is buffered: flush it to see a full disk before commit renames anything.
    if (file.write(text) != text.size() || !file.flush() || !file.commit())
        return false;
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

std::optional<QByteArray> readStore(const QString& path, QString& why) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer. The checks below use
    // the descriptor, so they apply to the very file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    QFile file;
    struct stat st;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (st.st_size > kMaxStoreBytes)
        why = QStringLiteral("it is larger than %1 bytes").arg(kMaxStoreBytes);
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        why = file.errorString();
    else {
        // Asks for one byte more than the limit, so a file that grew past it after fstat is
        // noticed.
        bytes = file.read(kMaxStoreBytes + 1);
        if (file.error() != QFileDevice::NoError || bytes->size() > kMaxStoreBytes) {
            why = file.error() != QFileDevice::NoError ? file.errorString()
                                                       : QStringLiteral("it keeps growing");
            bytes.reset();
        }
    }
    file.close();
    ::close(fd);
    return bytes;
}

QString asideName(const QString& path) {
    const QString base = path + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // A second file set aside within the same second ends in "-2", the next in "-3".
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

} // namespace velmora::hive
