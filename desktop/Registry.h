#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Windows registry value types, with their Win32 numbers.
enum class RegType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiSz = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    Qword = 11,
};

struct RegValue {
    RegType type = RegType::None;
    QByteArray data; // exact bytes as stored (REG_SZ: UTF-16LE, normally with its NUL)
    bool operator==(const RegValue&) const = default;
};

// A registry object on HKEY_CURRENT_USER with the semantics of the classic TRegistry class.
// Key paths use "\" and are relative to HKEY_CURRENT_USER ("Software\Quorvane\Velmora").
// Every write is saved at once to the store file; read errors throw PlatformError with the
// messages "Invalid data type for '%s'" and "Failed to get data for '%s'", write errors with
// "Failed to set data for '%s'".
// A store file that cannot be read completely is renamed to "<file>.bad-<time>", what could be
// read is saved in its place, and a message saying so goes to messages().showError once.
class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens the key; with canCreate every missing level is created. False when it does not
    // exist (and canCreate is false) or cannot be created.
    bool OpenKey(const QString& path, bool canCreate);
    void CloseKey();
    QString CurrentPath() const;

    bool ValueExists(const QString& name) const;
    std::int32_t ReadInteger(const QString& name) const;
    QString ReadString(const QString& name) const;
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteString(const QString& name, const QString& value);

    // Deletes the key with all its values and subkeys; its parent stays.
    bool DeleteKey(const QString& path);
    bool KeyExists(const QString& path) const;

    // Raw access for tests and for values of other types.
    std::optional<RegValue> ReadValue(const QString& name) const;
    void WriteValue(const QString& name, const RegValue& value);
    bool DeleteValue(const QString& name);
    QStringList ValueNames() const;

    // Store file used by every registry object of this process
    // (default $XDG_CONFIG_HOME/velmora/user.reg). Tests point it elsewhere.
    static QString storeFile();
    // Empty: back to the default. Returns the path it replaces (empty: the default).
    static QString setStoreFile(const QString& path);

    // Called after every value this process writes (key path as opened, value name); lets
    // tests see the order of writes. Empty: none.
    using WriteObserver = std::function<void(const QString& keyPath, const QString& name)>;
    static WriteObserver setWriteObserver(WriteObserver observer); // returns the one it replaces

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora
