#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include "compose/loaders/PictureLoader.h"
#include "compose/loaders/linux/MetafileBudget.h"

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace velmora::loaders {

// Plays the drawing records of an enhanced metafile onto a QPainter, keeping the device
// context that the records change (objects, mapping, world transform, clipping, paths).
// play() checks every count and offset against the record's size and throws Damaged when one
// reaches past it. Each record type has a handler in a table; the handlers of one kind live
// in one file (EmfState, EmfObjects, EmfClip, EmfDrawing, EmfText, EmfBitmaps).
class EmfPlayer {
public:
    struct Damaged {};

    // deviceToImage maps the reference device's pixels onto the painter's image;
    // dotsPerMm is the reference device's resolution, for the metric mapping modes. Every
    // drawing call is charged to budget first.
    EmfPlayer(QPainter& painter, const QTransform& deviceToImage, QPointF dotsPerMm,
              int handleCount, const QString& path, MetafileBudget& budget);

    void play(const uchar* record, quint32 type, quint32 size);
    // Throws when the first available bytes of a large record already ask for more than the
    // budget has left (the letters of a text), before the rest of it is read.
    void checkAhead(const uchar* head, quint32 type, quint32 available);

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

    // One record as play() was given it.
    struct Record {
        const uchar* data;
        quint32 type;
        quint32 size;
        template <typename T> const T& as() const { return *reinterpret_cast<const T*>(data); }
    };
    // How play() treats one record type: the bytes it holds before its variable part (read
    // without checking counts) and the member that plays it.
    struct Handler {
        quint32 type;
        std::size_t fixedPart;
        void (EmfPlayer::*play)(const Record&);
    };
    // The record types of each kind, each in its own file.
    static std::span<const Handler> stateHandlers();   // mapping, modes, colours, save/restore
    static std::span<const Handler> objectHandlers();  // pens, brushes, fonts
    static std::span<const Handler> clipHandlers();    // clipping
    static std::span<const Handler> drawingHandlers(); // lines, shapes, paths
    static std::span<const Handler> textHandlers();
    static std::span<const Handler> bitmapHandlers();
    static const Handler* handlerFor(quint32 type);

    // State records (EmfState.cpp).
    void setExtent(const Record& r);
    void setOrigin(const Record& r);
    void scaleExtent(const Record& r);
    void setMode(const Record& r);
    void setColor(const Record& r);
    void setWorldTransform(const Record& r);
    void modifyWorldTransform(const Record& r);
    void saveState(const Record& r);
    void restoreState(const Record& r);
    QTransform pageTransform() const;
    QTransform fullTransform() const;

    // Object records (EmfObjects.cpp).
    void selectObject(const Record& r);
    void deleteObject(const Record& r);
    void createPen(const Record& r);
    void createExtPen(const Record& r);
    void createBrush(const Record& r);
    void createPatternBrush(const Record& r);
    void createFont(const Record& r);
    void select(quint32 index);
    void store(quint32 index, Object object);

    // Clipping records (EmfClip.cpp).
    void selectClipPath(const Record& r);
    void clipRect(const Record& r);
    void selectClipRegion(const Record& r);
    void applyClip();
    void combineClip(const QPainterPath& area, quint32 mode);

    // Drawing records (EmfDrawing.cpp).
    void poly(const Record& r);
    void poly16(const Record& r);
    void polyPoly(const Record& r);
    void polyPoly16(const Record& r);
    void moveTo(const Record& r);
    void lineTo(const Record& r);
    void rectangleOrEllipse(const Record& r);
    void roundRect(const Record& r);
    void beginPath(const Record& r);
    void closeFigure(const Record& r);
    void abortPath(const Record& r);
    void drawFigure(const Record& r);
    template <typename Point> void polyRecord(quint32 type, quint32 count, const Point* pts);
    template <typename Point>
    void polyPolyRecord(quint32 type, quint32 polys, const quint32* counts, quint32 total,
                        const Point* pts);
    double imageDiagonal() const;
    // Charges the budget for drawing that many elements over that image area (image pixels).
    void chargeDrawing(qint64 elements, const QRectF& imageArea);
    void chargePath(const QPainterPath& path); // with the painter as prepare() left it
    void prepare(bool withPen = true, bool withBrush = true);
    void shape(const QPainterPath& path, bool fill);
    // Throws when a dashed pen would cut the path into more points than the picture allows.
    void checkDashes(const QPainterPath& path, const QPen& pen, const QTransform& full);
    void drawPath(const QPainterPath& path); // after prepare()

    // Text records (EmfText.cpp).
    void text(const Record& r);

    // Bitmap records (EmfBitmaps.cpp).
    void bitBlt(const Record& r);
    void stretchBlt(const Record& r);
    void stretchDibits(const Record& r);
    // The bitmap, or only part's source at about part's size.
    Picture embedded(const uchar* record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                     quint32 cbBits, const PictureView* part = nullptr);
    void bitmap(const Record& r, quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits,
                const QRectF& dest, QRectF src, quint32 rop, bool dibOrigin);

    QPainter& m_painter;
    QTransform m_deviceToImage;
    QPointF m_dotsPerMm;
    QString m_path;
    MetafileBudget& m_budget;
    std::size_t m_handleCount;
    std::map<quint32, Object> m_objects; // only the handles in use, below m_handleCount
    State m_state;
    std::vector<State> m_saved;
    std::optional<QPainterPath> m_figure; // the path between BEGINPATH and its use
    qint64 m_bitmapPixels = 0;            // embedded bitmaps decoded so far
};

} // namespace velmora::loaders
