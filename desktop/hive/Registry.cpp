/*
 * Gives callers one open key at a time on top of the shared tree behind hive::StoreCache. Private
 * holds the open key as a list of level names, not as a pointer, and each operation walks down
 * from the root again, so a tree re-read between two calls does no harm. Reads run through
 * withTree, and changes run through modifyTree, which counts as successful only once the file is
 * saved. Values can be read, written or deleted only after OpenKey has succeeded.
 */
#include "desktop/Registry.h"

#include "base/PlatformError.h"
#include "desktop/RegValues.h"
#include "desktop/hive/RegText.h"
#include "desktop/hive/StoreCache.h"

#include <QDir>

namespace velmora {

using hive::Modified;
using hive::modifyTree;
using hive::RegKey;
using hive::withTree;
using regvalues::setDataError;

namespace {

// The levels come back even when one of them is empty, longer than 255 or not storable, so the
// caller must test ok before using them.
QStringList splitPath(const QString& path, bool& ok) {
    ok = true;
    QStringList levels = hive::keyLevels(path);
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
        // With levels A, B open, "C" gives A, B, C while "\C" gives just C. With no key open, both
        // start at the root.
        const bool relative = !given.startsWith(u'\\');
        QStringList levelsOut = splitPath(relative ? given : given.mid(1), ok);
        if (relative && open)
            levelsOut = levels + levelsOut;
        return levelsOut;
    }
};

Registry::Registry() : d(std::make_unique<Private>()) {}
Registry::~Registry() = default;

bool Registry::OpenKey(const QString& path, bool canCreate) {
    bool ok = false;
    const QStringList levels = d->resolve(path, ok);
    if (!ok)
        return false;
    // Looking with a plain read first means that opening an existing key does not save the store
    // again.
    bool exists = withTree([&](const RegKey& root) { return root.descend(levels) != nullptr; });
    if (!exists && canCreate) {
        // The walk is repeated under the file lock on a freshly read tree. If the lock or the save
        // fails, saved is false and the open fails as for a missing key.
        exists =
            modifyTree([&](RegKey& root) { return root.descend(levels, true) != nullptr; }).saved;
    }
    // Returning here leaves the key that was open before still open.
    if (!exists)
        return false;
    // Needs the old d->path as its base, so it must run before the fields below change.
    const QString shown = regvalues::currentPathAfterOpen(path, d->open ? d->path : QString());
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
    // Copies the value out while the process lock is held; a pointer into the tree could dangle
    // after the next re-read.
    return withTree([&](const RegKey& root) -> std::optional<RegValue> {
        const RegKey* key = root.descend(d->levels);
        const RegValue* v = key ? key->value(name) : nullptr;
        if (!v)
            return std::nullopt;
        return *v;
    });
}

bool Registry::ValueExists(const QString& name) const {
    return ReadValue(name).has_value();
}

void Registry::WriteValue(const QString& name, const RegValue& value) {
    if (!d->open || !hive::isStorableName(name))
        throw PlatformError(setDataError(name));
    const Modified result = modifyTree([&](RegKey& root) {
        RegKey* key = root.descend(d->levels);
        if (!key)
            return false; // deleted meanwhile
        key->setValue(name, value);
        return true;
    });
    // busyStore is filled only when another holder kept the lock, so this case gets the more
    // telling message; other failures fall through to the plain one.
    if (!result.busyStore.isEmpty())
        throw PlatformError(setDataError(name) +
                            QStringLiteral(": the settings store '%1' is held by another program")
                                .arg(QDir::toNativeSeparators(result.busyStore)));
    if (!result)
        throw PlatformError(setDataError(name));
    // Runs after modifyTree has released its locks, so the observer may itself use the registry
    // without blocking on them.
    const WriteObserver observer = hive::writeObserver();
    if (observer)
        observer(d->path, name);
}

bool Registry::DeleteValue(const QString& name) {
    if (!d->open)
        return false;
    // When the key is gone or removeValue gives false, modifyTree skips the save and the result is
    // false.
    return modifyTree([&](RegKey& root) {
               RegKey* key = root.descend(d->levels);
               return key && key->removeValue(name);
           })
        .saved;
}

QStringList Registry::ValueNames() const {
    if (!d->open)
        return {};
    return withTree([&](const RegKey& root) {
        QStringList names;
        if (const RegKey* key = root.descend(d->levels)) {
            for (const auto& entry : key->values)
                names << entry.first;
        }
        return names;
    });
}

bool Registry::DeleteKey(const QString& path) {
    bool ok = false;
    QStringList levels = d->resolve(path, ok);
    // An empty list of levels would mean the root itself, which is not deleted.
    if (!ok || levels.isEmpty())
        return false;
    // Deleting the open key does not close it: later reads then find nothing, and WriteValue
    // throws unless the key has been created again.
    return modifyTree([&](RegKey& root) { return root.removeKey(levels); }).saved;
}

bool Registry::KeyExists(const QString& path) const {
    bool ok = false;
    const QStringList levels = d->resolve(path, ok);
    return ok && withTree([&](const RegKey& root) { return root.descend(levels) != nullptr; });
}

QString Registry::storeFile() {
    return hive::storeFile();
}

QString Registry::setStoreFile(const QString& path) {
    return hive::setStoreFile(path);
}

Registry::WriteObserver Registry::setWriteObserver(WriteObserver observer) {
    return hive::setWriteObserver(std::move(observer));
}

} // namespace velmora
