#pragma once

#include <memory>

// On Windows, points HKEY_CURRENT_USER of this process at a fresh key of its own for the life
// of the object and deletes that key afterwards, so a test never reads what an earlier one
// wrote and never touches the user's own values. Elsewhere it does nothing (the store is a
// file in the temporary home). Nested objects put back the one before.
class ScopedUserKey {
public:
    ScopedUserKey();
    ~ScopedUserKey();
    ScopedUserKey(const ScopedUserKey&) = delete;
    ScopedUserKey& operator=(const ScopedUserKey&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
