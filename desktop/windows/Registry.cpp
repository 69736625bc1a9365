/*
 * Reads and writes values and keys below HKEY_CURRENT_USER. An open key is only a remembered path,
 * not a held handle: OpenKey checks or creates the key and stores its path, and the value methods
 * reopen it for a single call with just the access they need. They therefore fail before a
 * successful OpenKey, and also once the key is gone. Writes are reported to one process-wide
 * observer, which a mutex guards.
 */
#include "desktop/Registry.h"

#include "base/PlatformError.h"
#include "desktop/RegValues.h"

#include <QMutex>

#include <windows.h>

namespace velmora {

using regvalues::setDataError;

namespace {

QMutex g_mutex;
Registry::WriteObserver g_observer;

// Borrows the string's own buffer, so the pointer is good only while that QString lives unchanged.
const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// An open HKEY, closed when it goes out of scope.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    // Overwrites the handle without closing it, so pass it on only while no key is held.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

bool openKey(const QString& path, REGSAM access, Key& key) {
    return RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, access, key.out()) == ERROR_SUCCESS;
}

} // namespace

struct Registry::Private {
    bool open = false;
    QString full; // of the open key, below HKEY_CURRENT_USER, without outer "\"
    QString path; // as given to OpenKey

    // The key a path names: relative to the open key unless it starts with "\".
    QString resolve(QString given) const {
        const bool relative = !given.startsWith(u'\\');
        if (!relative)
            given.remove(0, 1);
        while (given.endsWith(u'\\'))
            given.chop(1);
        // With "Software\A" open, "B\" gives "Software\A\B", "\B" gives "B" and an empty path
        // gives the open key itself.
        if (relative && open && !full.isEmpty())
            return given.isEmpty() ? full : full + u'\\' + given;
        return given;
    }
};

Registry::Registry() : d(std::make_unique<Private>()) {}
Registry::~Registry() = default;

bool Registry::OpenKey(const QString& path, bool canCreate) {
    const QString full = d->resolve(path);
    Key key;
    bool exists = openKey(full, KEY_READ, key);
    if (!exists && canCreate)
        exists = RegCreateKeyExW(HKEY_CURRENT_USER, wide(full), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ, nullptr, key.out(), nullptr) == ERROR_SUCCESS;
    // Nothing has been stored yet, so a failed open leaves the previous key current.
    if (!exists)
        return false;
    // Worked out before the fields change, because it needs the previous path.
    const QString shown = regvalues::currentPathAfterOpen(path, d->open ? d->path : QString());
    d->open = true;
    d->full = full;
    d->path = shown;
    return true;
}

void Registry::CloseKey() {
    d->open = false;
    d->full.clear();
    d->path.clear();
}

QString Registry::CurrentPath() const {
    return d->path;
}

std::optional<RegValue> Registry::ReadValue(const QString& name) const {
    Key key;
    if (!d->open || !openKey(d->full, KEY_QUERY_VALUE, key))
        return std::nullopt;
    // The value may grow between the size query and the read: ask again until it fits.
    for (;;) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key.get(), wide(name), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        QByteArray data(qsizetype(size), '\0');
        DWORD got = size;
        const LSTATUS status = RegQueryValueExW(key.get(), wide(name), nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The value may also have shrunk since the size query; got holds the bytes really read.
        data.truncate(qsizetype(got));
        return RegValue{RegType(type), data};
    }
}

bool Registry::ValueExists(const QString& name) const {
    Key key;
    return d->open && openKey(d->full, KEY_QUERY_VALUE, key) &&
           RegQueryValueExW(key.get(), wide(name), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
}

void Registry::WriteValue(const QString& name, const RegValue& value) {
    Key key;
    if (!d->open || !openKey(d->full, KEY_SET_VALUE, key) ||
        RegSetValueExW(key.get(), wide(name), 0, DWORD(value.type),
                       reinterpret_cast<const BYTE*>(value.data.constData()),
                       DWORD(value.data.size())) != ERROR_SUCCESS)
        throw PlatformError(setDataError(name));
    // Copied under the lock but called outside it: the mutex is not recursive, so an observer that
    // writes a value or replaces itself would otherwise deadlock.
    WriteObserver observer;
    {
        QMutexLocker guard(&g_mutex);
        observer = g_observer;
    }
    if (observer)
        observer(d->path, name);
}

bool Registry::DeleteValue(const QString& name) {
    Key key;
    return d->open && openKey(d->full, KEY_SET_VALUE, key) &&
           RegDeleteValueW(key.get(), wide(name)) == ERROR_SUCCESS;
}

QStringList Registry::ValueNames() const {
    Key key;
    QStringList names;
    if (!d->open || !openKey(d->full, KEY_QUERY_VALUE, key))
        return names;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    // The reported length leaves out the terminating null, hence one more.
    std::wstring buffer(longest + 1, L'\0');
    for (DWORD i = 0;; ++i) {
        // Goes in as the room in the buffer and comes back as the name's length, so it is set anew
        // each round.
        DWORD length = DWORD(buffer.size());
        if (RegEnumValueW(key.get(), i, buffer.data(), &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        names << QString::fromWCharArray(buffer.data(), qsizetype(length));
    }
    return names;
}

bool Registry::DeleteKey(const QString& path) {
    const QString full = d->resolve(path);
    // An empty result names HKEY_CURRENT_USER itself, which must not be deleted.
    if (full.isEmpty())
        return false;
    // "Software\A\B" is cut at 10 into "Software\A" and "B"; without a backslash the cut is -1,
    // the parent is the root and the whole path is the name.
    const qsizetype cut = full.lastIndexOf(u'\\');
    const QString parentPath = cut < 0 ? QString() : full.left(cut);
    const QString last = full.mid(cut + 1);
    Key parent;
    if (!openKey(parentPath, KEY_ALL_ACCESS, parent))
        return false;
    // Takes the subkeys along; a key that does not exist gives false.
    return RegDeleteTreeW(parent.get(), wide(last)) == ERROR_SUCCESS;
}

bool Registry::KeyExists(const QString& path) const {
    Key key;
    return openKey(d->resolve(path), KEY_READ, key);
}

// The real registry has no file of its own; tests run in a throw-away Wine prefix instead.
QString Registry::storeFile() {
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString Registry::setStoreFile(const QString&) {
    return {};
}

Registry::WriteObserver Registry::setWriteObserver(WriteObserver observer) {
    QMutexLocker guard(&g_mutex);
    // Hands back the previous observer, so a caller can restore it later.
    return std::exchange(g_observer, std::move(observer));
}

} // namespace velmora
