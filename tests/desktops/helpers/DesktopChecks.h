#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Pixels inside region (all when empty) whose channels differ by more than tolerance; more
// than every pixel when the sizes differ.
int differing(const QImage& a, const QImage& b, int tolerance, QRect region = QRect());

// A "Control Panel\Desktop" value from the store, "<absent>" when missing.
QString storeValue(const QString& name);
