#pragma once

#include "desktop/Registry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::hive {

inline const QString RootKeyName = QStringLiteral("HKEY_CURRENT_USER");

// One key of the store with its values and subkeys, both in the order they were made.
// Names compare without regard to case, as the registry does. Values are changed only through
// setValue and removeValue, which keep the index of their names: a look-up costs the same
// whatever the number of values.
struct RegKey {
    QString name;
    QList<QPair<QString, RegValue>> values;
    std::vector<RegKey> subkeys;
    QHash<QString, qsizetype> valuePositions = {}; // case-folded name -> index in values

    RegKey* subkey(const QString& n);
    const RegKey* subkey(const QString& n) const;
    qsizetype valueIndex(const QString& n) const;
    const RegValue* value(const QString& n) const;
    void setValue(const QString& n, const RegValue& v);
    bool removeValue(const QString& n);
    bool removeSubkey(const QString& n);
    // The key at path below this one. With create every missing level is made; without, a
    // missing level gives nullptr.
    RegKey* descend(const QStringList& path, bool create = false);
    const RegKey* descend(const QStringList& path) const;
    // Removes the key at path below this one with everything in it; false when it is missing
    // or path is empty.
    bool removeKey(QStringList path);
    bool operator==(const RegKey& o) const {
        return name == o.name && values == o.values && subkeys == o.subkeys;
    }
};

// The levels of a key path written with "\"; a trailing "\" adds none.
QStringList keyLevels(const QString& path);

struct ParsedStore {
    RegKey root;
    QStringList problems; // one line per part that could not be read, with its line number
};

// Reads the "Windows Registry Editor Version 5.00" text (UTF-8, or UTF-16LE with its BOM).
// Keeps whatever could be read; everything else is listed in problems.
ParsedStore parseRegText(const QByteArray& bytes);

// Writes the tree as UTF-8 text that parseRegText reads back to the same tree, byte for byte
// in every value.
QByteArray formatRegText(const RegKey& root);

// True when a name can be held by the text form (no line breaks, no NUL).
bool isStorableName(const QString& name);

} // namespace velmora::hive
