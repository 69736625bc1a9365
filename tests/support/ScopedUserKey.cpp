#include "ScopedUserKey.h"

#ifdef _WIN32

#include <QList>
#include <QUuid>
#include <QtGlobal>

#include <windows.h>

namespace {
const wchar_t kTestRoot[] = L"Software\\Velmora tests";
QList<HKEY> g_overrides; // innermost last
} // namespace

struct ScopedUserKey::Private {
    HKEY parent = nullptr; // kTestRoot under the user's own key
    HKEY key = nullptr;
    std::wstring name;
};

ScopedUserKey::ScopedUserKey() : d(std::make_unique<Private>()) {
    // Opened before the override: HKEY_CURRENT_USER is still the user's own key here (or the
    // enclosing test's).
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kTestRoot, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &d->parent, nullptr) != ERROR_SUCCESS)
        qFatal("ScopedUserKey: no test key under HKEY_CURRENT_USER");
    d->name = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdWString();
    if (RegCreateKeyExW(d->parent, d->name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &d->key, nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, d->key) != ERROR_SUCCESS)
        qFatal("ScopedUserKey: HKEY_CURRENT_USER cannot be pointed at a test key");
    g_overrides.append(d->key);
}

ScopedUserKey::~ScopedUserKey() {
    g_overrides.removeOne(d->key);
    RegOverridePredefKey(HKEY_CURRENT_USER, g_overrides.isEmpty() ? nullptr : g_overrides.last());
    RegCloseKey(d->key);
    RegDeleteTreeW(d->parent, d->name.c_str());
    RegCloseKey(d->parent);
    // Only once empty: another test's key may still be there.
    RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);
}

#else

struct ScopedUserKey::Private {};
ScopedUserKey::ScopedUserKey() = default;
ScopedUserKey::~ScopedUserKey() = default;

#endif
