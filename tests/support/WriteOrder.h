#pragma once

#include "desktop/Registry.h"

#include <QStringList>

// The value names of one key in the order this process first wrote them, of those the key
// still holds. The Linux store file keeps that order; Windows' registry enumerates values in
// creation order but Wine's by name, so there a test watches the writes themselves.
class WriteOrder {
public:
    explicit WriteOrder(const QString& key)
        : m_key(plain(key)), m_previous(velmora::Registry::setWriteObserver(
                                 [this](const QString& keyPath, const QString& name) {
                                     if (plain(keyPath) == m_key && !m_names.contains(name))
                                         m_names << name;
                                 })) {}
    ~WriteOrder() { velmora::Registry::setWriteObserver(std::move(m_previous)); }
    WriteOrder(const WriteOrder&) = delete;
    WriteOrder& operator=(const WriteOrder&) = delete;

    QStringList names() const {
        velmora::Registry reg;
        if (!reg.OpenKey(QLatin1Char('\\') + m_key, false))
            return {};
        QStringList held;
        for (const QString& name : m_names) {
            if (reg.ValueExists(name))
                held << name;
        }
        return held;
    }

private:
    static QString plain(QString key) {
        while (key.startsWith(QLatin1Char('\\')))
            key.remove(0, 1);
        while (key.endsWith(QLatin1Char('\\')))
            key.chop(1);
        return key.toLower();
    }

    QString m_key;
    QStringList m_names;
    velmora::Registry::WriteObserver m_previous;
};
