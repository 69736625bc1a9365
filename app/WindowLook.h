#pragma once

#include <QRect>

class QWidget;

// The dialogs' font: "宋体" 12 pixels high (the Song face it resolves to on Linux).
void setDialogFont(QWidget* w);

// Puts a top-level window's centre on the primary screen's centre.
void centreOnScreen(QWidget* w);
