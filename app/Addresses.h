#pragma once

#include <QString>

// A public collection of sayings, in Chinese.
inline const QString MottoWebsiteAddress = QStringLiteral("https://zh.wikiquote.org/");
// The project's own page: the Readme.txt shipped beside the motto files, which every layout
// has (build tree, installed package, unpacked archive).
QString homepageAddress(const QString& applicationDirPath);
