#include "desktop/hive/Registry.h"

#include "base/Messages.h"
#include "base/PlatformError.h"
#include "desktop/hive/RegText.h"
#include "desktop/hive/RegValues.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

using regvalues::setDataError;

using hive::RegKey;

namespace {

// Another instance holds the lock only for one read-modify-write; a holder that keeps it
// longer is another program, and the command should not stall the window waiting for it.
constexpr int kLockWaitMs = 1000;
// Far above any real store (100,000 values take about 3 MB); a bigger file is not a store.
constexpr qint64 kMaxStoreBytes = qint64(64) << 20;

// The lock of read-modify-write: flock() on "<store>.lock", which stays in place. The kernel
// drops the lock when its holder dies, so a writer killed at any point never blocks the next.
class StoreLock {
public:
    explicit StoreLock(const QString& storePath)
        : m_fd(::open(QFile::encodeName(storePath + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}
    ~StoreLock() {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    enum Result { Held, Busy, Failed };

    Result acquire() {
        if (m_fd < 0)
            return Failed;
        QDeadlineTimer deadline(kLockWaitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return Held;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Failed;
            if (deadline.hasExpired())
                return Busy;
            ::usleep(2000);
        }
    }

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

Stamp stampOf(const QString& path) {
    Stamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

enum class CacheState { Empty, Good, Bad, Unreadable };

struct Cache {
    QString path;
    Stamp stamp;
    CacheState state = CacheState::Empty;
    Stamp reported; // the version of a bad file already reported
    RegKey root{hive::RootKeyName, {}, {}};
};

QMutex g_mutex;
QString g_storeOverride;
Cache g_cache;
Registry::WriteObserver g_observer;

RegKey emptyRoot() {
    return RegKey{hive::RootKeyName, {}, {}};
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a store path names, links followed, so a store linked into place from a dotfiles
// folder is replaced in that folder and the link stays.
QString resolvedStore(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

// Writes the tree to a temporary file beside the real store, flushes it to disk and renames it
// over the store, so the store is always either the old or the new text. Every write is
// checked: a full disk must not leave a shortened store behind. A store that is not a regular
// file, or that the user made read-only, is not replaced.
bool saveTree(const QString& path, const RegKey& root) {
    const QString target = resolvedStore(path);
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0))
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = hive::formatRegText(root);
    // The write is buffered: flush it to see a full disk before commit renames anything.
    if (file.write(text) != text.size() || !file.flush() || !file.commit())
        return false;
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

// The bytes of the store, read only from a regular file of a sane size: a pipe, a device or a
// runaway file would stall or exhaust the program. Empty with the reason when refused.
std::optional<QByteArray> readStore(const QString& path, QString& why) {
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
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

QString storePath() {
    if (!g_storeOverride.isEmpty())
        return g_storeOverride;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/user.reg");
}

void noteOnce(const Stamp& version, const QString& message, QStringList& problems) {
    if (g_cache.reported == version)
        return;
    g_cache.reported = version;
    problems << message;
}

// Brings the cache up to date with the file. A file that cannot be fully read is renamed
// aside (only while the lock is held) and what could be read is saved in its place; the
// message for the user goes to problems, to be shown once no lock is held.
void refresh(const QString& path, bool locked, QStringList& problems) {
    const Stamp now = stampOf(path);
    if (g_cache.path == path && g_cache.stamp == now &&
        (g_cache.state == CacheState::Good || !locked))
        return;
    g_cache.path = path;
    g_cache.stamp = now;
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
    hive::ParsedStore parsed = hive::parseRegText(*bytes);
    g_cache.root = std::move(parsed.root);
    if (parsed.problems.isEmpty())
        return;
    g_cache.state = CacheState::Bad;
    if (!locked)
        return;
    const QString real = resolvedStore(path);
    const QString aside = asideName(real);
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

QStringList splitPath(const QString& path, bool& ok) {
    ok = true;
    QStringList levels = path.split(u'\\');
    if (!levels.isEmpty() && levels.last().isEmpty())
        levels.removeLast();
    for (const QString& l : levels) {
        if (l.isEmpty() || l.size() > 255 || !hive::isStorableName(l))
            ok = false;
    }
    return levels;
}

} // namespace

struct Registry::Private {
    bool open = false;
    QStringList levels; // of the open key, below HKEY_CURRENT_USER
    QString path;       // as given to OpenKey

    // The key a path names: relative to the open key unless it starts with "\".
    QStringList resolve(const QString& given, bool& ok) const {
        const bool relative = !given.startsWith(u'\\');
        QStringList levelsOut = splitPath(relative ? given : given.mid(1), ok);
        if (relative && open)
            levelsOut = levels + levelsOut;
        return levelsOut;
    }
};

// Runs f on the current tree under the process lock, re-reading the file when it changed.
template <typename F> static auto withTree(F&& f) {
    QStringList problems;
    QMutexLocker guard(&g_mutex);
    const QString path = storePath();
    refresh(path, false, problems);
    if (g_cache.state == CacheState::Bad) {
        StoreLock lock(path);
        if (lock.acquire() == StoreLock::Held)
            refresh(path, true, problems);
        else
            noteOnce(g_cache.stamp,
                     QStringLiteral("The settings store '%1' could not be read")
                         .arg(QDir::toNativeSeparators(path)),
                     problems);
    }
    auto result = f(static_cast<const RegKey&>(g_cache.root));
    guard.unlock();
    reportProblems(problems);
    return result;
}

struct Modified {
    bool saved = false;
    QString busyStore; // the store whose lock another program held, when that stopped it
    explicit operator bool() const { return saved; }
};

// Applies change to a copy of the freshly read tree and saves it; the cache takes the new tree
// only when the save worked. change returns false when it cannot be made. A file that could
// not be read, or not be kept aside, is never written over.
template <typename F> static Modified modifyTree(F&& change) {
    QStringList problems;
    Modified result;
    {
        QMutexLocker guard(&g_mutex);
        const QString path = storePath();
        const bool folder = QDir().mkpath(QFileInfo(path).absolutePath());
        StoreLock lock(path);
        const StoreLock::Result locked = folder ? lock.acquire() : StoreLock::Failed;
        if (locked == StoreLock::Busy)
            result.busyStore = path;
        if (locked == StoreLock::Held) {
            refresh(path, true, problems);
            RegKey copy = g_cache.root;
            if (g_cache.state == CacheState::Good && change(copy) && saveTree(path, copy)) {
                g_cache.root = std::move(copy);
                g_cache.stamp = stampOf(path);
                result.saved = true;
            }
        }
    }
    reportProblems(problems);
    return result;
}

Registry::Registry() : d(std::make_unique<Private>()) {}
Registry::~Registry() = default;

bool Registry::OpenKey(const QString& path, bool canCreate) {
    bool ok = false;
    const QStringList levels = d->resolve(path, ok);
    if (!ok)
        return false;
    bool exists = withTree([&](const RegKey& root) { return hive::findKey(root, levels); });
    if (!exists && canCreate) {
        exists = modifyTree([&](RegKey& root) {
                     hive::makeKey(root, levels);
                     return true;
                 }).saved;
    }
    if (!exists)
        return false;
    const bool relative = !path.startsWith(u'\\');
    QString shown = relative ? path : path.mid(1);
    if (shown.endsWith(u'\\'))
        shown.chop(1);
    if (relative && d->open && !d->path.isEmpty())
        shown = shown.isEmpty() ? d->path : d->path + u'\\' + shown;
    d->open = true;
    d->levels = levels;
    d->path = shown;
    return true;
}

void Registry::CloseKey() {
    d->open = false;
    d->levels.clear();
    d->path.clear();
}

QString Registry::CurrentPath() const {
    return d->path;
}

std::optional<RegValue> Registry::ReadValue(const QString& name) const {
    if (!d->open)
        return std::nullopt;
    return withTree([&](const RegKey& root) -> std::optional<RegValue> {
        const RegKey* key = hive::findKey(root, d->levels);
        const RegValue* v = key ? key->value(name) : nullptr;
        if (!v)
            return std::nullopt;
        return *v;
    });
}

bool Registry::ValueExists(const QString& name) const {
    return ReadValue(name).has_value();
}

std::int32_t Registry::ReadInteger(const QString& name) const {
    return regvalues::integerOf(ReadValue(name), name);
}

QString Registry::ReadString(const QString& name) const {
    return regvalues::stringOf(ReadValue(name), name);
}

void Registry::WriteInteger(const QString& name, std::int32_t value) {
    WriteValue(name, regvalues::dwordValue(value));
}

void Registry::WriteString(const QString& name, const QString& value) {
    WriteValue(name, regvalues::stringValue(value));
}

void Registry::WriteValue(const QString& name, const RegValue& value) {
    if (!d->open || !hive::isStorableName(name))
        throw PlatformError(setDataError(name));
    const Modified result = modifyTree([&](RegKey& root) {
        RegKey* key = hive::findKey(root, d->levels);
        if (!key)
            return false; // deleted meanwhile
        key->setValue(name, value);
        return true;
    });
    if (!result.busyStore.isEmpty())
        throw PlatformError(setDataError(name) +
                            QStringLiteral(": the settings store '%1' is held by another program")
                                .arg(QDir::toNativeSeparators(result.busyStore)));
    if (!result)
        throw PlatformError(setDataError(name));
    WriteObserver observer;
    {
        QMutexLocker guard(&g_mutex);
        observer = g_observer;
    }
    if (observer)
        observer(d->path, name);
}

bool Registry::DeleteValue(const QString& name) {
    if (!d->open)
        return false;
    return modifyTree([&](RegKey& root) {
               RegKey* key = hive::findKey(root, d->levels);
               return key && key->removeValue(name);
           })
        .saved;
}

QStringList Registry::ValueNames() const {
    if (!d->open)
        return {};
    return withTree([&](const RegKey& root) {
        QStringList names;
        if (const RegKey* key = hive::findKey(root, d->levels)) {
            for (const auto& entry : key->values)
                names << entry.first;
        }
        return names;
    });
}

bool Registry::DeleteKey(const QString& path) {
    bool ok = false;
    QStringList levels = d->resolve(path, ok);
    if (!ok || levels.isEmpty())
        return false;
    const QString last = levels.takeLast();
    return modifyTree([&](RegKey& root) {
               RegKey* parent = hive::findKey(root, levels);
               return parent && parent->removeSubkey(last);
           })
        .saved;
}

bool Registry::KeyExists(const QString& path) const {
    bool ok = false;
    const QStringList levels = d->resolve(path, ok);
    return ok &&
           withTree([&](const RegKey& root) { return hive::findKey(root, levels) != nullptr; });
}

QString Registry::storeFile() {
    QMutexLocker guard(&g_mutex);
    return storePath();
}

void Registry::setStoreFile(const QString& path) {
    QMutexLocker guard(&g_mutex);
    g_storeOverride = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    g_cache = Cache{};
}

void Registry::setWriteObserver(WriteObserver observer) {
    QMutexLocker guard(&g_mutex);
    g_observer = std::move(observer);
}

} // namespace velmora
