#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <optional>
#include <vector>

namespace velmora::loaders {

// Plays the drawing records of an enhanced metafile onto a QPainter, keeping the device
// context that the records change (objects, mapping, world transform, clipping, paths).
// play() checks every count and offset against the record's size and throws Damaged when one
// reaches past it.
class EmfPlayer {
public:
    struct Damaged {};

    // deviceToImage maps the reference device's pixels onto the painter's image;
    // dotsPerMm is the reference device's resolution, for the metric mapping modes.
    EmfPlayer(QPainter& painter, const QTransform& deviceToImage, QPointF dotsPerMm,
              int handleCount, const QString& path);

    void play(const uchar* record, quint32 type, quint32 size);

private:
    struct Font {
        QString face;
        double height = 16; // logical units; negative means character height
        int weight = 400;
        bool italic = false, underline = false, strikeOut = false;
        double escapement = 0; // degrees, counter-clockwise
    };
    struct Object {
        enum Kind { None, Pen, Brush, FontObject } kind = None;
        QPen pen;
        QBrush brush;
        Font font;
    };
    struct State {
        QPen pen{QColor(Qt::black), 0};
        QBrush brush{Qt::white};
        Font font;
        QColor textColor = Qt::black;
        QColor bkColor = Qt::white;
        bool opaqueBackground = true;
        Qt::FillRule fillRule = Qt::OddEvenFill;
        quint32 textAlign = 0;
        quint32 mapMode = 1;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        QTransform world;
        std::optional<QPainterPath> clip; // image coordinates
        QPointF current;
    };

    QTransform pageTransform() const;
    QTransform fullTransform() const;
    double imageDiagonal() const;
    void prepare(bool withPen = true, bool withBrush = true);
    void applyClip();
    void combineClip(const QPainterPath& area, quint32 mode);

    void select(quint32 index);
    void createPen(const uchar* record, bool extended);
    void createBrush(const uchar* record, quint32 size, bool pattern);
    void createFont(const uchar* record);
    void store(quint32 index, Object object);

    template <typename Point>
    void polyRecord(const uchar* record, quint32 type, quint32 count, const Point* pts);
    template <typename Point>
    void polyPolyRecord(quint32 type, quint32 polys, const quint32* counts, quint32 total,
                        const Point* pts);
    void shape(const QPainterPath& path, bool fill);
    QImage embedded(const uchar* record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                    quint32 cbBits);
    void text(const uchar* record, quint32 size);
    void bitmap(const uchar* record, quint32 size, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                quint32 cbBits, const QRectF& dest, QRectF src, quint32 rop, bool dibOrigin);

    QPainter& m_painter;
    QTransform m_deviceToImage;
    QPointF m_dotsPerMm;
    QString m_path;
    std::vector<Object> m_objects;
    State m_state;
    std::vector<State> m_saved;
    std::optional<QPainterPath> m_figure; // the path between BEGINPATH and its use
    qint64 m_bitmapPixels = 0;            // embedded bitmaps decoded so far
};

} // namespace velmora::loaders
