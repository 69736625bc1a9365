/*
 * Keeps one parsed copy of the store for the process and decides when it must be re-read or set
 * aside. readTree and modifyTree both pass through refresh, which compares the file's Stamp with
 * the cached one. g_mutex guards the shared globals between threads and is taken before StoreLock,
 * which keeps other processes out. Messages gather in a list and are shown after both locks are
 * released.
 */
#include "desktop/hive/StoreCache.h"

#include "base/Messages.h"
#include "desktop/hive/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <utility>

namespace velmora::hive {

namespace {

// Empty lasts until the first refresh. Good includes a missing file, read as an empty tree. Bad
// means that some of the text did not parse and the file still stands in its place; Unreadable
// means that no bytes could be had. modifyTree saves only from Good.
enum class CacheState { Empty, Good, Bad, Unreadable };

struct Cache {
    QString path;
    Stamp stamp;
    CacheState state = CacheState::Empty;
    Stamp reported; // the version of a bad file already reported
    RegKey root{hive::RootKeyName, {}, {}};
};

// Not recursive, and held while the read and change callbacks run, so these must not call back
// into the functions that lock it.
QMutex g_mutex;
QString g_storeOverride;
Cache g_cache;
Registry::WriteObserver g_observer;

RegKey emptyRoot() {
    return RegKey{hive::RootKeyName, {}, {}};
}

QString storePath() {
    if (!g_storeOverride.isEmpty())
        return g_storeOverride;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/user.reg");
}

void noteOnce(const Stamp& version, const QString& message, QStringList& problems) {
    // The stamp serves as the key, so an unchanged bad file is reported once and not on every
    // read, while an edited one is reported again.
    if (g_cache.reported == version)
        return;
    g_cache.reported = version;
    problems << message;
}

// Brings the cache up to date with the file. A file that cannot be fully read is renamed
// aside (only while the lock is held) and what could be read is saved in its place; the
// message for the user goes to problems, to be shown once no lock is held.
void refresh(const QString& path, bool locked, QStringList& problems) {
    // Taken before the file is read: if the file changes during the read, the stored stamp is
    // already outdated and the next call reads again.
    const Stamp now = stampOf(path);
    // Without the lock, an unchanged file is not read again whatever its state. With the lock,
    // only Good is reused, so a bad or unreadable file gets another try.
    if (g_cache.path == path && g_cache.stamp == now &&
        (g_cache.state == CacheState::Good || !locked))
        return;
    g_cache.path = path;
    g_cache.stamp = now;
    // Clears the old tree first, so an unreadable or missing file never shows values from an
    // earlier version.
    g_cache.root = emptyRoot();
    g_cache.state = CacheState::Good;
    if (!now.exists)
        return;
    QString why;
    const std::optional<QByteArray> bytes = readStore(path, why);
    if (!bytes) {
        g_cache.state = CacheState::Unreadable;
        noteOnce(now,
                 QStringLiteral("The settings store '%1' could not be read: %2")
                     .arg(QDir::toNativeSeparators(path), why),
                 problems);
        return;
    }
    ParsedStore parsed = parseRegText(*bytes);
    g_cache.root = std::move(parsed.root);
    if (parsed.problems.isEmpty())
        return;
    // An unlocked caller leaves with the values that did parse and the state Bad, which tells
    // readTree to come back with the lock.
    g_cache.state = CacheState::Bad;
    if (!locked)
        return;
    // Follows links so that the real file is renamed and a link to it stays in place.
    const QString real = resolvedStore(path);
    const QString aside = asideName(real);
    // If the rename fails, the state stays Bad, so modifyTree will not write over the file.
    if (!QFile::rename(real, aside)) {
        noteOnce(now,
                 QStringLiteral("The settings store '%1' could not be read (%2)")
                     .arg(QDir::toNativeSeparators(path), parsed.problems.first()),
                 problems);
        return;
    }
    // The file is safe under its new name. What could be read stays in the cache even if this
    // save fails, so the next write still carries it.
    saveTree(path, g_cache.root);
    g_cache.state = CacheState::Good;
    // Stamps what is there now. If the save failed, that is a missing file, which still matches at
    // the next refresh and so keeps the rescued tree in the cache.
    g_cache.stamp = stampOf(path);
    problems << QStringLiteral("The settings store '%1' could not be read (%2); it was kept as "
                               "'%3' and the values that could be read are used")
                    .arg(QDir::toNativeSeparators(path), parsed.problems.first(),
                         QDir::toNativeSeparators(aside));
}

void reportProblems(const QStringList& problems) {
    for (const QString& p : problems)
        messages().showError(errorBoxText(p));
}

} // namespace

void readTree(const std::function<void(const RegKey&)>& read) {
    QStringList problems;
    QMutexLocker guard(&g_mutex);
    const QString path = storePath();
    refresh(path, false, problems);
    if (g_cache.state == CacheState::Bad) {
        StoreLock lock(path);
        // Refreshing again under the lock also covers another process having repaired the file
        // meanwhile. Without the lock, the values that did parse are still read.
        if (lock.acquire() == StoreLock::Held)
            refresh(path, true, problems);
        else
            noteOnce(g_cache.stamp,
                     QStringLiteral("The settings store '%1' could not be read")
                         .arg(QDir::toNativeSeparators(path)),
                     problems);
    }
    read(g_cache.root);
    guard.unlock();
    reportProblems(problems);
}

Modified modifyTree(const std::function<bool(RegKey&)>& change) {
    QStringList problems;
    Modified result;
    {
        QMutexLocker guard(&g_mutex);
        const QString path = storePath();
        // The lock file lies beside the store, so the folder must exist before StoreLock opens it.
        const bool folder = QDir().mkpath(QFileInfo(path).absolutePath());
        StoreLock lock(path);
        const StoreLock::Result locked = folder ? lock.acquire() : StoreLock::Failed;
        if (locked == StoreLock::Busy)
            result.busyStore = path;
        if (locked == StoreLock::Held) {
            refresh(path, true, problems);
            // change works on a copy, so a refused change or a failed save leaves the cached tree
            // equal to the file.
            RegKey copy = g_cache.root;
            if (g_cache.state == CacheState::Good && change(copy) && saveTree(path, copy)) {
                g_cache.root = std::move(copy);
                // Records the version just saved, so the next refresh does not parse our own write
                // again.
                g_cache.stamp = stampOf(path);
                result.saved = true;
            }
        }
    }
    reportProblems(problems);
    return result;
}

QString storeFile() {
    QMutexLocker guard(&g_mutex);
    return storePath();
}

QString setStoreFile(const QString& path) {
    QMutexLocker guard(&g_mutex);
    // Drops the tree and stamps of the former file, including the note of what was already
    // reported.
    g_cache = Cache{};
    // Returns the former override, empty for the default, so passing it back restores it. The path
    // is made absolute so that a later change of working directory does not move the store.
    return std::exchange(g_storeOverride,
                         path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath());
}

Registry::WriteObserver writeObserver() {
    QMutexLocker guard(&g_mutex);
    return g_observer;
}

Registry::WriteObserver setWriteObserver(Registry::WriteObserver observer) {
    QMutexLocker guard(&g_mutex);
    return std::exchange(g_observer, std::move(observer));
}

} // namespace velmora::hive
