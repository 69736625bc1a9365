#pragma once

#include <QString>

// A public collection of sayings, in Chinese.
inline const QString MottoWebsiteAddress = QStringLiteral("https://zh.wikiquote.org/");
// The project's own page: its documentation folder, installed with the package.
inline const QString HomepageAddress = QStringLiteral("file:///usr/share/doc/velmora/");
