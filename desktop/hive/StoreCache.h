#pragma once

// The process's copy of the store tree, kept in step with the file: every read sees the file
// as it is now, every change is made to the freshly read tree under the file's lock and saved
// before the copy takes it.

#include "desktop/hive/RegText.h"

#include <QString>

#include <functional>
#include <utility>

namespace velmora::hive {

// Runs read on the current tree under the process lock, re-reading the file when it changed.
void readTree(const std::function<void(const RegKey&)>& read);

// readTree for a read that gives a value back.
template <typename F> auto withTree(F&& f) {
    decltype(f(std::declval<const RegKey&>())) result{};
    readTree([&](const RegKey& root) { result = f(root); });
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
Modified modifyTree(const std::function<bool(RegKey&)>& change);

// The store file in use, and the one tests point to (empty: the default).
QString storeFile();
QString setStoreFile(const QString& path);

Registry::WriteObserver writeObserver();
Registry::WriteObserver setWriteObserver(Registry::WriteObserver observer);

} // namespace velmora::hive
