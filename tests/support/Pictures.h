#pragma once

#include <QImage>
#include <QSize>

// Four flat colours, one per quarter: a picture whose every part shows where it landed.
QImage fourColours(QSize size);
