#pragma once

// The store file on disk: its lock, its version stamp, and reading and saving it whole.

#include "desktop/hive/RegText.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace velmora::hive {

// The lock of read-modify-write: flock() on "<store>.lock", which stays in place. The kernel
// drops the lock when its holder dies, so a writer killed at any point never blocks the next.
class StoreLock {
public:
    explicit StoreLock(const QString& storePath);
    ~StoreLock(); // also releases the lock
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    enum Result { Held, Busy, Failed };
    // Busy when another program keeps the lock longer than one read-modify-write takes.
    Result acquire();

private:
    int m_fd;
};

// What identifies one version of the file: a save renames a new inode into place, an edit in
// place changes the size or the modification time.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path);

// The file a store path names, links followed, so a store linked into place from a dotfiles
// folder is replaced in that folder and the link stays.
QString resolvedStore(const QString& path);

// Writes the tree to a temporary file beside the real store, flushes it to disk and renames it
// over the store, so the store is always either the old or the new text. Every write is
// checked: a full disk must not leave a shortened store behind. A store that is not a regular
// file, or that the user made read-only, is not replaced.
bool saveTree(const QString& path, const RegKey& root);

// The bytes of the store, read only from a regular file of a sane size: a pipe, a device or a
// runaway file would stall or exhaust the program. Empty with the reason when refused.
std::optional<QByteArray> readStore(const QString& path, QString& why);

// A free name beside path for a store that could not be read.
QString asideName(const QString& path);

} // namespace velmora::hive
