#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Small fixtures the dialog tests make for themselves.
namespace prefsfixture {

// A motto folder inside `root`, ending in "/", as MottoFolder does.
inline QString makeMottoFolder(const QString& root) {
    QDir(root).mkpath(QStringLiteral("mottoes"));
    return root + QStringLiteral("/mottoes/");
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Lines "L1".."Ln", each followed by a line feed when `finalBreak` or not the last.
inline QByteArray numberedLines(int n, bool finalBreak = true) {
    QByteArray out;
    for (int i = 1; i <= n; ++i) {
        out += "L" + QByteArray::number(i);
        if (i < n || finalBreak)
            out += '\n';
    }
    return out;
}

} // namespace prefsfixture
