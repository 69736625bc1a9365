#include "desktop/hive/Registry.h"

#include "desktop/Messages.h"
#include "desktop/PlatformError.h"
#include "desktop/hive/RegText.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

using hive::RegKey;

namespace {

constexpr int kLockWaitMs = 10000;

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

    bool acquire() {
        if (m_fd < 0)
            return false;
        QDeadlineTimer deadline(kLockWaitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            ::usleep(2000);
        }
    }

private:
    int m_fd;
};

QString dataTypeError(const QString& name) {
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}
QString getDataError(const QString& name) {
    return QStringLiteral("Failed to get data for '%1'").arg(name);
}
QString setDataError(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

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

bool writeFully(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

QString tempPrefix(const QString& path) {
    return QFileInfo(path).fileName() + QStringLiteral(".tmp-");
}

// Temporary files of writers that died before their rename; only called with the lock held.
void removeStaleTemps(const QString& path) {
    QDir folder = QFileInfo(path).absoluteDir();
    for (const QString& name :
         folder.entryList({tempPrefix(path) + u'*'}, QDir::Files | QDir::Hidden))
        folder.remove(name);
}

// Writes a temporary file beside the store, flushes it to disk and renames it over the store,
// so the store is always either the old or the new text. Every write is checked: a full disk
// must not leave a shortened store behind.
bool saveTree(const QString& path, const RegKey& root) {
    const QByteArray text = hive::formatRegText(root);
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QFile::encodeName(QFileInfo(path).absolutePath() + u'/' + tempPrefix(path) +
                                 QString::number(QRandomGenerator::global()->generate(), 16));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat st;
    if (::stat(target.constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = writeFully(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_cache.state = CacheState::Unreadable;
        noteOnce(now,
                 QStringLiteral("The settings store '%1' could not be read: %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString()),
                 problems);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    hive::ParsedStore parsed = hive::parseRegText(bytes);
    g_cache.root = std::move(parsed.root);
    if (parsed.problems.isEmpty())
        return;
    g_cache.state = CacheState::Bad;
    if (!locked)
        return;
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside)) {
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
        if (lock.acquire())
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

// Applies change to a copy of the freshly read tree and saves it; the cache takes the new tree
// only when the save worked. change returns false when it cannot be made. A file that could
// not be read, or not be kept aside, is never written over.
template <typename F> static bool modifyTree(F&& change) {
    QStringList problems;
    bool saved = false;
    {
        QMutexLocker guard(&g_mutex);
        const QString path = storePath();
        const bool folder = QDir().mkpath(QFileInfo(path).absolutePath());
        StoreLock lock(path);
        if (folder && lock.acquire()) {
            removeStaleTemps(path);
            refresh(path, true, problems);
            RegKey copy = g_cache.root;
            if (g_cache.state == CacheState::Good && change(copy) && saveTree(path, copy)) {
                g_cache.root = std::move(copy);
                g_cache.stamp = stampOf(path);
                saved = true;
            }
        }
    }
    reportProblems(problems);
    return saved;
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
            RegKey* key = &root;
            for (const QString& level : levels) {
                RegKey* next = key->subkey(level);
                if (!next) {
                    key->subkeys.push_back(RegKey{level, {}, {}});
                    next = &key->subkeys.back();
                }
                key = next;
            }
            return true;
        });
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
    const auto v = ReadValue(name);
    // Like the system call behind it: the 4-byte buffer is checked before the type.
    if (!v || v->data.size() > 4)
        throw PlatformError(getDataError(name));
    if (v->type != RegType::Dword)
        throw PlatformError(dataTypeError(name));
    quint32 n = 0;
    for (qsizetype i = 0; i < v->data.size(); ++i)
        n |= quint32(quint8(v->data[i])) << (8 * i);
    return std::int32_t(n);
}

QString Registry::ReadString(const QString& name) const {
    const auto v = ReadValue(name);
    if (!v || v->data.isEmpty())
        return {};
    if (v->type != RegType::Sz && v->type != RegType::ExpandSz)
        throw PlatformError(dataTypeError(name));
    QString text;
    text.reserve(v->data.size() / 2);
    for (qsizetype i = 0; i < v->data.size(); i += 2) {
        const quint8 lo = quint8(v->data[i]);
        const quint8 hi = i + 1 < v->data.size() ? quint8(v->data[i + 1]) : 0;
        const char16_t unit = char16_t(lo | (hi << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

void Registry::WriteInteger(const QString& name, std::int32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    WriteValue(name, RegValue{RegType::Dword, bytes});
}

void Registry::WriteString(const QString& name, const QString& value) {
    QByteArray bytes;
    bytes.reserve((value.size() + 1) * 2);
    for (QChar c : value) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    WriteValue(name, RegValue{RegType::Sz, bytes});
}

void Registry::WriteValue(const QString& name, const RegValue& value) {
    const bool saved = d->open && hive::isStorableName(name) && modifyTree([&](RegKey& root) {
                           RegKey* key = hive::findKey(root, d->levels);
                           if (!key)
                               return false; // deleted meanwhile
                           key->setValue(name, value);
                           return true;
                       });
    if (!saved)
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
    });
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
    });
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
